#include "AppDelegate.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "BackendClient.h"
#include "Config.h"
#include "DataFolder.h"
#include "EngineServices.h"
#include "GuestMode.h"
#include "KeychainHelper.h"
#include "LaunchAtLogin.h"
#include "LeftRecordings.h"
#include "LocalTranscriber.h"
#include "NotificationCenter.h"
#include "Notifications.h"
#include "OnboardingMarkers.h"
#include "OwnWindowFocus.h"
#include "RegrantView.h"
#include "SettingsNotifications.h"
#include "ShellAdapters.h"
#include "SingleInstance.h"
#include "Stats.h"
#include "SystemPermissions.h"
#include "SleepInhibitor.h"
#include "SystemSleep.h"
#include "Tasks.h"
#include "WelcomeBack.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// Keychain items removed by the two reset markers, in this order.
const QStringList deviceItems = {u"backend_token"_s, u"auth_provider"_s};
const QStringList authItems = {u"google_access_token"_s, u"google_refresh_token"_s,
                               u"google_token_expiry"_s, u"google_user_email"_s,
                               u"google_user_name"_s};

const char *flag(bool value) { return value ? "true" : "false"; }

// `handler` of `delegate`, run only while the delegate lives: the controllers and windows it
// gives these to may call them later.
template<typename... Args>
auto weakly(AppDelegate *delegate, void (AppDelegate::*handler)(Args...))
{
    return [self = QPointer<AppDelegate>(delegate), handler](Args... args) {
        if (self)
            (self.data()->*handler)(args...);
    };
}

} // namespace

AppDelegate::AppDelegate() : AppDelegate(Environment{}) {}

AppDelegate::AppDelegate(Environment environment, QObject *parent)
    : QObject(parent), env_(std::move(environment))
{
    fillDefaults();
    // Every window that opens by itself (an update check's answer too) asks the one rule.
    OwnWindowFocus::setDictationProbe([self = QPointer<AppDelegate>(this)] {
        return self && (self->isRecording() || self->isProcessing());
    });
}

AppDelegate::~AppDelegate()
{
    OwnWindowFocus::setDictationProbe(nullptr);
}

bool AppDelegate::mayTakeFocus() const
{
    return OwnWindowFocus::mayTake();
}

