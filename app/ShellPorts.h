#pragma once

#include "CallApp.h"
#include "SessionEnd.h"
#include "WindowActivation.h"

#include <QString>

#include <functional>
#include <optional>

// What the application delegate needs of the controllers it creates and owns. Each interface
// is the handful of operations the delegate calls; adapters over the real controllers live
// beside them (ShellAdapters.h), and tests hand the delegate fakes. Main thread only.

// How the program was started: by the user (an applications menu, a terminal) or by the
// desktop's login entry, which says so with --at-login (LaunchAtLogin).
enum class LaunchKind { ByHand, AtLogin };

// The status-bar item and its menu.
class ShellMenu
{
public:
    virtual ~ShellMenu() = default;
    std::function<void()> onShowHistory;
    std::function<void()> onToggleMeeting;
    std::function<void()> onQuit;
    virtual void rebuildMenu() = 0;
    // The idle image (state 0) with an empty title.
    virtual void showIdle() = 0;
    // The meeting image (state 3) with an empty title.
    virtual void showMeetingIcon() = 0;
    // Calls `known` once (main thread, perhaps before returning): true once the item is in a
    // tray host, false when the desktop shows none (no StatusNotifierItem watcher with a host,
    // no XEmbed tray), so that the item and its menu are out of reach. Started by hand, the
    // desktop's first answer decides (within a second); at login the panel may start after the
    // program, and a bounded wait for one comes first.
    virtual void whenTrayKnown(LaunchKind launch, std::function<void(bool shown)> known) = 0;
};

// The microphone recorder shared by dictation and meeting mode.
class ShellRecorder
{
public:
    virtual ~ShellRecorder() = default;
    std::function<void()> onSilence; // 3 s of silence during a recording
    virtual bool hasEngine() const = 0;
    // Closes the microphone as soon as no recording runs (at once, or when the recording being
    // stopped has stopped) instead of keeping it warm; the next recording opens it again.
    virtual void releaseMicrophone() = 0;
    // Starts building and warming the engine on a task and returns at once: set-up never waits
    // for the sound server. A dictation started meanwhile records on that engine.
    virtual void prepareEngine() = 0;
    virtual void startDeviceMonitoring() = 0;
};

// The overlay pill.
class ShellOverlay
{
public:
    virtual ~ShellOverlay() = default;
    std::function<void()> onCancel;
    virtual void hide() = 0;
    // The meeting state of the pill and its clock.
    virtual void showMeeting() = 0;
    virtual void updateMeetingTime(double elapsedSeconds) = 0;
    // Whether the meeting records: while not, the pill says so in place of its clock.
    virtual void updateMeetingRecording(bool recording) { Q_UNUSED(recording); }
    // The program is ending and the stopped meeting is being saved.
    virtual void showSavingMeeting() = 0;
};

// The hold-to-talk key watcher.
class ShellHotkeyListener
{
public:
    virtual ~ShellHotkeyListener() = default;
    std::function<void()> onPress;
    std::function<void()> onRelease;
    std::function<void()> onCommandActivated;
    std::function<void()> onCommandRelease;
    std::function<void()> onChordDetected;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Re-keys in place: the key name and its target change and a held key is forgotten; the
    // listener keeps running and the new key counts from the next key event.
    virtual void rekey(const QString &keyName) = 0;
};

// The onboarding window.
class ShellOnboardingWindow
{
public:
    virtual ~ShellOnboardingWindow() = default;
    using LoginCallback = std::function<void(const QString &email, const QString &name)>;
    // Shows or raises the window at `initialStep`. `onLogin` (may be empty) follows a successful
    // sign-in; `onFinish` follows the completed onboarding.
    virtual void show(int initialStep, bool voiceProfileOnly, bool skipLogin, LoginCallback onLogin,
                      std::function<void()> onFinish) = 0;
    // Brings the window to the front.
    virtual void raise() = 0;
};

// The sign-in window opened after onboarding (menu, settings).
class ShellSignInWindow
{
public:
    virtual ~ShellSignInWindow() = default;
    virtual void show(std::function<void(const QString &email, const QString &name)> onLogin,
                      std::function<void(bool success)> onFinish) = 0;
};

