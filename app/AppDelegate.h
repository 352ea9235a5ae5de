#pragma once

#include "MicrophoneError.h"
#include "ShellPorts.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QWindow>

// The one central controller of the program. The entry creates exactly one, before the event
// loop starts, and keeps it for the life of the process.
//
// Launch (applicationDidFinishLaunching) ends either in set-up or in the onboarding window,
// whose finish runs set-up; set-up runs at most once per process and creates the menu, the
// recorder, the pill and the hotkey listener, which then live until the process ends. A
// sign-out reopens onboarding without tearing set-up down.
//
// Everything here runs on the main thread. Every callback the delegate hands to another
// controller holds it through a QPointer and does nothing once it is gone.
namespace WelcomeBack {
struct Callbacks;
}

class AppDelegate final : public QObject
{
    Q_OBJECT
public:
    using Clock = std::chrono::system_clock;

    // What the delegate runs on. Every empty member means the real thing (AppDelegate.cpp);
    // tests replace them with fakes.
    struct Environment {
        // Launch. Started by the desktop's login entry, a missing tray gets a bounded wait for a
        // panel that starts beside the program, and a copy that runs already is not reopened.
        LaunchKind launchKind = LaunchKind::ByHand;
        std::function<bool()> claimSingleInstance;  // true: no other copy runs (asks it to reopen otherwise)
        // A second copy leaves without writing the login entry: says so when this copy would
        // have written one (an installed copy started while a build tree's runs).
        std::function<void()> launchAtLoginLeftToRunningCopy;
        std::function<void()> terminate;            // ask the application to quit
        std::function<void()> registerLaunchAtLogin; // when not yet registered; logs its outcome
        // The recordings a copy that ended without quitting left behind go to failed_recordings.
        std::function<void()> keepLeftRecordings;
        // On a task: the temporaries of writes cut short removed beside the stores, and the
        // statistics file given a generation when it has none.
        std::function<void()> tidyStores;
        std::function<std::optional<QString>(const QString &key)> keychainLoad;
        std::function<void(const QString &key)> keychainRemove;
        std::function<void()> refreshGoogleToken;   // on a task; its result is ignored
        std::function<void(const QString &email, const QString &name)> sendLogin; // on a task

        // Set-up's controllers.
        std::function<std::unique_ptr<ShellMenu>()> makeMenu;
        std::function<std::unique_ptr<ShellRecorder>()> makeRecorder;
        std::function<std::unique_ptr<ShellOverlay>()> makeOverlay;
        std::function<std::unique_ptr<ShellHotkeyListener>(const QString &keyName)> makeHotkeyListener;
        std::function<std::unique_ptr<ShellOnboardingWindow>()> makeOnboarding;
        std::function<std::unique_ptr<ShellSignInWindow>()> makeSignInWindow;
        std::function<std::unique_ptr<ShellHomeWindow>()> makeHomeWindow;
        // The dictation, given the delegate's recorder, pill and menu and whether a meeting runs
        // (which blocks the hotkey).
        std::function<std::unique_ptr<ShellDictation>(ShellRecorder *, ShellOverlay *, ShellMenu *,
                                                       std::function<bool()> meetingActive)> makeDictation;
        // The meetings engine: the shared meeting controller, call detector, calendar watcher,
        // and the call card.
        std::function<std::unique_ptr<ShellMeeting>()> makeMeeting;
        std::function<std::unique_ptr<ShellCallDetector>()> makeCallDetector;
        std::function<std::unique_ptr<ShellCalendarWatcher>()> makeCalendarWatcher;
        std::function<std::unique_ptr<ShellCallPrompt>()> makeCallPrompt;

        // Set-up's checks and background work.
        std::function<void()> showRegrantIfNeeded;
        std::function<bool()> accessibilityTrusted;
        std::function<void()> requestAccessibility;   // turn the accessibility bus on
        std::function<MicrophonePresence()> microphone; // blocks on the sound server: on a task
        std::function<void()> warmUp;                 // on a task
        std::function<void()> heartbeat;              // on a task
        std::function<void()> syncProfile;            // on a task
        std::function<void(int delayMs, std::function<void()>)> schedule; // main-thread timer
        std::function<void()> playSilenceTone;
        std::function<void()> showWelcomeBack;