void AppDelegate::fillDefaults()
{
    QPointer<AppDelegate> self(this);
    if (!env_.claimSingleInstance)
        env_.claimSingleInstance = [self, reopen = env_.launchKind == LaunchKind::ByHand] {
            return SingleInstance::claim(
                [self] {
                    if (self)
                        self->applicationShouldHandleReopen();
                },
                reopen);
        };
    if (!env_.launchAtLoginLeftToRunningCopy)
        env_.launchAtLoginLeftToRunningCopy = [] {
            const QString program = LaunchAtLogin::entryProgram();
            if (!program.isEmpty() && LaunchAtLogin::status(program) == LaunchAtLogin::Status::NotRegistered)
                appLog(u"[Murmo] Launch at login: not registered — the copy of Orvella that runs already keeps its own; quit it (Quit Orvella in its tray menu or main window) and start this one again"_s);
        };
    if (!env_.terminate)
        env_.terminate = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };
    if (!env_.holdSleepLock || !env_.releaseSleepLock) {
        auto *lock = new SleepInhibitor(this);
        env_.holdSleepLock = [lock] { lock->acquire(u"Saving the meeting being recorded"_s); };
        env_.releaseSleepLock = [lock] { lock->release(); };
    }
    if (!env_.keepLeftRecordings)
        env_.keepLeftRecordings = [] {
            LeftRecordings::claim(DataFolder::privateTempDir(), DataFolder::filePath(u"failed_recordings"_s));
        };
    if (!env_.registerLaunchAtLogin)
        env_.registerLaunchAtLogin = [] {
            QString error;
            switch (LaunchAtLogin::registerIfMissing(LaunchAtLogin::entryProgram(), &error)) {
            case LaunchAtLogin::Outcome::Written:
                appLog(u"[Murmo] Launch at login: registered"_s);
                break;
            case LaunchAtLogin::Outcome::Failed:
                appLog(u"[Murmo] Launch at login: registration failed — "_s + error);
                break;
            case LaunchAtLogin::Outcome::NotInstalled:
                appLog(u"[Murmo] Launch at login: not registered — this program runs from a build tree and no installed copy was found (cmake --install)"_s);
                break;
            case LaunchAtLogin::Outcome::Kept:
            case LaunchAtLogin::Outcome::Invalid:
                break;
            }
        };
    if (!env_.keychainLoad)
        env_.keychainLoad = [](const QString &key) { return KeychainHelper::load(key); };
    if (!env_.keychainRemove)
        env_.keychainRemove = [](const QString &key) { KeychainHelper::remove(key); };
    if (!env_.refreshGoogleToken)
        env_.refreshGoogleToken = [] { ShellAdapters::refreshGoogleToken(); };
    if (!env_.sendLogin)
        env_.sendLogin = [](const QString &email, const QString &name) {
            BackendClient::shared().sendLogin(email, name);
        };
    if (!env_.makeMenu)
        env_.makeMenu = ShellAdapters::makeMenu;
    if (!env_.makeRecorder)
        env_.makeRecorder = ShellAdapters::makeRecorder;
    if (!env_.makeOverlay)
        env_.makeOverlay = ShellAdapters::makeOverlay;
    if (!env_.makeHotkeyListener)
        env_.makeHotkeyListener = ShellAdapters::makeHotkeyListener;
    if (!env_.makeOnboarding)
        env_.makeOnboarding = ShellAdapters::makeOnboarding;
    if (!env_.makeSignInWindow)
        env_.makeSignInWindow = ShellAdapters::makeSignInWindow;
    if (!env_.makeHomeWindow)
        env_.makeHomeWindow = ShellAdapters::makeHomeWindow;
    if (!env_.makeDictation)
        env_.makeDictation = ShellAdapters::makeDictation;
    if (!env_.showRegrantIfNeeded)
        env_.showRegrantIfNeeded = [self] {
            RegrantView::Environment regrant = EngineServices::regrant([self](std::function<void()> work) {
                if (self)
                    self->afterWelcomeBack(std::move(work));
            });
            regrant.mayTakeFocus = [self] { return self && self->mayTakeFocus(); };
            RegrantView::showIfNeeded(std::move(regrant));
        };
    if (!env_.accessibilityTrusted)
        env_.accessibilityTrusted = [] { return SystemPermissions::accessibilityTrusted(); };
    if (!env_.requestAccessibility)
        env_.requestAccessibility = [] { SystemPermissions::accessibilityTrusted(); };
    if (!env_.microphone)
        env_.microphone = [] { return SystemPermissions::microphonePresence(); };
    if (!env_.warmUp)
        env_.warmUp = ShellAdapters::warmUp;
    if (!env_.heartbeat)
        env_.heartbeat = [] { BackendClient::shared().heartbeat(); };
    if (!env_.syncProfile)
        env_.syncProfile = [] { BackendClient::shared().syncProfile(); };
    if (!env_.schedule)
        env_.schedule = [self](int delayMs, std::function<void()> work) {
            QTimer::singleShot(delayMs, self.data(), std::move(work));
        };
    if (!env_.playSilenceTone)
        env_.playSilenceTone = ShellAdapters::playSilenceTone;
    if (!env_.showWelcomeBack)
        env_.showWelcomeBack = [self] {
            if (self)
                WelcomeBack::show(EngineServices::welcomeBack(), self->welcomeBackCallbacks(), Config::shared().hotkey());
        };
    if (!env_.makeMeeting)
        env_.makeMeeting = [] { return ShellAdapters::makeMeeting(); };
    if (!env_.makeCallDetector)
        env_.makeCallDetector = ShellAdapters::makeCallDetector;
    if (!env_.makeCalendarWatcher)
        env_.makeCalendarWatcher = ShellAdapters::makeCalendarWatcher;
    if (!env_.makeCallPrompt)
        env_.makeCallPrompt = ShellAdapters::makeCallPrompt;
    if (!env_.restorePreviousClipboard)
        env_.restorePreviousClipboard = ShellAdapters::restorePreviousClipboard;
    if (!env_.foldStatistics)
        env_.foldStatistics = Stats::foldJournalWhenDue;
    if (!env_.tidyStores)
        env_.tidyStores = [] {
            for (const QString &folder : {DataFolder::configDir(), DataFolder::filePath(u"meetings"_s),
                                          DataFolder::filePath(u"models"_s)})
                AtomicFile::removeLeftTemporaries(folder);
            Stats::giveGeneration();
        };
    if (!env_.activateApplication)
        env_.activateApplication = [] {};
}

