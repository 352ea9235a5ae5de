#pragma once

#include "Config.h"

class BackendClient;

// Sends the profession profile to the backend: the body is taken from these settings now, on
// the caller's (main) thread, right after the caller's save, and posted on a task; nothing
// waits for it and its outcome is only logged. The onboarding's last step starts it too.
void syncProfileTask(BackendClient &client, const Config::Values &profile);
