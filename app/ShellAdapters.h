#pragma once

#include "ShellPorts.h"

#include <functional>
#include <memory>

class AudioRecorder;
class MeetingMicrophone;
class MeetingModeController;
class HotkeyListener;
class OverlayWindow;

// The real controllers behind the delegate's interfaces (ShellPorts.h), and the delegate's
// background work. Main thread, except warmUp (a task).
namespace ShellAdapters {

std::unique_ptr<ShellMenu> makeMenu();
std::unique_ptr<ShellRecorder> makeRecorder();
std::unique_ptr<ShellOverlay> makeOverlay();
std::unique_ptr<ShellHotkeyListener> makeHotkeyListener(const QString &keyName);
std::unique_ptr<ShellOnboardingWindow> makeOnboarding();
std::unique_ptr<ShellSignInWindow> makeSignInWindow();
std::unique_ptr<ShellHomeWindow> makeHomeWindow();
// The dictation controller over the real recorder, pill and menu made above (throws
// std::invalid_argument for other implementations).
std::unique_ptr<ShellDictation> makeDictation(ShellRecorder *recorder, ShellOverlay *overlay, ShellMenu *menu,
                                              std::function<bool()> meetingActive);

// The meetings engine: the shared meeting controller, lent the delegate's recorder as its
// microphone, the shared call detector and calendar watcher, and the call card.
using MicrophoneFor = std::function<std::shared_ptr<MeetingMicrophone>(ShellRecorder *)>;
std::unique_ptr<ShellMeeting> makeMeeting();
// Over another controller; `microphoneFor` (empty: the real recorder's) gives the meeting's
// microphone for the delegate's recorder, or null when it has none.
std::unique_ptr<ShellMeeting> makeMeeting(MeetingModeController &controller, MicrophoneFor microphoneFor = {});
std::unique_ptr<ShellCallDetector> makeCallDetector();
std::unique_ptr<ShellCalendarWatcher> makeCalendarWatcher();
std::unique_ptr<ShellCallPrompt> makeCallPrompt();
// A left or right click anywhere outside the pill's answer card closes it: the hotkey
// listener's raw button events go to the pill. Nothing for other implementations.
void connectOutsideClicks(ShellHotkeyListener *listener, ShellOverlay *overlay);

// The real objects behind the adapters made above (null for another implementation).
AudioRecorder *audioRecorder(ShellRecorder *recorder);
OverlayWindow *overlayWindow(ShellOverlay *overlay);
HotkeyListener *hotkeyListener(ShellHotkeyListener *listener);

// The label of a hotkey name ("ctrl_l" gives "Left Control"), else the name itself.
QString hotkeyDisplayName(const QString &keyName);

// On a task: the on-device model when offline mode is on (errors ignored), then the
// transcriber's configuration.
void warmUp();
void playSilenceTone();
// Blocks on the network: a task. Renews the Google access token when it is about to expire.
bool refreshGoogleToken();
void restorePreviousClipboard();

} // namespace ShellAdapters