void AppDelegate::applicationDidFinishLaunching()
{
    launch();
}

void AppDelegate::launch()
{
    // 1. One copy per session: a second one hands over to the first and leaves, touching none
    // of the user's files (its end writes nothing: applicationWillTerminate).
    if (!env_.claimSingleInstance()) {
        secondCopy_ = true;
        appLog(u"[Murmo] Another instance is already running. Exiting."_s);
        env_.launchAtLoginLeftToRunningCopy();
        env_.terminate();
        return;
    }

    // What a copy that ended without quitting left unsaved is kept before anything records.
    env_.keepLeftRecordings();
    // What writes cut short left beside the stores goes, and the statistics file gets the
    // generation its journal names it by, off the main thread and off any dictation's way.
    runTask(env_.tidyStores);

    // 2. Launch at login.
    env_.registerLaunchAtLogin();

    // 3. The application icon: the icon theme's "orvella" (what `cmake --install` puts there
    // and the desktop entry names), else the same drawing compiled into the program.
    QApplication::setWindowIcon(QIcon::fromTheme(u"orvella"_s, QIcon(u":/orvella/AppIcon.svg"_s)));

    // 4. Device reset: the backend registers this computer as new on its next call.
    const QString resetDevice = DataFolder::filePath(u".reset_device"_s);
    if (QFile::exists(resetDevice)) {
        for (const QString &key : deviceItems)
            env_.keychainRemove(key);
        QFile::remove(resetDevice);
        appLog(u"[Murmo] Reset device flag found — this computer will register as new."_s);
    }

    // 5. Sign-in reset.
    const QString resetAuth = DataFolder::filePath(u".reset_auth"_s);
    if (QFile::exists(resetAuth)) {
        for (const QString &key : authItems)
            env_.keychainRemove(key);
        clearGuestMode();
        QFile::remove(resetAuth);
        appLog(u"[Murmo] Reset auth flag found — cleared sign-in state."_s);
    }

    // 6.–8. Signed in, onboarding, the startup line.
    const bool signedIn = env_.keychainLoad(u"google_refresh_token"_s).has_value()
                          || QFile::exists(guestMarkerPath());
    const bool onboardingNeeded = needsOnboarding();
    appLog(u"[Murmo] Startup: needsLogin=%1 needsOnboarding=%2 guest=%3"_s
               .arg(QLatin1StringView(flag(!signedIn)), QLatin1StringView(flag(onboardingNeeded)),
                    QLatin1StringView(flag(QFile::exists(guestMarkerPath())))));

    // 9. Set up at once; the token refresh runs beside it and is never waited for.
    if (signedIn && !onboardingNeeded) {
        runTask(env_.refreshGoogleToken);
        setup(true);
        return;
    }

    // 10. Onboarding takes over; its finish runs set-up.
    appLog(signedIn ? u"[Murmo] Showing onboarding (already logged in)"_s
                    : u"[Murmo] Not authenticated — showing login"_s);
    onboarding_ = env_.makeOnboarding();
    QPointer<AppDelegate> self(this);
    onboarding_->show(
        0, false, signedIn,
        [self](const QString &email, const QString &name) {
            if (self)
                self->onboardingDidLogin(email, name);
        },
        [self] {
            if (self)
                self->onboardingDidFinish();
        });
}

