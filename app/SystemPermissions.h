#pragma once

// The two permissions dictation needs, as this desktop grants them.
//  - Accessibility: an X11 display (the hotkey and the paste keys need XInput2 and XTest) and
//    the accessibility bus enabled (`org.a11y.Status.IsEnabled`), which we may switch on.
//  - Microphone: the sound server answers and its default source is a real input, not the
//    monitor of an output (PulseAudio names those "<sink>.monitor").
namespace SystemPermissions {
// Main thread. Switches the accessibility bus on when it is off.
bool accessibilityTrusted();
// Blocks on the sound server (bounded): call it from a task.
bool microphoneGranted();
} // namespace SystemPermissions
