// The application delegate with fake controllers and a fake keychain: launch's markers and
// decisions, set-up's order and handlers, re-opening and termination.
#include "AppDelegate.h"

#include "Config.h"
#include "DataFolder.h"
#include "GuestMode.h"
#include "LogTail.h"
#include "NotificationCenter.h"
#include "Notifications.h"
#include "Tasks.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;

namespace {

using Events = std::vector<QString>;

struct FakeMenu final : ShellMenu {
    Events *events;
    explicit FakeMenu(Events *e) : events(e) { events->push_back(u"menu"_s); }
    void rebuildMenu() override { events->push_back(u"menu.rebuild"_s); }
    void showIdle() override { events->push_back(u"menu.idle"_s); }
};

struct FakeRecorder final : ShellRecorder {
    Events *events;
    explicit FakeRecorder(Events *e) : events(e) { events->push_back(u"recorder"_s); }
    bool hasEngine() const override { return false; }
    void prepareEngine() override { events->push_back(u"recorder.prepareEngine"_s); }
    void startDeviceMonitoring() override { events->push_back(u"recorder.monitor"_s); }
};

struct FakeOverlay final : ShellOverlay {
    Events *events;
    explicit FakeOverlay(Events *e) : events(e) { events->push_back(u"overlay"_s); }
    void hide() override { events->push_back(u"overlay.hide"_s); }
};

struct FakeHotkey final : ShellHotkeyListener {
    Events *events;
    FakeHotkey(Events *e, const QString &key) : events(e) { events->push_back(u"hotkey "_s + key); }
    void start() override { events->push_back(u"hotkey.start"_s); }
    void stop() override { events->push_back(u"hotkey.stop"_s); }
    void rekey(const QString &key) override { events->push_back(u"hotkey.rekey "_s + key); }
};

struct FakeOnboarding final : ShellOnboardingWindow {
    Events *events;
    LoginCallback onLogin;
    std::function<void()> onFinish;
    explicit FakeOnboarding(Events *e) : events(e) {}
    void show(int step, bool voiceOnly, bool skipLogin, LoginCallback login, std::function<void()> finish) override
    {
        events->push_back(u"onboarding step=%1 voiceOnly=%2 skipLogin=%3"_s.arg(step).arg(voiceOnly).arg(skipLogin));
        onLogin = std::move(login);
        onFinish = std::move(finish);
    }
    void raise() override { events->push_back(u"onboarding.raise"_s); }
};

struct FakeSignIn final : ShellSignInWindow {
    Events *events;
    std::function<void(bool)> onFinish;
    explicit FakeSignIn(Events *e) : events(e) {}
    void show(std::function<void(const QString &, const QString &)>, std::function<void(bool)> finish) override
    {
        events->push_back(u"signIn.show"_s);
        onFinish = std::move(finish);
    }
};

struct FakeHome final : ShellHomeWindow {
    Events *events;
    explicit FakeHome(Events *e) : events(e) { events->push_back(u"home"_s); }
    void show(Tab tab) override { events->push_back(u"home.show %1"_s.arg(int(tab))); }
    void close() override { events->push_back(u"home.close"_s); }
};

struct FakeDictation final : ShellDictation {
    Events *events;
    bool recording = false;
    explicit FakeDictation(Events *e) : events(e) { events->push_back(u"dictation"_s); }
    void hotkeyPressed() override { events->push_back(u"dictation.press"_s); }
    void hotkeyReleased() override { events->push_back(u"dictation.release"_s); }
    void activateCommandMode() override { events->push_back(u"dictation.command"_s); }
    void chordDetected() override { events->push_back(u"dictation.chord"_s); }
    void overlayDidCancel() override { events->push_back(u"dictation.cancel"_s); }
    bool isRecording() const override { return recording; }
    bool isProcessing() const override { return false; }
};

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(DataFolder::configDir()).removeRecursively();
        Config::shared().setProfession(QString());
        Config::shared().setHotkey(u"ctrl_l"_s);
        QDir(DataFolder::configDir()).removeRecursively();
    }

    void TearDown() override
    {
        delegate.reset();
        settle();
    }

    static void settle()
    {
        Tasks::waitForAll();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    static void touch(const QString &name) { TestEnvironment::writeFile(DataFolder::filePath(name), "1"); }

    AppDelegate &make()
    {
        AppDelegate::Environment env;
        env.claimSingleInstance = [this] { return alone; };
        env.terminate = [this] { events.push_back(u"terminate"_s); };
        env.registerLaunchAtLogin = [this] { events.push_back(u"launchAtLogin"_s); };
        env.keychainLoad = [this](const QString &key) -> std::optional<QString> {
            auto found = keychain.find(key);
            return found == keychain.end() ? std::nullopt : std::optional<QString>(found->second);
        };
        env.keychainRemove = [this](const QString &key) {
            removedKeys.push_back(key);
            keychain.erase(key);
        };
        env.refreshGoogleToken = [this] { ++tokenRefreshes; };
        env.sendLogin = [this](const QString &email, const QString &) { logins.push_back(email); };
        env.makeMenu = [this] { return std::make_unique<FakeMenu>(&events); };
        env.makeRecorder = [this] { return std::make_unique<FakeRecorder>(&events); };
        env.makeOverlay = [this] { return std::make_unique<FakeOverlay>(&events); };
        env.makeHotkeyListener = [this](const QString &key) { return std::make_unique<FakeHotkey>(&events, key); };
        env.makeOnboarding = [this] {
            auto window = std::make_unique<FakeOnboarding>(&events);
            onboardingWindow = window.get();
            return window;
        };
        env.makeSignInWindow = [this] {
            auto window = std::make_unique<FakeSignIn>(&events);
            signInWindow = window.get();
            return window;
        };
        env.makeHomeWindow = [this] { return std::make_unique<FakeHome>(&events); };
        env.makeDictation = [this](ShellRecorder *, ShellOverlay *, ShellMenu *) {
            auto dictation = std::make_unique<FakeDictation>(&events);
            fakeDictation = dictation.get();
            return dictation;
        };
        env.showRegrantIfNeeded = [this] { events.push_back(u"regrant"_s); };
        env.accessibilityTrusted = [this] { return trusted; };
        env.requestAccessibility = [this] { events.push_back(u"accessibility.request"_s); };
        env.microphoneGranted = [this] { return microphone; };
        env.warmUp = [this] { ++warmUps; };
        env.heartbeat = [this] { ++heartbeats; };
        env.syncProfile = [this] { ++profileSyncs; };
        env.schedule = [this](int delayMs, std::function<void()> work) {
            scheduled.push_back({delayMs, std::move(work)});
        };
        env.playSilenceTone = [this] { events.push_back(u"silenceTone"_s); };
        env.showWelcomeBack = [this] { events.push_back(u"welcome"_s); };
        env.meetingActive = [this] { return meeting; };
        env.stopMeetingMode = [this] { events.push_back(u"meeting.stop"_s); };
        env.stopMeetingForQuit = [this] { events.push_back(u"meeting.save"_s); };
        env.restorePreviousClipboard = [this] { events.push_back(u"clipboard.restore"_s); };
        env.activateApplication = [this] { events.push_back(u"activate"_s); };
        delegate = std::make_unique<AppDelegate>(std::move(env));
        return *delegate;
    }

    bool contains(const QString &event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
    int count(const QString &event) const { return int(std::count(events.begin(), events.end(), event)); }

    bool alone = true;
    bool trusted = true;
    bool microphone = true;
    bool meeting = false;
    std::map<QString, QString> keychain;
    QStringList removedKeys;
    QStringList logins;
    int tokenRefreshes = 0, warmUps = 0, heartbeats = 0, profileSyncs = 0;
    std::vector<std::pair<int, std::function<void()>>> scheduled;
    Events events;
    FakeOnboarding *onboardingWindow = nullptr;
    FakeSignIn *signInWindow = nullptr;
    FakeDictation *fakeDictation = nullptr;
    std::unique_ptr<AppDelegate> delegate;
};

// The launch decisions, one row per installation state.
TEST_F(AppDelegateTest, LaunchDecidesBetweenSetupAndOnboarding)
{
    struct Row {
        const char *name;
        bool resetDevice, resetAuth, guest, onboarded, refreshToken;
        const char *startup;
        const char *onboarding; // empty: set-up ran with the welcome card
    };
    const Row rows[] = {
        {"guest, onboarded", false, false, true, true, false,
         "needsLogin=false needsOnboarding=false guest=true", ""},
        {"signed in, not onboarded", false, false, false, false, true,
         "needsLogin=false needsOnboarding=true guest=false", "onboarding step=0 voiceOnly=0 skipLogin=1"},
        {"nobody", false, false, false, false, false,
         "needsLogin=true needsOnboarding=true guest=false", "onboarding step=0 voiceOnly=0 skipLogin=0"},
        {"reset auth on a signed-in guest", false, true, true, true, true,
         "needsLogin=true needsOnboarding=false guest=false", "onboarding step=0 voiceOnly=0 skipLogin=0"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        events.clear();
        keychain.clear();
        if (row.refreshToken)
            keychain[u"google_refresh_token"_s] = u"token"_s;
        if (row.guest)
            markGuestMode();
        if (row.onboarded)
            touch(u".onboarded"_s);
        if (row.resetAuth)
            touch(u".reset_auth"_s);
        LogTail log;
        make().launch();
        settle();
        EXPECT_TRUE(log.contains(u"[Murmo] Startup: "_s + QString::fromLatin1(row.startup))) << qPrintable(log.text());
        if (*row.onboarding == 0) {
            EXPECT_TRUE(delegate->menuBar());
            EXPECT_TRUE(contains(u"welcome"_s));
            EXPECT_EQ(tokenRefreshes, 1);
        } else {
            EXPECT_FALSE(delegate->menuBar());
            EXPECT_TRUE(contains(QString::fromLatin1(row.onboarding)));
            EXPECT_TRUE(log.contains(row.refreshToken && !row.resetAuth
                                         ? u"[Murmo] Showing onboarding (already logged in)"_s
                                         : u"[Murmo] Not authenticated — showing login"_s));
        }
        EXPECT_FALSE(QFile::exists(DataFolder::filePath(u".reset_auth"_s)));
        TearDown();
        tokenRefreshes = 0;
    }
}

TEST_F(AppDelegateTest, BothResetMarkersApplyDeviceFirst)
{
    touch(u".reset_device"_s);
    touch(u".reset_auth"_s);
    markGuestMode();
    keychain[u"google_refresh_token"_s] = u"token"_s;
    keychain[u"backend_token"_s] = u"backend"_s;
    LogTail log;
    make().launch();
    EXPECT_EQ(removedKeys, (QStringList{u"backend_token"_s, u"auth_provider"_s, u"google_access_token"_s,
                                        u"google_refresh_token"_s, u"google_token_expiry"_s,
                                        u"google_user_email"_s, u"google_user_name"_s}));
    EXPECT_FALSE(QFile::exists(DataFolder::filePath(u".reset_device"_s)));
    EXPECT_FALSE(QFile::exists(DataFolder::filePath(u".reset_auth"_s)));
    EXPECT_FALSE(QFile::exists(guestMarkerPath()));
    const QString text = log.text();
    const auto device = text.indexOf(u"[Murmo] Reset device flag found — this computer will register as new."_s);
    const auto auth = text.indexOf(u"[Murmo] Reset auth flag found — cleared sign-in state."_s);
    EXPECT_GE(device, 0);
    EXPECT_GT(auth, device);
}

TEST_F(AppDelegateTest, SecondInstanceLeavesBeforeTouchingAnything)
{
    alone = false;
    touch(u".reset_device"_s);
    LogTail log;
    make().launch();
    EXPECT_TRUE(log.contains(u"[Murmo] Another instance is already running. Exiting."_s));
    EXPECT_EQ(events, Events{u"terminate"_s});
    EXPECT_TRUE(QFile::exists(DataFolder::filePath(u".reset_device"_s)));
    EXPECT_FALSE(log.contains(u"Startup:"_s));
}

TEST_F(AppDelegateTest, FinishedOnboardingRunsSetupWithoutWelcome)
{
    keychain[u"google_refresh_token"_s] = u"token"_s;
    make().launch();
    ASSERT_TRUE(onboardingWindow);
    LogTail log;
    onboardingWindow->onLogin(u"ada@example.com"_s, u"Ada Lovelace"_s);
    onboardingWindow->onFinish();
    settle();
    EXPECT_TRUE(log.contains(u"[Murmo] Logged in as ada@example.com"_s));
    EXPECT_TRUE(log.contains(u"[Murmo] Setup complete"_s));
    EXPECT_EQ(logins, QStringList{u"ada@example.com"_s});
    EXPECT_TRUE(delegate->menuBar());
    EXPECT_FALSE(delegate->onboarding());
    EXPECT_FALSE(contains(u"welcome"_s));
}

TEST_F(AppDelegateTest, SetupRunsItsStepsInOrderOnce)
{
    LogTail log;
    make().setup(true);
    settle();
    const Events expected = {
        u"menu"_s, u"recorder"_s, u"recorder.prepareEngine"_s, u"recorder.monitor"_s, u"overlay"_s,
        u"dictation"_s, u"hotkey ctrl_l"_s, u"hotkey.start"_s, u"regrant"_s, u"welcome"_s,
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(warmUps, 1);
    EXPECT_EQ(heartbeats, 0);
    EXPECT_EQ(profileSyncs, 0);
    ASSERT_TRUE(delegate->heartbeatTimer());
    EXPECT_EQ(delegate->heartbeatTimer()->interval(), 21600 * 1000);
    EXPECT_TRUE(delegate->heartbeatTimer()->isActive());
    const QString text = log.text();
    EXPECT_TRUE(text.contains(u"[Murmo] Accessibility granted. Hotkey listener active."_s));
    EXPECT_TRUE(text.contains(u"[Murmo] Ready.\n"_s));
    EXPECT_GT(text.indexOf(u"[Murmo] Hold [Left Control] to dictate"_s), text.indexOf(u"[Murmo] Ready."_s));

    // The microphone is asked 1 s later, off the main thread, and only logged.
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, 1000);
    scheduled[0].second();
    settle();
    EXPECT_TRUE(log.contains(u"[Murmo] Microphone access OK"_s));

    delegate->setup(true);
    EXPECT_EQ(count(u"menu"_s), 1);
}

TEST_F(AppDelegateTest, ProfileSyncOnlyWithAProfession)
{
    for (const auto &[profession, syncs] : {std::pair{QString(), 0}, std::pair{u"Doctor"_s, 1}}) {
        SCOPED_TRACE(profession.toStdString());
        Config::shared().setProfession(profession);
        profileSyncs = 0;
        make().setup(false);
        settle();
        EXPECT_EQ(profileSyncs, syncs);
        delegate.reset();
    }
}

TEST_F(AppDelegateTest, HotkeyCallbacksReachTheDictation)
{
    make().setup(false);
    auto *listener = delegate->hotkeyListener();
    events.clear();
    listener->onPress();
    listener->onCommandActivated();
    listener->onCommandRelease();
    listener->onRelease();
    listener->onChordDetected();
    delegate->overlay()->onCancel();
    EXPECT_EQ(events, (Events{u"dictation.press"_s, u"dictation.command"_s, u"dictation.release"_s,
                              u"dictation.release"_s, u"dictation.chord"_s, u"dictation.cancel"_s}));
}

TEST_F(AppDelegateTest, HotkeyChangeRekeysTheListenerInPlace)
{
    make().setup(false);
    auto *listener = delegate->hotkeyListener();
    events.clear();
    LogTail log;
    NotificationCenter::shared().post(Notifications::hotkeyChanged, u"fn"_s);
    NotificationCenter::shared().post(Notifications::hotkeyChanged, 42);
    NotificationCenter::shared().post(Notifications::hotkeyChanged);
    EXPECT_EQ(events, Events{u"hotkey.rekey fn"_s});
    EXPECT_EQ(delegate->hotkeyListener(), listener);
    EXPECT_EQ(log.count(u"[Murmo] Hotkey changed to: Fn (Globe)"_s), 1);
    EXPECT_EQ(Config::shared().hotkey(), u"ctrl_l"_s); // the handler never writes the setting

    events.clear();
    NotificationCenter::shared().post(Notifications::hotkeyPause);
    NotificationCenter::shared().post(Notifications::hotkeyResume);
    EXPECT_EQ(events, (Events{u"hotkey.stop"_s, u"hotkey.start"_s}));
}

TEST_F(AppDelegateTest, SignOutReopensOnboardingAndKeepsTheListener)
{
    make().setup(false);
    auto *listener = delegate->hotkeyListener();
    delegate->showHistory();
    events.clear();
    NotificationCenter::shared().post(Notifications::userDidSignOut);
    EXPECT_EQ(events, (Events{u"hotkey.stop"_s, u"home.close"_s, u"onboarding step=0 voiceOnly=0 skipLogin=0"_s}));
    EXPECT_FALSE(delegate->homeWindow());
    ASSERT_TRUE(onboardingWindow);

    LogTail log;
    onboardingWindow->onLogin(u"bo@example.com"_s, u"Bo"_s);
    events.clear();
    onboardingWindow->onFinish();
    settle();
    EXPECT_EQ(events, (Events{u"hotkey.start"_s, u"menu.rebuild"_s}));
    EXPECT_EQ(delegate->hotkeyListener(), listener);
    EXPECT_FALSE(delegate->onboarding());
    EXPECT_TRUE(log.contains(u"[Murmo] Re-logged in as bo@example.com"_s));
    EXPECT_EQ(logins, QStringList{u"bo@example.com"_s});
}

TEST_F(AppDelegateTest, SignInRequestsOpenOneWindow)
{
    make().setup(false);
    events.clear();
    int accountChanges = 0;
    QObject context;
    NotificationCenter::shared().addObserver(Notifications::accountChanged, &context,
                                             [&](const QVariant &) { ++accountChanges; });
    NotificationCenter::shared().post(Notifications::signInRequested);
    NotificationCenter::shared().post(Notifications::signInRequested);
    EXPECT_EQ(count(u"signIn.show"_s), 1);

    signInWindow->onFinish(false);
    settle();
    EXPECT_FALSE(delegate->signInWindow());
    EXPECT_EQ(accountChanges, 0);
    NotificationCenter::shared().post(Notifications::signInRequested);
    EXPECT_EQ(count(u"signIn.show"_s), 2);
    signInWindow->onFinish(true);
    settle();
    EXPECT_EQ(accountChanges, 1);
    EXPECT_EQ(count(u"menu.rebuild"_s), 1);
}

TEST_F(AppDelegateTest, AccessibilityPollLogsTheGrantOnce)
{
    trusted = false;
    LogTail log;
    make().setup(false);
    EXPECT_TRUE(log.contains(u"[Murmo] Accessibility not granted — requesting..."_s));
    EXPECT_TRUE(contains(u"accessibility.request"_s));
    const QTimer *poll = delegate->accessibilityPollTimer();
    ASSERT_TRUE(poll);
    EXPECT_TRUE(poll->isActive());
    EXPECT_EQ(poll->interval(), 3000);

    delegate->accessibilityPollTick();
    EXPECT_FALSE(log.contains(u"Accessibility granted"_s));
    trusted = true;
    delegate->accessibilityPollTick();
    delegate->accessibilityPollTick();
    EXPECT_EQ(log.count(u"[Murmo] Accessibility granted. Hotkey listener active."_s), 1);
    EXPECT_FALSE(poll->isActive());
}

TEST_F(AppDelegateTest, MicrophoneDenialIsOnlyLogged)
{
    microphone = false;
    LogTail log;
    make().setup(false);
    ASSERT_EQ(scheduled.size(), 1u);
    scheduled[0].second();
    settle();
    EXPECT_TRUE(log.contains(u"[Murmo] Microphone access denied"_s));
}

TEST_F(AppDelegateTest, SilenceToneOnlyWhileRecordingWithTheSettingOn)
{
    make().setup(false);
    struct Row { bool recording, setting, tone; };
    for (const Row row : {Row{false, true, false}, Row{true, false, false}, Row{true, true, true}}) {
        events.clear();
        fakeDictation->recording = row.recording;
        Config::shared().setSilenceNotification(row.setting);
        delegate->recorder()->onSilence();
        EXPECT_EQ(contains(u"silenceTone"_s), row.tone) << row.recording << row.setting;
    }
    Config::shared().setSilenceNotification(true);
}

TEST_F(AppDelegateTest, ReopenDependsOnTheStage)
{
    make();
    delegate->applicationShouldHandleReopen();
    EXPECT_TRUE(events.empty()); // before set-up and without onboarding

    delegate->launch(); // nobody signed in: onboarding
    events.clear();
    delegate->applicationShouldHandleReopen();
    EXPECT_EQ(events, (Events{u"onboarding.raise"_s, u"activate"_s}));

    onboardingWindow->onFinish();
    settle();
    events.clear();
    delegate->applicationShouldHandleReopen();
    delegate->applicationShouldHandleReopen();
    EXPECT_EQ(events, (Events{u"home"_s, u"home.show 0"_s, u"home.show 0"_s}));
}

TEST_F(AppDelegateTest, TerminationSavesTheMeetingAndRestoresTheClipboard)
{
    make().setup(false);
    events.clear();
    delegate->applicationWillTerminate();
    EXPECT_EQ(events, Events{u"clipboard.restore"_s});

    meeting = true;
    events.clear();
    delegate->applicationWillTerminate();
    EXPECT_EQ(events, (Events{u"meeting.save"_s, u"clipboard.restore"_s}));

    events.clear();
    delegate->willSleep();
    EXPECT_EQ(events, Events{u"meeting.stop"_s});
}

TEST_F(AppDelegateTest, QuitAsksTheApplicationToEnd)
{
    make().setup(false);
    events.clear();
    delegate->menuBar()->onQuit();
    EXPECT_EQ(events, Events{u"terminate"_s});
}

} // namespace