void AppDelegate::onboardingDidLogin(const QString &email, const QString &name)
{
    appLog(u"[Murmo] Logged in as "_s + email);
    runTask([send = env_.sendLogin, email, name] { send(email, name); });
}

void AppDelegate::onboardingDidFinish()
{
    appLog(u"[Murmo] Setup complete"_s);
    // The window may be the caller: it goes once its callback has returned.
    if (onboarding_)
        QMetaObject::invokeMethod(this, [old = onboarding_.release()] { delete old; }, Qt::QueuedConnection);
    setup(false);
}

void AppDelegate::setup(bool showWelcome)
{
    if (menuBar_)
        return; // once per process
    QPointer<AppDelegate> self(this);

    // 1. The status-bar menu.
    menuBar_ = env_.makeMenu();
    menuBar_->onShowHistory = weakly(this, &AppDelegate::showHistory);
    menuBar_->onToggleMeeting = weakly(this, &AppDelegate::toggleMeeting);
    menuBar_->onQuit = weakly(this, &AppDelegate::quit);

    // 2. The recorder, warm before the first dictation: its engine comes up on a task.
    recorder_ = env_.makeRecorder();
    recorder_->onSilence = weakly(this, &AppDelegate::recorderDidDetectSilence);
    if (!recorder_->hasEngine()) {
        recorder_->prepareEngine();
        recorder_->startDeviceMonitoring();
    }

    // 3. The pill.
    overlay_ = env_.makeOverlay();
    dictation_ = env_.makeDictation(recorder_.get(), overlay_.get(), menuBar_.get(), [self] {
        return self && self->meeting().isActive();
    });
    auto toDictation = [self](void (ShellDictation::*operation)()) {
        return [self, operation] {
            if (self && self->dictation_)
                (self->dictation_.get()->*operation)();
        };
    };
    overlay_->onCancel = toDictation(&ShellDictation::overlayDidCancel);

    // 4. The hotkey listener.
    hotkeyListener_ = env_.makeHotkeyListener(Config::shared().hotkey());
    hotkeyListener_->onPress = toDictation(&ShellDictation::hotkeyPressed);
    hotkeyListener_->onRelease = toDictation(&ShellDictation::hotkeyReleased);
    hotkeyListener_->onCommandActivated = toDictation(&ShellDictation::activateCommandMode);
    hotkeyListener_->onCommandRelease = toDictation(&ShellDictation::hotkeyReleased);
    hotkeyListener_->onChordDetected = toDictation(&ShellDictation::chordDetected);
    hotkeyListener_->start();
    // A click outside the pill's answer card closes it (the listener's raw button events).
    ShellAdapters::connectOutsideClicks(hotkeyListener_.get(), overlay_.get());

    // 5. Observers; none is ever removed.
    auto &center = NotificationCenter::shared();
    center.addObserver(Notifications::hotkeyPause, this, [this](const QVariant &) { hotkeyListener_->stop(); });
    center.addObserver(Notifications::hotkeyResume, this, [this](const QVariant &) { hotkeyListener_->start(); });
    center.addObserver(Notifications::userDidSignOut, this, [this](const QVariant &) { userDidSignOut(); });
    center.addObserver(Notifications::signInRequested, this, [this](const QVariant &) { signInRequested(); });
    // The key listener follows the setting itself, whoever changed it.
    connect(&Config::shared(), &Config::hotkeyChanged, this, &AppDelegate::hotkeyDidChange);
    SettingsNotifications::connect(Config::shared(), center, this);
    SystemSleep::watch(this, weakly(this, &AppDelegate::willSleep));

    // 6. The permission re-grant check.
    env_.showRegrantIfNeeded();

    // 7. The calendar watcher, and again whenever its setting changes.
    calendarWatcher_ = env_.makeCalendarWatcher();
    calendarWatcher_->onAutoStartMeeting = weakly(this, &AppDelegate::calendarStartMeeting);
    calendarWatcher_->onPromptAccepted = weakly(this, &AppDelegate::calendarStartMeeting);
    calendarWatcher_->onOpenMeetingTab = weakly(this, &AppDelegate::calendarOpenMeetingTab);
    calendarWatcher_->setMeetingActiveProbe([self] { return self && self->meeting().isActive(); });
    calendarWatcher_->start();
    connect(&Config::shared(), &Config::calendarMeetingDetectionChanged, this, [this] { calendarWatcher_->start(); });

    // 8. The call detector, deciding again whenever its setting changes.
    callDetector_ = env_.makeCallDetector();
    callDetector_->onCallStarted = weakly(this, &AppDelegate::callStarted);
    callDetector_->onCallEnded = weakly(this, &AppDelegate::callEnded);
    callDetector_->setMeetingWantsCalls([self] { return self && self->meeting().wantsCalls(); });
    callDetector_->refresh();
    connect(&Config::shared(), &Config::callDetectionChanged, this, [this] { callDetector_->refresh(); });

    // 9. The two permissions.
    checkAccessibility();
    requestMicrophoneAccessLater();

    // 10. Warm-up, never awaited.
    runTask(env_.warmUp);

    // 11. The heartbeat, every 6 hours; none now.
    heartbeatTimer_ = new QTimer(this);
    heartbeatTimer_->setInterval(heartbeatIntervalMs);
    connect(heartbeatTimer_, &QTimer::timeout, this, [beat = env_.heartbeat] { runTask(beat); });
    heartbeatTimer_->start();

    // 12. The profession profile.
    if (!Config::shared().profession().isEmpty())
        runTask(env_.syncProfile);

    // 13.–14.
    appLog(u"[Murmo] Ready."_s);
    appLog(u"[Murmo] Hold [%1] to dictate"_s.arg(ShellAdapters::hotkeyDisplayName(Config::shared().hotkey())));

    // 15. The tray, or the main window in its place.
    whenTrayKnown(showWelcome);
}

