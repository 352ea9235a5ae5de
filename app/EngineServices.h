#pragma once

#include "CalendarMeetingWatcher.h"
#include "CallDetector.h"
#include "DictationController.h"
#include "IcsEventStore.h"
#include "MeetingEmail.h"
#include "MeetingModeController.h"
#include "RegrantView.h"
#include "SystemCallEvidence.h"
#include "WelcomeBack.h"

#include <functional>

class MeetingAutoSend;

// The engine's services over the program's backends, stores, settings and desktop: the one
// place that fills the engine's structs and the cards' sources (WindowServices does the same
// for the windows), and the program's one instance of each meeting part, made on first use.
// Everything below the shell treats an empty member as an absent service. Main thread.
namespace EngineServices {

// Tells the user of something that went wrong where no window shows it: a desktop
// notification, or, without a notification server, a notice in the main window.
void tell(const QString &summary, const QString &body);

// --- The program's instances --------------------------------------------------------------
// The meeting controller over meetingPorts(), never released.
MeetingModeController &meetingController();
// The e-mail countdown of its notes (for the meetings tab).
MeetingAutoSend &meetingAutoSend();
// The calendar watcher over calendarWatcher(); it shares the call detector's prompt gate.
CalendarMeetingWatcher &calendarWatcher();
// The call detector over callDetector().
CallDetector &callDetector();

// --- What each is made of -----------------------------------------------------------------
// The dictation's: the backend's events and statistics sync, the system word list, the
// failed-recordings folder and the shared stores (the vocabulary's load and index start here,
// on a task: neither the launch nor the first dictation's path does it). `meetingActive` is
// the delegate's.
DictationController::Environment dictationEnvironment(std::function<bool()> meetingActive);
// The meeting controller's: Qt timers and tasks, the cloud transcriber, the statistics file,
// the sound server's call audio, the voice-profile features, the call detector, the notes and
// their e-mail countdown, the folders, the chunk file writer and resampler, the settings.
MeetingModeController::Ports meetingPorts();
// The calendar watcher's: the user's calendars, desktop notifications, `promptGate`, the two
// settings.
CalendarMeetingWatcher::Environment calendarWatcherEnvironment(MeetingPromptGate *promptGate);
// The user's calendars (~/.murmo/calendars and Evolution's local calendars) and the keyring's
// addresses of the user.
IcsEventStore::Environment calendarStore();
// The call detector's: the running desktop's evidence, the sound server's record streams, the
// setting.
CallDetector::Environment callDetectorEnvironment();
// The running desktop's call evidence: X11 windows (each program named once per process and
// window class), the sound server's audio processes, the accessibility bus's titles.
SystemCallEvidence::Environment callEvidence();
// The renaming prompt's: the system's permissions, the autostart entry, the desktop's settings
// panels; `whenNoCard` is the delegate's.
RegrantView::Environment regrant(std::function<void(std::function<void()>)> whenNoCard);
// The meeting e-mails': the keyring's account and backend token, the backend client, the
// rewrite service's providers for the summary. Any thread.
MeetingEmail::Params meetingEmail();
// The welcome-back card's: the keyring and the statistics file.
WelcomeBack::Sources welcomeBack();

} // namespace EngineServices