        // Sleep: a logind delay lock, held while a meeting records so that the meeting is saved
        // before the computer sleeps (SleepInhibitor.h).
        std::function<void()> holdSleepLock;
        std::function<void()> releaseSleepLock;

        // Termination.
        std::function<void()> restorePreviousClipboard;
        std::function<void()> foldStatistics;         // Stats::foldJournalWhenDue: only a journal past its share
        std::function<void()> activateApplication;    // bring our windows to the front
    };

    static constexpr int accessibilityPollMs = 3000;
    static constexpr int heartbeatIntervalMs = 6 * 60 * 60 * 1000;
    static constexpr int microphoneRequestDelayMs = 1000;
    static constexpr int meetingPillIntervalMs = 33; // the pill's meeting clock, 30 times a second
    // How long the last chunks of a stopped meeting are waited for: at the end of the program,
    // and before a sleep, where logind waits for our lock only 5 s by default.
    static constexpr int terminationChunkWaitMs = 5000;
    static constexpr int sleepChunkWaitMs = 3000;

    AppDelegate();
    explicit AppDelegate(Environment environment, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The delegate's fields. The dictation state lives in the dictation controller and is read
    // through it; recordStartTime, lastText, lastRawText, lastPasteTime and capturedContext are
    // kept there too.
    ShellMenu *menuBar() const { return menuBar_.get(); }
    ShellHotkeyListener *hotkeyListener() const { return hotkeyListener_.get(); }
    ShellRecorder *recorder() const { return recorder_.get(); }
    ShellOverlay *overlay() const { return overlay_.get(); }
    ShellOnboardingWindow *onboarding() const { return onboarding_.get(); }
    ShellSignInWindow *signInWindow() const { return signInWindow_.get(); }
    QWindow *welcomeWindow() const { return welcomeWindow_.data(); }
    ShellHomeWindow *homeWindow() const { return homeWindow_.get(); }
    ShellDictation *dictation() const { return dictation_.get(); }
    // The meeting controller, made on first use.
    ShellMeeting &meeting();
    ShellCallDetector *callDetector() const { return callDetector_.get(); }
    ShellCalendarWatcher *calendarWatcher() const { return calendarWatcher_.get(); }
    ShellCallPrompt *callPrompt() const { return callPrompt_.get(); }
    bool isRecording() const { return dictation_ && dictation_->isRecording(); }
    bool isProcessing() const { return dictation_ && dictation_->isProcessing(); }
    const QTimer *meetingPillTimer() const { return meetingPillTimer_; }
    const QTimer *accessibilityPollTimer() const { return accessibilityPoll_; }
    const QTimer *heartbeatTimer() const { return heartbeatTimer_; }

    // Launch: the single instance, launch at login, the reset markers, the signed-in test,
    // then set-up or onboarding.
    void launch();
    void onboardingDidLogin(const QString &email, const QString &name);
    void onboardingDidFinish();

    // Set-up, once per process; `showWelcome` only when launch calls it.
    void setup(bool showWelcome);

    // Whatever ends the session (a sign-out, the computer going to sleep) while a dictation or
    // a meeting records ends that recording first: the dictation keeps its audio and sends and
    // pastes nothing more, the meeting is stopped and saved, the pill goes and the microphone
    // closes. (The program's end does the same in applicationWillTerminate.)
    void endRecordings(SessionEnd why);

    // A window that opens by itself takes the keyboard only while one of the program's windows
    // has it and no dictation runs (OwnWindowFocus.h).
    bool mayTakeFocus() const;

    // Set-up's handlers. Quit during a meeting stops it and waits for its last chunks while
    // the program still draws, the pill saying the meeting is being saved, and only then asks
    // the application to end; a second quit meanwhile changes nothing.
    void quit();
    void recorderDidDetectSilence();
    void userDidSignOut();
    void reonboardingDidLogin(const QString &email, const QString &name);
    void reonboardingDidFinish();
    void signInRequested();
    void signInWindowDidLogin(const QString &email, const QString &name);
    void signInWindowDidClose(bool success);
    void hotkeyDidChange(const QString &name);
    void willSleep();
    void checkAccessibility();
    void accessibilityPollTick();
    void requestMicrophoneAccessLater();
    void logMicrophoneAccess(MicrophonePresence presence);

    // The main window, re-opening and termination.
    void showHomeWindow();
    // The voice-profile recording opened from the main window: an onboarding window of its
    // own (the first run's kind, so with the same services) at the microphone step, in
    // voice-profile-only mode with sign-in skipped. One at a time: opening while it runs raises
    // it, and the latest `finished` is the one called when it ends.
    void openVoiceProfileSetup(std::function<void()> finished);
    ShellOnboardingWindow *voiceProfileRun() const { return voiceProfileRun_.get(); }
    void showHistory();

    // Meeting mode. Only the delegate starts and stops it; the recorder is lent to the meeting
    // while it runs.
    void toggleMeeting();
    void startMeetingMode();
    void stopMeetingMode();
    void meetingPillTick();
    void offerToRecordCall(CallApp app);
    void acceptCallRecording(CallApp app);
    void callStarted(CallApp app);
    void callEnded(CallApp app);
    void openMeetingsTab();
    void calendarStartMeeting(const QString &title);
    void calendarOpenMeetingTab(const QString &title);
    void applicationShouldHandleReopen();
    void applicationWillTerminate();
    // The display is gone and the program ends without its event loop (DisplayLoss.h): what
    // applicationWillTerminate saves is saved, nothing that needs the display is touched.
    void displayEnded();

    // The welcome-back card's window: kept here while it is shown.
    void setWelcomeWindow(QWindow *window)
    {
        welcomeComing_ = false;
        welcomeWindow_ = window;
    }
    void dismissWelcomeBack(QWindow *window);
    // One card at a time: runs `work` at once when no welcome-back card is shown, else once
    // that card has been dismissed and has faded out (the re-grant prompt waits this way).
    void afterWelcomeBack(std::function<void()> work);
    // The card's reports, tied to this delegate (nothing happens once it is gone).
    // The callbacks of a card about to be shown; until it reports itself shown (or not shown),
    // what waits for the card waits (the card comes after a keychain read on a task).
    WelcomeBack::Callbacks welcomeBackCallbacks();

public slots:
    void applicationDidFinishLaunching();

private:
    void fillDefaults();
    ShellCallPrompt &ensureCallPrompt();
    // Once the desktop's tray is known, after set-up and after every onboarding's end: without
    // one, the main window stands in for the tray menu (and the welcome-back card); with one,
    // the card is shown when `showWelcome`.
    void whenTrayKnown(bool showWelcome);
    void trayKnown(bool shown, bool showWelcome);
    // The end of the program's recordings: the meeting stopped and its last chunks waited for
    // (once), a dictation's audio kept.
    void saveRecordingsBeforeExit();

    Environment env_;
    std::unique_ptr<ShellMenu> menuBar_;
    std::unique_ptr<ShellHotkeyListener> hotkeyListener_;
    std::unique_ptr<ShellRecorder> recorder_;
    std::unique_ptr<ShellOverlay> overlay_;
    std::unique_ptr<ShellOnboardingWindow> onboarding_;
    std::unique_ptr<ShellSignInWindow> signInWindow_;
    std::unique_ptr<ShellOnboardingWindow> voiceProfileRun_;
    std::shared_ptr<std::function<void()>> voiceProfileFinished_;
    QPointer<QWindow> welcomeWindow_;
    std::vector<std::function<void()>> afterWelcome_;
    // The card is on its way (its keychain read runs on a task): what waits for it waits.
    bool welcomeComing_ = false;
    std::unique_ptr<ShellHomeWindow> homeWindow_;
    std::unique_ptr<ShellDictation> dictation_;
    std::unique_ptr<ShellMeeting> meeting_;
    std::unique_ptr<ShellCallDetector> callDetector_;
    std::unique_ptr<ShellCalendarWatcher> calendarWatcher_;
    std::unique_ptr<ShellCallPrompt> callPrompt_;
    QTimer *meetingPillTimer_ = nullptr;
    bool preparingForSleep_ = false; // the sleep lock outlives the stop until the meeting is saved
    bool quitting_ = false;         // quit() was asked: no meeting starts any more
    bool savingForQuit_ = false;    // quit() waits for the meeting's last chunks
    bool meetingSettled_ = false;   // the program's end has waited for the meeting's last chunks
    bool noTrayLogged_ = false;
    bool secondCopy_ = false; // launch found another copy running and handed over to it
    QTimer *accessibilityPoll_ = nullptr;
    QTimer *heartbeatTimer_ = nullptr;
};