void AppDelegate::whenTrayKnown(bool showWelcome)
{
    QPointer<AppDelegate> self(this);
    menuBar_->whenTrayKnown(env_.launchKind, [self, showWelcome](bool shown) {
        if (self)
            self->trayKnown(shown, showWelcome);
    });
}

void AppDelegate::trayKnown(bool shown, bool showWelcome)
{
    // Without a tray host (GNOME without the AppIndicator extension, a bare window manager)
    // the tray menu is out of reach: the main window stands in for it, here, at the end of
    // every onboarding and on reopen. It also takes the welcome-back card's place, whose
    // figures its dashboard shows: a card that stays on top would hide the window behind it.
    // It opens by itself: the user may already be at work, or speaking, in another window.
    if (!shown) {
        if (!std::exchange(noTrayLogged_, true))
            appLog(u"[Murmo] No system tray on this desktop (on GNOME, the AppIndicator extension shows it): the main window opens instead"_s);
        showHomeWindow();
        homeWindow_->show(ShellHomeWindow::Tab::None, OwnWindowFocus::forWindowOpeningByItself());
    } else if (showWelcome) {
        env_.showWelcomeBack();
    }
}

void AppDelegate::quit()
{
    if (savingForQuit_)
        return; // the first quit ends the program once the meeting is saved
    quitting_ = true;
    if (!meeting_ || !meeting_->isActive()) {
        env_.terminate();
        return;
    }
    savingForQuit_ = true;
    // The wait for the meeting's last chunks (and then for the task pool) takes up to ten
    // seconds: the pill says why the program is still there, drawn while the wait runs the
    // event loop and left on screen until the process ends. Shown with the pill switched off
    // too: the user asked to quit and waits for it.
    appLog(u"[Murmo] Quitting: saving the meeting"_s);
    meeting_->stop();
    if (meetingPillTimer_) {
        meetingPillTimer_->stop();
        meetingPillTimer_->deleteLater();
        meetingPillTimer_ = nullptr;
    }
    if (overlay_)
        overlay_->showSavingMeeting();
    // The wait runs from the event loop, not inside whatever asked to quit (a menu's action, a
    // button, a screen reader's press waiting for its answer).
    QTimer::singleShot(0, this, [this] {
        saveRecordingsBeforeExit();
        env_.terminate();
    });
}

