#pragma once

#include "ControllerMeetingEngine.h"
#include "HomeServices.h"
#include "MeetingTabServices.h"
#include "OnboardingServices.h"

class Config;
class LocalTranscriber;
class NotificationCenter;

// The windows' services over the program's shared objects: the one place that fills them. The
// shell adds what only it knows (the update check, the voice-profile run) in ShellAdapters.
// Main thread.
namespace WindowServices {

// The main window's: the settings, the keyring, the stores, the on-device recogniser, the
// microphone facts, the profile sync, the meetings tab's engine and outside things, the Home
// and History pages' statistics.
HomeServices home();
// The onboarding window's, the same for the first run and for the voice-profile run.
OnboardingServices onboarding();
// The meetings tab's outside things: the keyring's account, the clipboard, the sign-in
// request, the default recipients, the export's save dialog, the notifications.
MeetingTabServices meetingTab();
// The meetings tab's engine parts: the shared meeting controller, calendar watcher and call
// detector, and the two settings of `config` (switching calendar detection on posts its
// notification on `notifications`). home() makes its engines of these over the shared settings.
ControllerMeetingEngine::Parts meetingEngineParts(Config &config, NotificationCenter &notifications);

// What home() gives as setUpOnDeviceModel, over `transcriber`: its set-up, or a wait for the
// set-up already running (polled), then whether a model is loaded. Blocks.
bool setUpOnDeviceModelWith(LocalTranscriber &transcriber);

} // namespace WindowServices