// The main window.
class ShellHomeWindow
{
public:
    enum class Tab { None, Dashboard, History, Meeting, Dictionary, Settings };
    virtual ~ShellHomeWindow() = default;
    std::function<void()> onStartMeeting;
    std::function<void()> onStopMeeting;
    // The Voice section's "Set up voice profile": the delegate opens the voice-profile run;
    // `finished` follows the end of that run.
    std::function<void(std::function<void()> finished)> onOpenVoiceProfileSetup;
    // The window's "Quit Orvella", offered where the desktop shows no tray icon.
    std::function<void()> onQuit;
    // Shows or raises the window; a tab selects that page, None keeps the current one. It
    // takes the keyboard only with TakeFocus (WindowActivation.h).
    virtual void show(Tab tab, Activation activation) = 0;
    virtual void close() = 0;
};

// One dictation from the hotkey press to the text at the cursor. The delegate forwards the
// hotkey listener's, the recorder's and the pill's callbacks to it.
class ShellDictation
{
public:
    virtual ~ShellDictation() = default;
    virtual void hotkeyPressed() = 0;
    virtual void hotkeyReleased() = 0;
    virtual void activateCommandMode() = 0;
    virtual void chordDetected() = 0;
    virtual void overlayDidCancel() = 0;
    virtual bool isRecording() const = 0;
    virtual bool isProcessing() const = 0;
    // The session ends (SessionEnd.h): a dictation under way ends and keeps its audio, nothing
    // more is uploaded or pasted; the pill and the tray icon go back to idle (at the program's
    // end they go with it).
    virtual void endSession(SessionEnd why) = 0;
};

// The shared meeting controller, as the delegate starts, stops and feeds it.
class ShellMeeting
{
public:
    virtual ~ShellMeeting() = default;
    virtual bool isActive() const = 0;
    // Begins a meeting on the delegate's microphone recorder and no call application (the
    // controller then takes its pending one, if any).
    virtual void start(ShellRecorder *recorder) = 0;
    // Ends the running meeting and saves its file.
    virtual void stop() = 0;
    virtual void handleCallAppDetected(CallApp app) = 0;
    virtual double elapsedTime() const = 0;
    // The running meeting records (MeetingModeController::isHearing).
    virtual bool isHearing() const { return true; }
    // The call application the next start records; nothing clears it.
    virtual void setPendingCallApp(std::optional<CallApp> app) = 0;
    virtual QString subject() const = 0;
    virtual void setSubject(const QString &subject) = 0;
    virtual void clearSegments() = 0;
    virtual std::optional<CallApp> attachedApp() const = 0;
    virtual std::optional<CallApp> wantedApp() const = 0;
    // A meeting runs that records a call (not in person): the call detector must watch.
    virtual bool wantsCalls() const = 0;
    // After the stop, at the end of the program or before a sleep: waits up to `waitMs` for
    // the chunks still being transcribed and keeps the audio of the rest beside its meeting.
    virtual void settleBeforeExit(int waitMs) = 0;
};

// The call detector and the prompt gate it holds.
class ShellCallDetector
{
public:
    virtual ~ShellCallDetector() = default;
    std::function<void(CallApp)> onCallStarted;
    std::function<void(CallApp)> onCallEnded;
    virtual void setMeetingWantsCalls(std::function<bool()> meetingWantsCalls) = 0;
    virtual void refresh() = 0;
    // The shared quiet period between meeting prompts: true (and the period restarts) when a
    // prompt may be shown now.
    virtual bool allowPrompt() = 0;
};

// The calendar meeting watcher.
class ShellCalendarWatcher
{
public:
    virtual ~ShellCalendarWatcher() = default;
    std::function<void(const QString &title)> onAutoStartMeeting;
    std::function<void(const QString &title)> onPromptAccepted;
    std::function<void(const QString &title)> onOpenMeetingTab;
    virtual void setMeetingActiveProbe(std::function<bool()> isMeetingActive) = 0;
    // (Re)starts watching for the current setting and calendars.
    virtual void start() = 0;
};

// The card offering to record a call, or saying that an ended call's meeting was saved.
class ShellCallPrompt
{
public:
    virtual ~ShellCallPrompt() = default;
    virtual void showCallStarted(CallApp app, std::function<void()> onRecord) = 0;
    virtual void showCallEnded(CallApp app, std::function<void()> onOpen) = 0;
    virtual void hide() = 0;
};