void AppDelegate::recorderDidDetectSilence()
{
    if (Config::shared().silenceNotification() && isRecording())
        env_.playSilenceTone();
}

void AppDelegate::endRecordings(SessionEnd why)
{
    if (dictation_)
        dictation_->endSession(why);
    if (meeting_ && meeting_->isActive()) {
        // Before a sleep the lock outlives the stop: the meeting's last chunks get their wait.
        preparingForSleep_ = why == SessionEnd::Sleep;
        stopMeetingMode();
        preparingForSleep_ = false;
        if (why == SessionEnd::Sleep) {
            meeting_->settleBeforeExit(sleepChunkWaitMs);
            env_.releaseSleepLock();
        }
    }
    if (recorder_)
        recorder_->releaseMicrophone();
}

void AppDelegate::userDidSignOut()
{
    // Nothing recorded for the account that leaves goes on behind the onboarding.
    endRecordings(SessionEnd::SignOut);
    if (hotkeyListener_)
        hotkeyListener_->stop();
    if (homeWindow_) {
        homeWindow_->close();
        homeWindow_.reset();
    }
    onboarding_ = env_.makeOnboarding();
    QPointer<AppDelegate> self(this);
    onboarding_->show(
        0, false, false,
        [self](const QString &email, const QString &name) {
            if (self)
                self->reonboardingDidLogin(email, name);
        },
        [self] {
            if (self)
                self->reonboardingDidFinish();
        });
}

void AppDelegate::reonboardingDidLogin(const QString &email, const QString &name)
{
    appLog(u"[Murmo] Re-logged in as "_s + email);
    runTask([send = env_.sendLogin, email, name] { send(email, name); });
}

void AppDelegate::reonboardingDidFinish()
{
    if (onboarding_)
        QMetaObject::invokeMethod(this, [old = onboarding_.release()] { delete old; }, Qt::QueuedConnection);
    if (hotkeyListener_)
        hotkeyListener_->start();
    if (menuBar_) {
        menuBar_->rebuildMenu();
        // The same place as the first onboarding's end: the tray, or the main window.
        whenTrayKnown(/*showWelcome=*/false);
    }
}

void AppDelegate::signInRequested()
{
    if (signInWindow_)
        return;
    signInWindow_ = env_.makeSignInWindow();
    QPointer<AppDelegate> self(this);
    signInWindow_->show(
        [self](const QString &email, const QString &name) {
            if (self)
                self->signInWindowDidLogin(email, name);
        },
        [self](bool success) {
            if (self)
                self->signInWindowDidClose(success);
        });
}

void AppDelegate::signInWindowDidLogin(const QString &email, const QString &name)
{
    appLog(u"[Murmo] Signed in later as "_s + email);
    runTask([send = env_.sendLogin, email, name] { send(email, name); });
}

void AppDelegate::signInWindowDidClose(bool success)
{
    if (signInWindow_)
        QMetaObject::invokeMethod(this, [old = signInWindow_.release()] { delete old; }, Qt::QueuedConnection);
    if (success) {
        NotificationCenter::shared().post(Notifications::accountChanged);
        if (menuBar_)
            menuBar_->rebuildMenu();
    }
}

