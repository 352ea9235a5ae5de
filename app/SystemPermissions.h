#pragma once

// The two permissions dictation needs, as this desktop grants them.
//  - Accessibility: an X11 display (the hotkey and the paste keys need XInput2 and XTest) and
//    the accessibility bus enabled (`org.a11y.Status.IsEnabled`), which we may switch on.
//  - Microphone: the sound server answers and its default source is a real input, not the
//    monitor of an output (the recorder never records one: AudioRecorder).
#include "MicrophoneError.h"

namespace SystemPermissions {
// Main thread. Switches the accessibility bus on when it is off.
bool accessibilityTrusted();
// Blocks on the sound server (bounded): call them from a task. Granted is Present; Absent is
// the server's own answer that there is no microphone, ServerSilent that it did not answer.
bool microphoneGranted();
MicrophonePresence microphonePresence();

// The onboarding's permissions step reads and switches the state itself:
// Any thread; blocks on the session bus (bounded). Reads only: nothing is switched on.
bool accessibilityEnabled();
// Any thread; blocks (bounded). Switches the accessibility bus on; false when it did not take.
bool enableAccessibility();
// Whether the program runs on an X11 display (the hotkey and typing need it).
bool x11Session();
} // namespace SystemPermissions
