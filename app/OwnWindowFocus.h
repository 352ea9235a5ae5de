#pragma once

#include "WindowActivation.h"

#include <functional>

// The rule for a window that opens by itself (the main window in place of a missing tray, the
// welcome-back card, the re-grant prompt, an update check's answer) takes the keyboard only
// while no dictation runs and no other application's window has it (one of the program's own
// windows has it, or the desktop). Otherwise the user is working in another application, or
// speaking into it, and keeps the keyboard there (WindowActivation.h). Main thread only; the
// active window is asked of the X server (a few round trips, never of an application).
namespace OwnWindowFocus {

Activation forWindowOpeningByItself();
bool mayTake();

// Whether a dictation records or is being processed; the application delegate sets it (none:
// no dictation runs).
void setDictationProbe(std::function<bool()> dictating);

} // namespace OwnWindowFocus