void AppDelegate::hotkeyDidChange(const QString &name)
{
    if (!hotkeyListener_)
        return;
    hotkeyListener_->rekey(name);
    appLog(u"[Murmo] Hotkey changed to: "_s + ShellAdapters::hotkeyDisplayName(name));
}

void AppDelegate::willSleep()
{
    // logind waits for our delay lock (held while a meeting records): the meeting is stopped
    // and saved, its last chunks get a short wait (what is left is kept as audio), and only
    // then may the computer sleep. A dictation ends too, its audio kept.
    endRecordings(SessionEnd::Sleep);
}

void AppDelegate::checkAccessibility()
{
    if (env_.accessibilityTrusted()) {
        appLog(u"[Murmo] Accessibility granted. Hotkey listener active."_s);
        return;
    }
    appLog(u"[Murmo] Accessibility not granted — requesting..."_s);
    env_.requestAccessibility();
    if (!accessibilityPoll_) {
        accessibilityPoll_ = new QTimer(this);
        accessibilityPoll_->setInterval(accessibilityPollMs);
        connect(accessibilityPoll_, &QTimer::timeout, this, &AppDelegate::accessibilityPollTick);
    }
    accessibilityPoll_->start();
}

void AppDelegate::accessibilityPollTick()
{
    if (!accessibilityPoll_ || !accessibilityPoll_->isActive() || !env_.accessibilityTrusted())
        return;
    accessibilityPoll_->stop();
    appLog(u"[Murmo] Accessibility granted. Hotkey listener active."_s);
}

void AppDelegate::requestMicrophoneAccessLater()
{
    QPointer<AppDelegate> self(this);
    env_.schedule(microphoneRequestDelayMs, [self, microphone = env_.microphone] {
        runTask([microphone] { return microphone(); }, self.data(), [self](MicrophonePresence answer) {
            if (self)
                self->logMicrophoneAccess(answer);
        });
    });
}

void AppDelegate::logMicrophoneAccess(MicrophonePresence presence)
{
    // No permission to deny here: what keeps the program from recording is a missing microphone
    // (no input on the sound server, or only the speakers' monitor), which only the server's
    // own answer tells.
    switch (presence) {
    case MicrophonePresence::Present:
        appLog(u"[Murmo] Microphone access OK"_s);
        return;
    case MicrophonePresence::ServerSilent:
        appLog(u"[Murmo] "_s + soundServerSilentTitle());
        return;
    case MicrophonePresence::Absent:
    case MicrophonePresence::Invalid:
        break;
    }
    appLog(u"[Murmo] "_s + noMicrophoneTitle());
}

void AppDelegate::showHomeWindow()
{
    if (homeWindow_)
        return;
    homeWindow_ = env_.makeHomeWindow();
    homeWindow_->onStartMeeting = weakly(this, &AppDelegate::startMeetingMode);
    homeWindow_->onStopMeeting = weakly(this, &AppDelegate::stopMeetingMode);
    homeWindow_->onOpenVoiceProfileSetup = weakly(this, &AppDelegate::openVoiceProfileSetup);
    // Without a tray the window stands in for the tray menu, whose last item quits.
    homeWindow_->onQuit = weakly(this, &AppDelegate::quit);
}

void AppDelegate::openVoiceProfileSetup(std::function<void()> finished)
{
    if (voiceProfileRun_) {
        *voiceProfileFinished_ = std::move(finished);
        voiceProfileRun_->raise();
        return;
    }
    voiceProfileFinished_ = std::make_shared<std::function<void()>>(std::move(finished));
    voiceProfileRun_ = env_.makeOnboarding();
    QPointer<AppDelegate> self(this);
    std::weak_ptr<std::function<void()>> report = voiceProfileFinished_;
    // The microphone choice, the practice and then the voice profile, which ends the run.
    voiceProfileRun_->show(/*initialStep=*/5, /*voiceProfileOnly=*/true, /*skipLogin=*/true, {}, [self, report] {
        // The window may be the caller: it goes once its callback has returned.
        if (self && self->voiceProfileRun_)
            QMetaObject::invokeMethod(self, [old = self->voiceProfileRun_.release()] { delete old; },
                                      Qt::QueuedConnection);
        if (auto callback = report.lock(); callback && *callback)
            (*callback)();
    });
}

