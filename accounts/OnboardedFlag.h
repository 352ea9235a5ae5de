#pragma once

#include <QString>

// The marker ~/.murmo/.onboarded: present once the user finished onboarding or signed in, so
// that a later launch skips the onboarding screens.
const QString &onboardedFlagPath();

// Writes the marker (the text "1") when it does not exist yet and logs
// "[Murmo] Onboarding flag written at <path>"; does nothing when it exists. Errors are ignored.
void writeOnboardedFlag();