void AppDelegate::showHistory()
{
    showHomeWindow();
    homeWindow_->show(ShellHomeWindow::Tab::None, Activation::TakeFocus);
}

void AppDelegate::applicationShouldHandleReopen()
{
    if (onboarding_) {
        onboarding_->raise();
        env_.activateApplication();
        return;
    }
    if (menuBar_)
        showHistory();
}

void AppDelegate::applicationWillTerminate()
{
    // A second copy that handed over to the first leaves the settings, and whatever else the
    // user has, to that copy: loading them here would set a damaged file aside under it.
    if (secondCopy_)
        return;
    // The status item and the pill go with the process.
    saveRecordingsBeforeExit();
    env_.restorePreviousClipboard();
    // Settings are written off the main thread; what is still pending goes to disk now.
    Config::shared().flush();
    // The statistics' journal stays beside the file (a copy of the data folder keeps both): it
    // is folded only once due, as a dictation would fold it, so a quit does not write the file.
    env_.foldStatistics();
}

void AppDelegate::displayEnded()
{
    if (secondCopy_)
        return;
    // The display may end while a quit already waits for the meeting's last chunks (a log-out
    // sends SIGTERM, then its X server goes): that wait is cut short here, so the chunks get
    // this one (it ends at once when nothing is left), and what is still untranscribed is kept.
    meetingSettled_ = false;
    saveRecordingsBeforeExit();
    // The clipboard to restore was the X server's, gone with it.
    Config::shared().flush();
}

void AppDelegate::saveRecordingsBeforeExit()
{
    // The controller's own stop saves the meeting with what was transcribed so far; its last
    // chunks get a bounded wait, and what is still untranscribed is kept as audio beside it.
    // A dictation under way keeps its audio.
    if (meeting_ && meeting_->isActive())
        meeting_->stop();
    if (dictation_)
        dictation_->endSession(SessionEnd::Quit);
    if (meeting_ && !std::exchange(meetingSettled_, true))
        meeting_->settleBeforeExit(terminationChunkWaitMs);
}

WelcomeBack::Callbacks AppDelegate::welcomeBackCallbacks()
{
    // A card is on its way from here until it reports itself shown or not shown.
    welcomeComing_ = true;
    QPointer<AppDelegate> self(this);
    return {
        .shown = [self](QWindow *window) {
            if (self)
                self->setWelcomeWindow(window);
        },
        .openHistory = [self] {
            if (self)
                self->showHistory();
        },
        .dismissed = [self](QWindow *window) {
            if (self)
                self->dismissWelcomeBack(window);
        },
        .notShown = [self] {
            if (!self)
                return;
            self->welcomeComing_ = false;
            for (const auto &work : std::exchange(self->afterWelcome_, {}))
                work();
        },
        .mayTakeFocus = [self] { return self && self->mayTakeFocus(); },
    };
}

void AppDelegate::dismissWelcomeBack(QWindow *window)
{
    if (!window || welcomeWindow_ != window)
        return;
    welcomeWindow_ = nullptr;
    WelcomeBack::fadeOut(window);
    if (!afterWelcome_.empty())
        QTimer::singleShot(WelcomeBack::fadeOutMs + 50, this, [works = std::exchange(afterWelcome_, {})] {
            for (const auto &work : works)
                work();
        });
}

void AppDelegate::afterWelcomeBack(std::function<void()> work)
{
    if (welcomeComing_ || (welcomeWindow_ && welcomeWindow_->isVisible()))
        afterWelcome_.push_back(std::move(work));
    else
        work();
}
