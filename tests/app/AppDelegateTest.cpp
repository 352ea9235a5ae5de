// The application delegate with fake controllers and a fake keychain: launch's markers and
// decisions, set-up's order and handlers, re-opening and termination.
#include "AppDelegate.h"

#include "Config.h"
#include "DataFolder.h"
#include "GuestMode.h"
#include "LogTail.h"
#include "MeetingPromptGate.h"
#include "NotificationCenter.h"
#include "Notifications.h"
#include "ShellAdapters.h"
#include "Tasks.h"
#include "TerminationSignals.h"
#include "TestEnvironment.h"
#include "WelcomeBack.h"

#include "../meetings/MeetingFakes.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

using Events = std::vector<QString>;

// Like the fakes after it, this one writes into the fixture's single event list through a pointer
// it does not own. One shared list lets a test check the order of calls across different
// controllers by comparing it with an expected sequence.
struct FakeMenu final : ShellMenu {
    Events *events;
    bool tray = true;
    std::function<void(bool)> *later = nullptr; // set: the answer waits there
    FakeMenu(Events *e, bool trayHost) : events(e), tray(trayHost) { events->push_back(u"menu"_s); }
    LaunchKind launch = LaunchKind::ByHand; // as the last whenTrayKnown was asked
    // Without `later` the answer comes inside this very call, so the caller must cope with a
    // callback that runs before the function returns. With `later` the callback is parked in the
    // fixture and runs when the test calls it. The question itself leaves no event; the kind it
    // was asked with is kept in `launch`.
    void whenTrayKnown(LaunchKind kind, std::function<void(bool)> known) override
    {
        launch = kind;
        if (later)
            *later = std::move(known);
        else
            known(tray);
    }
    void rebuildMenu() override { events->push_back(u"menu.rebuild"_s); }
    void showIdle() override { events->push_back(u"menu.idle"_s); }
    void showMeetingIcon() override { events->push_back(u"menu.meeting"_s); }
};

// The constructor records "recorder", which makes the moment of creation part of the order a test
// can check. No engine is ever reported as present.
struct FakeRecorder final : ShellRecorder {
    Events *events;
    explicit FakeRecorder(Events *e) : events(e) { events->push_back(u"recorder"_s); }
    bool hasEngine() const override { return false; }
    void releaseMicrophone() override { events->push_back(u"recorder.release"_s); }
    void prepareEngine() override { events->push_back(u"recorder.prepareEngine"_s); }
    void startDeviceMonitoring() override { events->push_back(u"recorder.monitor"_s); }
};

struct FakeOverlay final : ShellOverlay {
    Events *events;
    explicit FakeOverlay(Events *e) : events(e) { events->push_back(u"overlay"_s); }
    void hide() override { events->push_back(u"overlay.hide"_s); }
    void showMeeting() override { events->push_back(u"overlay.meeting"_s); }
    // The number is formatted without a fixed precision, so 65.5 seconds is recorded as
    // "overlay.time 65.5".
    void updateMeetingTime(double elapsed) override { events->push_back(u"overlay.time %1"_s.arg(elapsed)); }
    void showSavingMeeting() override { events->push_back(u"overlay.saving"_s); }
};

// A new listener and a re-keyed one leave different traces: construction gives "hotkey ctrl_l", a
// changed key on the same object "hotkey.rekey fn". Tests rely on this to prove that the listener
// was kept.
struct FakeHotkey final : ShellHotkeyListener {
    Events *events;
    FakeHotkey(Events *e, const QString &key) : events(e) { events->push_back(u"hotkey "_s + key); }
    void start() override { events->push_back(u"hotkey.start"_s); }
    void stop() override { events->push_back(u"hotkey.stop"_s); }
    void rekey(const QString &key) override { events->push_back(u"hotkey.rekey "_s + key); }
};

// Construction is silent here and only `show` is recorded. The window's two callbacks are stored
// so that a test can play the user: `onLogin` for the sign-in, then `onFinish` for the end.
struct FakeOnboarding final : ShellOnboardingWindow {
    Events *events;
    LoginCallback onLogin;
    std::function<void()> onFinish;
    explicit FakeOnboarding(Events *e) : events(e) {}
    void show(int step, bool voiceOnly, bool skipLogin, LoginCallback login, std::function<void()> finish) override
    {
        // The flags go through `arg` as numbers, so the text reads 0 or 1 and not false or true;
        // expected strings have to be written that way.
        events->push_back(u"onboarding step=%1 voiceOnly=%2 skipLogin=%3"_s.arg(step).arg(voiceOnly).arg(skipLogin));
        onLogin = std::move(login);
        onFinish = std::move(finish);
    }
    void raise() override { events->push_back(u"onboarding.raise"_s); }
};

// The credentials callback is dropped and just the closing one kept. Its argument says whether the
// user signed in: true leads to an account change, false merely closes the window.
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

// Creation ("home") and showing ("home.show 3") are separate events. One "home" followed by two
// shows therefore means that the same window was used twice.
struct FakeHome final : ShellHomeWindow {
    Events *events;
    explicit FakeHome(Events *e) : events(e) { events->push_back(u"home"_s); }
    // " leave": shown without taking the keyboard (a window that opens by itself).
    void show(Tab tab, Activation activation) override
    {
        // The page is recorded as its enumerator's number. The suffix is part of the same string,
        // so "home.show 0" and "home.show 0 leave" count as two different events in an exact
        // comparison.
        events->push_back(u"home.show %1%2"_s.arg(int(tab)).arg(activation == Activation::LeaveFocus ? u" leave"_s : QString()));
    }
    void close() override { events->push_back(u"home.close"_s); }
};

struct FakeDictation final : ShellDictation {
    Events *events;
    // Set by the tests themselves. The hotkey calls below only record an event and do not turn it
    // on, so a test that needs a running dictation must set this first.
    bool recording = false;
    explicit FakeDictation(Events *e) : events(e) { events->push_back(u"dictation"_s); }
    void hotkeyPressed() override { events->push_back(u"dictation.press"_s); }
    void hotkeyReleased() override { events->push_back(u"dictation.release"_s); }
    void activateCommandMode() override { events->push_back(u"dictation.command"_s); }
    void chordDetected() override { events->push_back(u"dictation.chord"_s); }
    void overlayDidCancel() override { events->push_back(u"dictation.cancel"_s); }
    bool isRecording() const override { return recording; }
    bool isProcessing() const override { return false; }
    // Records the reason as a number; the tests pair 1 with quitting, 2 with signing out and 3
    // with sleep. The flag is cleared as a real end would do, so that the delegate no longer sees
    // a recording afterwards. The event is recorded even when nothing was being recorded.
    void endSession(SessionEnd why) override
    {
        events->push_back(u"dictation.end %1"_s.arg(int(why)));
        recording = false;
    }
};

// The meeting controller's state as the delegate sees it; starting takes the pending call.
struct FakeMeeting final : ShellMeeting {
    Events *events;
    bool active = false;
    double elapsed = 0;
    // Not empty at the start, so that a test can tell a subject that was cleared from one that was
    // never touched.
    QString subjectText = u"old subject"_s;
    // `pending` is the call armed for the next meeting, `attached` the one the running meeting
    // took over at its start. `wanted` has no setter in the interface and is written directly by
    // the test.
    std::optional<CallApp> pending, attached, wanted;
    explicit FakeMeeting(Events *e) : events(e) {}
    bool isActive() const override { return active; }
    // A missing recorder gets its own event text, which makes exact comparisons fail if the
    // delegate forgets to lend it. The exchange moves the pending call into the meeting and
    // empties it in one step: with zoom pending, `attached` becomes zoom and the next start finds
    // nothing, so `attached` is then empty.
    void start(ShellRecorder *recorder) override
    {
        events->push_back(recorder ? u"meeting.start"_s : u"meeting.start without recorder"_s);
        active = true;
        attached = std::exchange(pending, std::nullopt);
    }
    // Leaves `attached` as it is, so the meeting's call can still be asked for after the stop. The
    // next start overwrites it.
    void stop() override
    {
        events->push_back(u"meeting.stop"_s);
        active = false;
    }
    void handleCallAppDetected(CallApp app) override { events->push_back(u"meeting.call "_s + CallApps::rawValue(app)); }
    double elapsedTime() const override { return elapsed; }
    void setPendingCallApp(std::optional<CallApp> app) override { pending = app; }
    QString subject() const override { return subjectText; }
    void setSubject(const QString &subject) override { subjectText = subject; }
    void clearSegments() override { events->push_back(u"meeting.clearSegments"_s); }
    std::optional<CallApp> attachedApp() const override { return attached; }
    std::optional<CallApp> wantedApp() const override { return wanted; }
    bool wantsCalls() const override { return active; }
    // The bound is part of the event, which is how the tests tell the wait at the program's end
    // (5000 ms) from the one before a sleep (3000 ms).
    void settleBeforeExit(int waitMs) override { events->push_back(u"meeting.settle %1"_s.arg(waitMs)); }
};

// The detector's gate is the real one, on a clock the test moves.
struct FakeDetector final : ShellCallDetector {
    Events *events;
    MeetingPromptGate gate;
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    std::function<bool()> meetingWantsCalls;
    explicit FakeDetector(Events *e) : events(e) {}
    // Keeps the probe the delegate hands in, so a test can ask it the same question the real
    // detector would.
    void setMeetingWantsCalls(std::function<bool()> wants) override { meetingWantsCalls = std::move(wants); }
    void refresh() override { events->push_back(u"detector.refresh"_s); }
    // Asks the gate at the test's own time. An allowed prompt starts a new quiet period, so
    // calling this has an effect and is not a mere query.
    bool allowPrompt() override { return gate.allowPrompt(now); }
};

struct FakeCalendar final : ShellCalendarWatcher {
    Events *events;
    std::function<bool()> meetingActive;
    explicit FakeCalendar(Events *e) : events(e) {}
    void setMeetingActiveProbe(std::function<bool()> probe) override { meetingActive = std::move(probe); }
    void start() override { events->push_back(u"calendar.start"_s); }
};

// Each new card overwrites `action`, and hiding leaves it in place. A test that presses the button
// thus presses the one of the card shown last, whether that was "Record" or "Open".
struct FakeCallPrompt final : ShellCallPrompt {
    Events *events;
    std::function<void()> action; // the last card's button
    explicit FakeCallPrompt(Events *e) : events(e) {}
    void showCallStarted(CallApp app, std::function<void()> onRecord) override
    {
        events->push_back(u"prompt.started "_s + CallApps::rawValue(app));
        action = std::move(onRecord);
    }
    void showCallEnded(CallApp app, std::function<void()> onOpen) override
    {
        events->push_back(u"prompt.ended "_s + CallApps::rawValue(app));
        action = std::move(onOpen);
    }
    void hide() override { events->push_back(u"prompt.hide"_s); }
};

// Holds the delegate, the fakes' event list and the switches that the fake environment reads. A
// test sets the switches, calls `make()`, then `launch()` or `setup()`, and compares `events`.
// Tests that loop over several cases call `SetUp` and `TearDown` themselves between the cases, on
// the same fixture object, so members not reset there carry over from one case to the next.
class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The markers and settings of an earlier test or row must be gone first.
        // `Config::shared()` lives as long as the process and keeps its values in memory, which is
        // why removing the folder is not enough and the settings that matter here are set by hand.
        // The second removal takes away whatever those setters may have written, so each test
        // starts without a settings file.
        QDir(DataFolder::configDir()).removeRecursively();
        Config::shared().setProfession(QString());
        Config::shared().setHotkey(u"ctrl_l"_s);
        Config::shared().setCallDetection(true);
        Config::shared().setShowOverlay(true);
        QDir(DataFolder::configDir()).removeRecursively();
    }

    void TearDown() override
    {
        // The delegate goes first, while the event list and the other members its callbacks
        // capture still exist. Work it left in the background or in the event queue is then
        // drained, so that it cannot run into the next test.
        delegate.reset();
        settle();
    }

    // Background tasks come first because their results may be posted to the main thread; the
    // event loop then delivers them. Several rounds are run since handling one event can post
    // another. Delayed work handed to `schedule` is not run by this.
    static void settle()
    {
        Tasks::waitForAll();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // The markers count by being there; the content is a filler.
    static void touch(const QString &name) { TestEnvironment::writeFile(DataFolder::filePath(name), "1"); }

    // Builds a delegate whose contact with the system goes through the lambdas below, and starts
    // nothing: the caller chooses `launch()` or `setup()`. The lambdas capture the fixture and
    // read its switches when they are called. A delegate still held is destroyed after the new one
    // has been constructed, at the assignment.
    AppDelegate &make()
    {
        AppDelegate::Environment env;
        env.claimSingleInstance = [this] { return alone; };
        // Only recorded. The application does not end in a test, so the termination step that
        // would follow must be called by hand.
        env.terminate = [this] { events.push_back(u"terminate"_s); };
        env.registerLaunchAtLogin = [this] { events.push_back(u"launchAtLogin"_s); };
        // A key that is not stored gives no value at all, which differs from a stored empty
        // string.
        env.keychainLoad = [this](const QString &key) -> std::optional<QString> {
            auto found = keychain.find(key);
            return found == keychain.end() ? std::nullopt : std::optional<QString>(found->second);
        };
        // Notes the key before erasing and whether or not it was stored, so a test sees each
        // removal that was asked for, including those that had nothing to remove.
        env.keychainRemove = [this](const QString &key) {
            removedKeys.push_back(key);
            keychain.erase(key);
        };
        env.refreshGoogleToken = [this] { ++tokenRefreshes; };
        env.sendLogin = [this](const QString &email, const QString &) { logins.push_back(email); };
        env.launchKind = launchKind;
        // The plain pointer is taken before ownership passes to the caller; the same pattern
        // serves the other fakes a test must reach. It is valid for as long as the delegate keeps
        // the object. `later` has to be set here, before the delegate can ask about the tray.
        env.makeMenu = [this] {
            auto menu = std::make_unique<FakeMenu>(&events, trayHost);
            menu->later = trayLate ? &trayKnown : nullptr;
            fakeMenu = menu.get();
            return menu;
        };
        env.launchAtLoginLeftToRunningCopy = [this] { events.push_back(u"launchAtLogin.leftToRunningCopy"_s); };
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
        // The controllers passed in are ignored, but the probe is kept: it is the way the
        // dictation learns that a meeting runs, and the tests call it to check that.
        env.makeDictation = [this](ShellRecorder *, ShellOverlay *, ShellMenu *, std::function<bool()> meetingActive) {
            auto dictation = std::make_unique<FakeDictation>(&events);
            fakeDictation = dictation.get();
            dictationSeesMeeting = std::move(meetingActive);
            return dictation;
        };
        // The return type is spelled out because the two branches return different pointer types,
        // which a lambda cannot deduce by itself.
        env.makeMeeting = [this]() -> std::unique_ptr<ShellMeeting> {
            if (makeRealMeeting)
                return makeRealMeeting();
            auto meeting = std::make_unique<FakeMeeting>(&events);
            fakeMeeting = meeting.get();
            return meeting;
        };
        env.makeCallDetector = [this] {
            auto detector = std::make_unique<FakeDetector>(&events);
            fakeDetector = detector.get();
            return detector;
        };
        env.makeCalendarWatcher = [this] {
            auto watcher = std::make_unique<FakeCalendar>(&events);
            fakeCalendar = watcher.get();
            return watcher;
        };
        env.makeCallPrompt = [this] {
            auto prompt = std::make_unique<FakeCallPrompt>(&events);
            fakePrompt = prompt.get();
            return prompt;
        };
        env.showRegrantIfNeeded = [this] { events.push_back(u"regrant"_s); };
        env.accessibilityTrusted = [this] { return trusted; };
        env.requestAccessibility = [this] { events.push_back(u"accessibility.request"_s); };
        env.microphone = [this] { return microphone; };
        env.warmUp = [this] { ++warmUps; };
        env.heartbeat = [this] { ++heartbeats; };
        env.syncProfile = [this] { ++profileSyncs; };
        // Delayed work is collected with its delay and not run. A test checks the delay and then
        // calls the work itself, without waiting in real time.
        env.schedule = [this](int delayMs, std::function<void()> work) {
            scheduled.push_back({delayMs, std::move(work)});
        };
        env.playSilenceTone = [this] { events.push_back(u"silenceTone"_s); };
        env.showWelcomeBack = [this] { events.push_back(u"welcome"_s); };
        env.restorePreviousClipboard = [this] { events.push_back(u"clipboard.restore"_s); };
        env.foldStatistics = [this] { events.push_back(u"stats.fold"_s); };
        env.holdSleepLock = [this] { events.push_back(u"sleeplock.hold"_s); };
        env.releaseSleepLock = [this] { events.push_back(u"sleeplock.release"_s); };
        env.activateApplication = [this] { events.push_back(u"activate"_s); };
        delegate = std::make_unique<AppDelegate>(std::move(env));
        return *delegate;
    }

    // Compares whole strings: "home" does not match "home.show 0", and a misspelt name simply
    // counts as absent.
    bool contains(const QString &event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
    int count(const QString &event) const { return int(std::count(events.begin(), events.end(), event)); }

    // False makes the single-instance claim fail, as if another copy were running.
    bool alone = true;
    bool trayHost = true;
    bool trayLate = false;                // the menu answers through trayKnown
    LaunchKind launchKind = LaunchKind::ByHand;
    // This and the other plain pointers to fakes are borrowed from the delegate. They are not
    // reset when the object behind them goes, so a test that wants proof of a new window must set
    // the pointer to null first.
    FakeMenu *fakeMenu = nullptr;
    std::function<void(bool)> trayKnown;
    bool trusted = true;
    MicrophonePresence microphone = MicrophonePresence::Present;
    // Must be set before the delegate asks for its meeting. `fakeMeeting` then stays null, so the
    // tests' shortcuts through it are not available.
    std::function<std::unique_ptr<ShellMeeting>()> makeRealMeeting; // set: instead of the fake
    std::function<bool()> dictationSeesMeeting;
    FakeMeeting *fakeMeeting = nullptr;
    FakeDetector *fakeDetector = nullptr;
    FakeCalendar *fakeCalendar = nullptr;
    FakeCallPrompt *fakePrompt = nullptr;
    std::map<QString, QString> keychain;
    QStringList removedKeys;
    QStringList logins;
    int tokenRefreshes = 0, warmUps = 0, heartbeats = 0, profileSyncs = 0;
    // Pairs of delay in milliseconds and the work itself, in the order they were handed in.
    std::vector<std::pair<int, std::function<void()>>> scheduled;
    Events events;
    FakeOnboarding *onboardingWindow = nullptr;
    FakeSignIn *signInWindow = nullptr;
    FakeDictation *fakeDictation = nullptr;
    // Declared last and so destroyed first: the fakes it owns write to `events`, and the
    // environment's lambdas use the members above.
    std::unique_ptr<AppDelegate> delegate;
};

// The launch decisions, one row per installation state.
TEST_F(AppDelegateTest, LaunchDecidesBetweenSetupAndOnboarding)
{
    struct Row {
        const char *name;
        // The first two are marker files that the launch consumes, the next two markers that it
        // reads, and `refreshToken` is a keychain entry.
        bool resetDevice, resetAuth, guest, onboarded, refreshToken;
        // The text expected after "Startup: " in the log.
        const char *startup;
        const char *onboarding; // empty: set-up ran with the welcome card
    };
    // A login is needed when there is neither a guest marker nor a refresh token. The last row
    // shows why the reset comes before the decision: it starts with both, the reset removes them,
    // and the result is needsLogin=true and guest=false. The `.onboarded` marker survives, hence
    // needsOnboarding=false, yet the window still opens, at its login (skipLogin=0).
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
        // `SetUp` resets files and settings but not the fixture's members, so what the previous
        // row left in them is cleared here.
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
        // Opened before the launch, since the startup line is written during it.
        LogTail log;
        make().launch();
        settle();
        EXPECT_TRUE(log.contains(u"[Murmo] Startup: "_s + QString::fromLatin1(row.startup))) << qPrintable(log.text());
        // An empty string stands for the rows that go straight to set-up; a menu and the welcome
        // card are the proof.
        if (*row.onboarding == 0) {
            EXPECT_TRUE(delegate->menuBar());
            EXPECT_TRUE(contains(u"welcome"_s));
            // Counted once even though the guest's row stores no token: the delegate asks for the
            // refresh without looking whether there is something to refresh.
            EXPECT_EQ(tokenRefreshes, 1);
        } else {
            EXPECT_FALSE(delegate->menuBar());
            EXPECT_TRUE(contains(QString::fromLatin1(row.onboarding)));
            // A stored token counts as a login only if no reset removed it first. In the last row
            // the token was there and is gone by the time the message is chosen.
            EXPECT_TRUE(log.contains(row.refreshToken && !row.resetAuth
                                         ? u"[Murmo] Showing onboarding (already logged in)"_s
                                         : u"[Murmo] Not authenticated — showing login"_s));
        }
        // The marker is used up by the launch. If it stayed, each later start would sign the user
        // out again.
        EXPECT_FALSE(QFile::exists(DataFolder::filePath(u".reset_auth"_s)));
        TearDown();
        // Not covered by `TearDown`, and the next row expects to count from zero.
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
    // Just two of these keys were stored. The full list shows that removal is asked for without
    // checking first, and comparing lists also catches a changed order or a key removed twice.
    EXPECT_EQ(removedKeys, (QStringList{u"backend_token"_s, u"auth_provider"_s, u"google_access_token"_s,
                                        u"google_refresh_token"_s, u"google_token_expiry"_s,
                                        u"google_user_email"_s, u"google_user_name"_s}));
    EXPECT_FALSE(QFile::exists(DataFolder::filePath(u".reset_device"_s)));
    EXPECT_FALSE(QFile::exists(DataFolder::filePath(u".reset_auth"_s)));
    EXPECT_FALSE(QFile::exists(guestMarkerPath()));
    const QString text = log.text();
    const auto device = text.indexOf(u"[Murmo] Reset device flag found — this computer will register as new."_s);
    const auto auth = text.indexOf(u"[Murmo] Reset auth flag found — cleared sign-in state."_s);
    // `indexOf` gives -1 for a missing text. Without this check a missing device line would pass
    // the next comparison, since any position is greater than -1.
    EXPECT_GE(device, 0);
    EXPECT_GT(auth, device);
}

TEST_F(AppDelegateTest, SecondInstanceLeavesBeforeTouchingAnything)
{
    alone = false;
    // Bait: a launch that went on would consume this marker, so finding it afterwards proves that
    // the second copy stopped before that step.
    touch(u".reset_device"_s);
    LogTail log;
    make().launch();
    EXPECT_TRUE(log.contains(u"[Murmo] Another instance is already running. Exiting."_s));
    // The login entry is the running copy's business; this one only says so.
    EXPECT_EQ(events, (Events{u"launchAtLogin.leftToRunningCopy"_s, u"terminate"_s}));
    EXPECT_TRUE(QFile::exists(DataFolder::filePath(u".reset_device"_s)));
    // The startup line belongs to the launch decision, which this copy must not reach.
    EXPECT_FALSE(log.contains(u"Startup:"_s));
    // Its end leaves the user's files, the clipboard included, to the copy that runs.
    events.clear();
    delegate->applicationWillTerminate();
    EXPECT_TRUE(events.empty());
}

// Without a tray the main window stands in for the tray menu and for the welcome-back card,
// which would stay on top of it. The program's icon is set either way.
TEST_F(AppDelegateTest, WithoutATrayTheMainWindowOpensInsteadOfTheCard)
{
    for (bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "a tray" : "no tray");
        SetUp();
        // Guest and onboarded together is the state in which a launch goes directly to set-up,
        // without a window in between.
        markGuestMode();
        touch(u".onboarded"_s);
        events.clear();
        trayHost = tray;
        make().launch();
        settle();
        // Comparing with `tray` checks both directions in one line: the card appears with a tray
        // and is absent without one.
        EXPECT_EQ(contains(u"welcome"_s), tray);
        // It opens by itself: with no other window at work it may take the keyboard.
        EXPECT_EQ(contains(u"home.show 0"_s), !tray);
        EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
        // An icon can be non-null and still yield no picture, so one is actually drawn at a real
        // size.
        EXPECT_FALSE(QGuiApplication::windowIcon().pixmap(48, 48).isNull());
        TearDown();
    }
}

// At login the panel may come after the program: nothing stands in for the tray until the menu
// knows whether one shows.
TEST_F(AppDelegateTest, TheTrayIsDecidedWhenTheMenuKnowsIt)
{
    for (bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "a tray came" : "no tray came");
        SetUp();
        markGuestMode();
        touch(u".onboarded"_s);
        events.clear();
        // Has to be set before the launch, because the menu reads it when it is created.
        trayLate = true;
        launchKind = LaunchKind::AtLogin;
        const LogTail log;
        make().launch();
        settle();
        ASSERT_TRUE(trayKnown);
        // Set-up finishes without the tray's answer; otherwise a slow panel at login would hold up
        // dictation as well.
        EXPECT_TRUE(log.contains(u"[Murmo] Ready."_s));
        EXPECT_FALSE(contains(u"welcome"_s));
        EXPECT_FALSE(contains(u"home.show 0"_s));
        EXPECT_EQ(fakeMenu->launch, LaunchKind::AtLogin) << "the menu waits for a panel at login only";
        // The user dictates meanwhile: the window that opens by itself leaves the keyboard.
        fakeDictation->recording = true;
        // Stands for the menu finding its answer. Its effects are checked after the event loop has
        // run, and the recording flag set above is what adds " leave" to the window's event.
        trayKnown(tray);
        settle();
        EXPECT_EQ(contains(u"welcome"_s), tray);
        EXPECT_EQ(contains(u"home.show 0 leave"_s), !tray);
        EXPECT_EQ(log.contains(u"[Murmo] No system tray on this desktop"_s), !tray);
        // This callback came from the delegate that is about to be destroyed. Dropping it also
        // makes the next round's assertion meaningful, as an old one would satisfy it.
        trayKnown = nullptr;
        trayLate = false;
        launchKind = LaunchKind::ByHand;
        TearDown();
    }
}

TEST_F(AppDelegateTest, FinishedOnboardingRunsSetupWithoutWelcome)
{
    // A token without the `.onboarded` marker: signed in, but onboarding is still due.
    keychain[u"google_refresh_token"_s] = u"token"_s;
    make().launch();
    ASSERT_TRUE(onboardingWindow);
    // Opened after the launch, so that the messages found below come from the end of onboarding
    // and not from the start.
    LogTail log;
    // The order the window follows: the login is reported first, then the end. The delegate sends
    // the login on and runs set-up once the window is finished.
    onboardingWindow->onLogin(u"ada@example.com"_s, u"Ada Lovelace"_s);
    onboardingWindow->onFinish();
    settle();
    EXPECT_TRUE(log.contains(u"[Murmo] Logged in as ada@example.com"_s));
    EXPECT_TRUE(log.contains(u"[Murmo] Setup complete"_s));
    EXPECT_EQ(logins, QStringList{u"ada@example.com"_s});
    EXPECT_TRUE(delegate->menuBar());
    EXPECT_FALSE(delegate->onboarding());
    // The card greets a returning user; set-up reached through onboarding is run without it.
    EXPECT_FALSE(contains(u"welcome"_s));
}

// A fresh installation left at step 4 (the language saved, a Google sign-in behind it) is not
// an onboarded one: the next launch shows onboarding again.
TEST_F(AppDelegateTest, AFreshInstallationQuitHalfwayShowsOnboardingAgain)
{
    make().launch();
    ASSERT_TRUE(onboardingWindow);
    Config::shared().setLanguage(u"de"_s);
    // The save runs in the background, and the flush waits for it, so the settings file is on disk
    // before the first run is ended.
    Config::shared().saveInBackground();
    Config::shared().flush();
    // Everything that could pass for a completed installation is put in place: settings, a token
    // and the `.onboarded` marker. The marker satisfies the launch in the guest's case above, but
    // not after a first run that was left unfinished.
    keychain[u"google_refresh_token"_s] = u"token"_s;
    touch(u".onboarded"_s);
    // Ends the first run without `onFinish`, as quitting would. `SetUp` must not be called between
    // the two launches, because it would delete the very files this test is about.
    TearDown();

    events.clear();
    // Still points to the first run's window. Cleared, it proves below that the second launch made
    // its own.
    onboardingWindow = nullptr;
    LogTail log;
    make().launch();
    settle();
    EXPECT_TRUE(log.contains(u"needsOnboarding=true"_s)) << qPrintable(log.text());
    EXPECT_TRUE(onboardingWindow);
    EXPECT_FALSE(delegate->menuBar());
}

TEST_F(AppDelegateTest, SetupRunsItsStepsInOrderOnce)
{
    LogTail log;
    make().setup(true);
    settle();
    // The full list is compared, so an additional, missing or moved step fails the test. The
    // recorder exists before the dictation that borrows it, the listener is started after the
    // dictation it reports to, and the welcome card comes at the end.
    const Events expected = {
        u"menu"_s, u"recorder"_s, u"recorder.prepareEngine"_s, u"recorder.monitor"_s, u"overlay"_s,
        u"dictation"_s, u"hotkey ctrl_l"_s, u"hotkey.start"_s, u"regrant"_s, u"calendar.start"_s,
        u"detector.refresh"_s, u"welcome"_s,
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(warmUps, 1);
    // The timer has been started but has not fired yet: no beat belongs to set-up itself.
    EXPECT_EQ(heartbeats, 0);
    EXPECT_EQ(profileSyncs, 0);
    ASSERT_TRUE(delegate->heartbeatTimer());
    // Milliseconds: 21600 seconds is six hours.
    EXPECT_EQ(delegate->heartbeatTimer()->interval(), 21600 * 1000);
    EXPECT_TRUE(delegate->heartbeatTimer()->isActive());
    const QString text = log.text();
    EXPECT_TRUE(text.contains(u"[Murmo] Accessibility granted. Hotkey listener active."_s));
    EXPECT_TRUE(text.contains(u"[Murmo] Ready.\n"_s));
    // The hint about the key comes after "Ready.", so that the last thing the log tells a user is
    // how to begin.
    EXPECT_GT(text.indexOf(u"[Murmo] Hold [Left Control] to dictate"_s), text.indexOf(u"[Murmo] Ready."_s));

    // The microphone is asked 1 s later, off the main thread, and only logged.
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, 1000);
    scheduled[0].second();
    settle();
    EXPECT_TRUE(log.contains(u"[Murmo] Microphone access OK"_s));

    // A second call must change nothing, or there would be two menus and two listeners. The count
    // stays at one although the event list was not cleared.
    delegate->setup(true);
    EXPECT_EQ(count(u"menu"_s), 1);
}

TEST_F(AppDelegateTest, ProfileSyncOnlyWithAProfession)
{
    // An empty profession means that there is no profile to sync; a set one leads to one sync
    // during set-up.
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

// Calls the callbacks that set-up hung on the listener and the overlay, in place of real key
// presses, and reads the result from the dictation's events.
TEST_F(AppDelegateTest, HotkeyCallbacksReachTheDictation)
{
    make().setup(false);
    auto *listener = delegate->hotkeyListener();
    events.clear();
    listener->onPress();
    listener->onCommandActivated();
    // Ending command mode and ending a plain dictation arrive at the same method, which is why
    // "dictation.release" is expected twice.
    listener->onCommandRelease();
    listener->onRelease();
    listener->onChordDetected();
    delegate->overlay()->onCancel();
    EXPECT_EQ(events, (Events{u"dictation.press"_s, u"dictation.command"_s, u"dictation.release"_s,
                              u"dictation.release"_s, u"dictation.chord"_s, u"dictation.cancel"_s}));
}

TEST_F(AppDelegateTest, HotkeySettingRekeysTheListenerInPlaceAndIsAnnounced)
{
    make().setup(false);
    auto *listener = delegate->hotkeyListener();
    events.clear();
    LogTail log;
    QVariantList announced;
    QObject context;
    // The test's own observer, next to the delegate's, shows that the change is announced to
    // others as well.
    NotificationCenter::shared().addObserver(Notifications::hotkeyChanged, &context,
                                             [&](const QVariant &key) { announced << key; });

    // A notice alone moves nothing: the listener follows the setting.
    NotificationCenter::shared().post(Notifications::hotkeyChanged, u"shift_l"_s);
    EXPECT_TRUE(events.empty());
    // The observer heard the notice posted by hand above; without clearing, the list would hold
    // two entries when the setting's own announcement is checked.
    announced.clear();

    Config::shared().setHotkey(u"fn"_s);
    Config::shared().setHotkey(u"fn"_s);   // the same value again: no change, nothing runs
    EXPECT_EQ(events, Events{u"hotkey.rekey fn"_s});
    // The address is unchanged: the key was exchanged inside the running listener, with no new one
    // built and none restarted.
    EXPECT_EQ(delegate->hotkeyListener(), listener);
    EXPECT_EQ(log.count(u"[Murmo] Hotkey changed to: Fn (works as Left Control)"_s), 1);
    EXPECT_EQ(announced, QVariantList{u"fn"_s});

    // A change made off the main thread reaches the listener on it.
    events.clear();
    // The thread is joined first, so the setting has changed by the next line, yet the listener
    // has not been told. The event appears once the main thread's loop runs, which shows that the
    // change is handed over and not applied on the writing thread.
    std::thread([] { Config::shared().setHotkey(u"ctrl_l"_s); }).join();
    EXPECT_TRUE(events.empty());
    settle();
    EXPECT_EQ(events, Events{u"hotkey.rekey ctrl_l"_s});

    events.clear();
    // Pause and resume stop and start the same listener and leave its key alone.
    NotificationCenter::shared().post(Notifications::hotkeyPause);
    NotificationCenter::shared().post(Notifications::hotkeyResume);
    EXPECT_EQ(events, (Events{u"hotkey.stop"_s, u"hotkey.start"_s}));
}

TEST_F(AppDelegateTest, SignOutReopensOnboardingAndKeepsTheListener)
{
    make().setup(false);
    auto *listener = delegate->hotkeyListener();
    // Opens the main window so that its closing at the sign-out can be seen.
    delegate->showHistory();
    events.clear();
    NotificationCenter::shared().post(Notifications::userDidSignOut);
    // The recording ends and the microphone is released before the windows change. The dictation
    // is told even though none was running, and the listener is stopped but kept, so the keys do
    // nothing while onboarding is open.
    EXPECT_EQ(events, (Events{u"dictation.end 2"_s, u"recorder.release"_s, u"hotkey.stop"_s, u"home.close"_s,
                              u"onboarding step=0 voiceOnly=0 skipLogin=0"_s}));
    EXPECT_FALSE(delegate->homeWindow());
    ASSERT_TRUE(onboardingWindow);

    LogTail log;
    onboardingWindow->onLogin(u"bo@example.com"_s, u"Bo"_s);
    events.clear();
    onboardingWindow->onFinish();
    settle();
    // Signing in again is not a second set-up: the listener is started, the menu is rebuilt, and
    // no controller is created.
    EXPECT_EQ(events, (Events{u"hotkey.start"_s, u"menu.rebuild"_s})) << "with a tray";
    EXPECT_EQ(delegate->hotkeyListener(), listener);
    EXPECT_FALSE(delegate->onboarding());
    EXPECT_TRUE(log.contains(u"[Murmo] Re-logged in as bo@example.com"_s));
    EXPECT_EQ(logins, QStringList{u"bo@example.com"_s});
}

// The main window's "Set up voice profile" opens an onboarding window of the first run's kind
// at the microphone step, one at a time; the latest opener hears of its end, once.
TEST_F(AppDelegateTest, VoiceProfileRunFromTheMainWindowIsOneOnboardingWindow)
{
    make().setup(false);
    delegate->showHistory();
    ShellHomeWindow *home = delegate->homeWindow();
    ASSERT_TRUE(home && home->onOpenVoiceProfileSetup);
    // Cleared after the main window was opened, so that the list below holds the onboarding's
    // events alone.
    events.clear();
    int first = 0, second = 0, third = 0;
    home->onOpenVoiceProfileSetup([&] { ++first; });
    ASSERT_TRUE(onboardingWindow);
    FakeOnboarding *run = onboardingWindow;
    // The second request while the window is open raises it and replaces the callback to be told
    // at the end. That is why `first` stays 0 and `second` becomes 1 further down.
    home->onOpenVoiceProfileSetup([&] { ++second; });
    EXPECT_EQ(events, (Events{u"onboarding step=5 voiceOnly=1 skipLogin=1"_s, u"onboarding.raise"_s}));
    EXPECT_EQ(onboardingWindow, run);
    EXPECT_FALSE(delegate->onboarding()) << "not the first run's window";

    run->onFinish();
    settle();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(delegate->voiceProfileRun());

    // With the earlier run over, the same request opens a window again and does not merely raise
    // one; the event is "onboarding step=5 ..." once more.
    events.clear();
    home->onOpenVoiceProfileSetup([&] { ++third; });
    EXPECT_EQ(events, Events{u"onboarding step=5 voiceOnly=1 skipLogin=1"_s});
    ASSERT_TRUE(onboardingWindow);
    onboardingWindow->onFinish();
    settle();
    EXPECT_EQ(third, 1);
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
    // The second request finds the window open and must not open another.
    NotificationCenter::shared().post(Notifications::signInRequested);
    EXPECT_EQ(count(u"signIn.show"_s), 1);

    // Closed without a sign-in: the window is let go, nobody is told of an account change, and a
    // later request can open it again.
    signInWindow->onFinish(false);
    settle();
    EXPECT_FALSE(delegate->signInWindow());
    EXPECT_EQ(accountChanges, 0);
    NotificationCenter::shared().post(Notifications::signInRequested);
    EXPECT_EQ(count(u"signIn.show"_s), 2);
    signInWindow->onFinish(true);
    settle();
    // Counted over both windows, so exactly one of them, the one that ended with a sign-in,
    // announced a change and rebuilt the menu.
    EXPECT_EQ(accountChanges, 1);
    EXPECT_EQ(count(u"menu.rebuild"_s), 1);
}

TEST_F(AppDelegateTest, AccessibilityPollLogsTheGrantOnce)
{
    // Must be set before set-up, which asks for the permission and starts the poll when it is
    // missing.
    trusted = false;
    LogTail log;
    make().setup(false);
    EXPECT_TRUE(log.contains(u"[Murmo] Accessibility not granted — requesting..."_s));
    EXPECT_TRUE(contains(u"accessibility.request"_s));
    const QTimer *poll = delegate->accessibilityPollTimer();
    ASSERT_TRUE(poll);
    EXPECT_TRUE(poll->isActive());
    EXPECT_EQ(poll->interval(), 3000);

    // Ticks are called directly, so the test does not wait for the 3000 ms interval. The first one
    // still finds the permission missing and must stay quiet.
    delegate->accessibilityPollTick();
    EXPECT_FALSE(log.contains(u"Accessibility granted"_s));
    trusted = true;
    delegate->accessibilityPollTick();
    // Runs as a tick that was already due when the permission came: it must not log the grant a
    // second time.
    delegate->accessibilityPollTick();
    EXPECT_EQ(log.count(u"[Murmo] Accessibility granted. Hotkey listener active."_s), 1);
    // The same timer object is asked again, so the grant stops the poll but leaves the timer in
    // place.
    EXPECT_FALSE(poll->isActive());
}

// Only logged; "no microphone" only on the sound server's own word: a server that did not
// answer (starting, or stalled) is told as such.
TEST_F(AppDelegateTest, MicrophoneDenialIsOnlyLogged)
{
    const struct {
        MicrophonePresence presence;
        const char *line;
    } rows[] = {
        {MicrophonePresence::Present, "[Murmo] Microphone access OK"},
        {MicrophonePresence::Absent, "[Murmo] No microphone detected"},
        {MicrophonePresence::ServerSilent, "[Murmo] Waiting for the sound server"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.line);
        SetUp();
        microphone = row.presence;
        // Each set-up hands in one delayed check. Without clearing, the next row would find two
        // and run the wrong one.
        scheduled.clear();
        LogTail log;
        make().setup(false);
        ASSERT_EQ(scheduled.size(), 1u);
        scheduled[0].second();
        settle();
        EXPECT_TRUE(log.contains(QString::fromUtf8(row.line)));
        // Checked in both directions: the line must also be missing in the other two rows, above
        // all when the server was silent and nothing is known about the microphone.
        EXPECT_EQ(log.contains(u"No microphone detected"_s), row.presence == MicrophonePresence::Absent);
        TearDown();
    }
}

TEST_F(AppDelegateTest, SilenceToneOnlyWhileRecordingWithTheSettingOn)
{
    make().setup(false);
    // The tone needs both conditions. The first two rows leave out one each, the third has both.
    struct Row { bool recording, setting, tone; };
    for (const Row row : {Row{false, true, false}, Row{true, false, false}, Row{true, true, true}}) {
        events.clear();
        fakeDictation->recording = row.recording;
        Config::shared().setSilenceNotification(row.setting);
        delegate->recorder()->onSilence();
        EXPECT_EQ(contains(u"silenceTone"_s), row.tone) << row.recording << row.setting;
    }
    // `SetUp` does not reset this setting, and the shared settings outlive the test.
    Config::shared().setSilenceNotification(true);
}

// Walks one delegate through its stages: before anything was started, during onboarding, and after
// set-up. Re-opening does something different in each.
TEST_F(AppDelegateTest, ReopenDependsOnTheStage)
{
    make();
    delegate->applicationShouldHandleReopen();
    EXPECT_TRUE(events.empty()); // before set-up and without onboarding

    delegate->launch(); // nobody signed in: onboarding
    events.clear();
    delegate->applicationShouldHandleReopen();
    // While onboarding is open, it is brought to the front; the main window must not open beside
    // it.
    EXPECT_EQ(events, (Events{u"onboarding.raise"_s, u"activate"_s}));

    onboardingWindow->onFinish();
    settle();
    events.clear();
    delegate->applicationShouldHandleReopen();
    delegate->applicationShouldHandleReopen();
    // One creation and two shows: the second re-opening uses the window made by the first.
    EXPECT_EQ(events, (Events{u"home"_s, u"home.show 0"_s, u"home.show 0"_s}));
}

TEST_F(AppDelegateTest, MeetingModeLendsTheRecorderAndRunsThePillClock)
{
    make().setup(false);
    LogTail log;

    // A running dictation is never interrupted.
    fakeDictation->recording = true;
    events.clear();
    delegate->startMeetingMode();
    EXPECT_TRUE(events.empty());
    fakeDictation->recording = false;

    // The meeting is started first; the lock, the icon, the menu and the pill follow it.
    delegate->startMeetingMode();
    // A recording meeting holds off sleep until it is saved.
    EXPECT_EQ(events, (Events{u"meeting.start"_s, u"sleeplock.hold"_s, u"menu.meeting"_s, u"menu.rebuild"_s,
                              u"overlay.meeting"_s}));
    EXPECT_TRUE(log.contains(u"[Murmo] Meeting mode started"_s));
    ASSERT_TRUE(delegate->meetingPillTimer());
    // Milliseconds between two updates of the pill, about 30 a second.
    EXPECT_EQ(delegate->meetingPillTimer()->interval(), 33);
    EXPECT_TRUE(delegate->meetingPillTimer()->isActive());
    fakeMeeting->elapsed = 65.5;
    events.clear();
    // One tick by hand: the clock does no counting of its own but passes on what the meeting
    // reports as elapsed.
    delegate->meetingPillTick();
    EXPECT_EQ(events, Events{u"overlay.time 65.5"_s});

    // Everyone who must know that a meeting runs sees it.
    EXPECT_TRUE(dictationSeesMeeting());
    EXPECT_TRUE(fakeCalendar->meetingActive());
    EXPECT_TRUE(fakeDetector->meetingWantsCalls());

    events.clear();
    delegate->stopMeetingMode();
    EXPECT_EQ(events, (Events{u"meeting.stop"_s, u"sleeplock.release"_s, u"menu.idle"_s, u"menu.rebuild"_s,
                              u"overlay.hide"_s}));
    // The timer is gone and not just paused; the next meeting with a pill gets its own.
    EXPECT_FALSE(delegate->meetingPillTimer());
    EXPECT_TRUE(log.contains(u"[Murmo] Meeting mode stopped"_s));
    EXPECT_FALSE(dictationSeesMeeting());

    // Without the pill there is no clock.
    Config::shared().setShowOverlay(false);
    events.clear();
    delegate->startMeetingMode();
    EXPECT_EQ(events, (Events{u"meeting.start"_s, u"sleeplock.hold"_s, u"menu.meeting"_s, u"menu.rebuild"_s}));
    EXPECT_FALSE(delegate->meetingPillTimer());
}

TEST_F(AppDelegateTest, MenuToggleOpensTheMeetingsPageAndTheMainWindowStartsIt)
{
    make().setup(false);
    events.clear();
    // The menu's entry prepares the page, with old segments and the old subject cleared, but
    // leaves the start to the user. The same entry stops a meeting when one runs, as the second
    // half checks.
    delegate->menuBar()->onToggleMeeting();
    EXPECT_EQ(events, (Events{u"meeting.clearSegments"_s, u"home"_s, u"home.show 3"_s}));
    EXPECT_EQ(fakeMeeting->subject(), QString());
    EXPECT_FALSE(fakeMeeting->active);

    delegate->homeWindow()->onStartMeeting();
    EXPECT_TRUE(fakeMeeting->active);
    events.clear();
    delegate->menuBar()->onToggleMeeting();
    // Just the first event is compared; the rest of the stop sequence has its own test.
    EXPECT_EQ(events.front(), u"meeting.stop"_s);
    EXPECT_FALSE(contains(u"home.show 3"_s));
}

TEST_F(AppDelegateTest, CallsAreOfferedOncePerQuietPeriodAndNeverDuringADictation)
{
    make().setup(false);
    LogTail log;
    events.clear();
    // The first offer passes the gate and starts the quiet period; the times in the table count
    // from here.
    fakeDetector->onCallStarted(CallApp::zoom);
    EXPECT_EQ(events, Events{u"prompt.started zoom"_s});
    EXPECT_TRUE(log.contains(u"[Murmo] Offering to record Zoom"_s));

    struct Case {
        int secondsLater;
        bool dictating;
        bool callDetection;
        bool offered;
    };
    // Seconds after the first offer.
    const Case cases[] = {
        {100, false, true, false}, // within 180 s
        {179, false, true, false},
        {180, true, true, false},  // the period is over, but a dictation runs
        {180, false, false, false}, // call detection turned off
        {180, false, true, true},  // neither of them consumed the gate
        {300, false, true, false}, // 120 s after that
    };
    const QDateTime first = fakeDetector->now;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.secondsLater);
        // Measured from the first offer and not from the row before, so that rows can share the
        // same time.
        fakeDetector->now = first.addSecs(c.secondsLater);
        fakeDictation->recording = c.dictating;
        Config::shared().setCallDetection(c.callDetection);
        events.clear();
        fakeDetector->onCallStarted(CallApp::teams);
        EXPECT_EQ(events, c.offered ? Events{u"prompt.started teams"_s} : Events{});
    }
    fakeDictation->recording = false;

    // "Record" while a dictation runs starts nothing and leaves no call armed for a later meeting.
    fakeDictation->recording = true;
    // This is the button of the last card shown, the one for teams at 180 s.
    fakePrompt->action();
    EXPECT_EQ(count(u"meeting.start"_s), 0);
    EXPECT_FALSE(fakeMeeting->pending);
    fakeDictation->recording = false;

    // "Record" starts a meeting attached to the call; a second accept changes nothing.
    events.clear();
    fakePrompt->action();
    EXPECT_EQ(fakeMeeting->attached, CallApp::teams);
    EXPECT_EQ(count(u"meeting.start"_s), 1);
    fakeMeeting->pending.reset();
    // Called directly, as a late second accept would arrive. The pending call was emptied just
    // before, so if the refused accept left zoom armed, the check below would see it.
    delegate->acceptCallRecording(CallApp::zoom);
    EXPECT_EQ(count(u"meeting.start"_s), 1);
    EXPECT_FALSE(fakeMeeting->pending);

    // A call starting during the meeting goes to the meeting, not to a card.
    events.clear();
    fakeDetector->onCallStarted(CallApp::slack);
    EXPECT_EQ(events, Events{u"meeting.call slack"_s});
}

// A meeting should survive the end of some other application's call. The delegate compares the
// ended call with the meeting's attached and wanted ones.
TEST_F(AppDelegateTest, OnlyTheMeetingsOwnCallEndingStopsIt)
{
    make().setup(false);
    LogTail log;
    fakeDetector->onCallStarted(CallApp::zoom);
    fakePrompt->action(); // "Record"
    ASSERT_TRUE(fakeMeeting->active);
    ASSERT_EQ(fakeMeeting->attachedApp(), CallApp::zoom);

    events.clear();
    // The card is hidden in any case, since it might offer a call that is over, but the meeting
    // goes on.
    fakeDetector->onCallEnded(CallApp::slack);
    EXPECT_EQ(events, Events{u"prompt.hide"_s});
    EXPECT_TRUE(fakeMeeting->active);

    events.clear();
    fakeDetector->onCallEnded(CallApp::zoom);
    // The stop is complete before the new card is shown, so its button opens the page of a meeting
    // that has already ended.
    EXPECT_EQ(events, (Events{u"prompt.hide"_s, u"meeting.stop"_s, u"sleeplock.release"_s, u"menu.idle"_s,
                              u"menu.rebuild"_s, u"overlay.hide"_s, u"prompt.ended zoom"_s}));
    EXPECT_TRUE(log.contains(u"[Murmo] Zoom call ended, stopping the meeting"_s));
    events.clear();
    fakePrompt->action(); // "Open"
    EXPECT_EQ(events, (Events{u"home"_s, u"home.show 3"_s, u"activate"_s}));

    // The application the meeting waits for counts too.
    delegate->startMeetingMode();
    // The meeting was started without a pending call, so `attached` is empty here and the match
    // can come from `wanted` alone.
    fakeMeeting->wanted = CallApp::meet;
    events.clear();
    fakeDetector->onCallEnded(CallApp::meet);
    EXPECT_FALSE(fakeMeeting->active);
    EXPECT_EQ(events.back(), u"prompt.ended meet"_s);
}

TEST_F(AppDelegateTest, CalendarStartsAMeetingOnlyWhenNothingRuns)
{
    make().setup(false);

    // Accepted during a dictation: the subject is kept for the page, nothing starts.
    fakeDictation->recording = true;
    events.clear();
    // Accepting sets the subject even though the start is refused because of the dictation.
    fakeCalendar->onPromptAccepted(u"Standup"_s);
    EXPECT_EQ(fakeMeeting->subject(), u"Standup"_s);
    EXPECT_FALSE(fakeMeeting->active);
    EXPECT_TRUE(events.empty());

    fakeDictation->recording = false;
    fakeCalendar->onAutoStartMeeting(u"Budget review"_s);
    EXPECT_TRUE(fakeMeeting->active);
    EXPECT_EQ(fakeMeeting->subject(), u"Budget review"_s);
    // A prompt accepted while a meeting runs must not rename that meeting, nor start a second one.
    fakeCalendar->onPromptAccepted(u"Later one"_s);
    EXPECT_EQ(fakeMeeting->subject(), u"Budget review"_s);

    // The notification's body opens the page; it names an empty subject only, and never
    // renames a running meeting.
    events.clear();
    fakeCalendar->onOpenMeetingTab(u"Other"_s);
    EXPECT_EQ(fakeMeeting->subject(), u"Budget review"_s);
    EXPECT_EQ(events, (Events{u"home"_s, u"home.show 3"_s, u"activate"_s}));
    // The stop keeps the subject, so the next call still finds "Budget review" and leaves it.
    // After it has been emptied, the same call sets "Other".
    delegate->stopMeetingMode();
    fakeCalendar->onOpenMeetingTab(u"Other"_s);
    EXPECT_EQ(fakeMeeting->subject(), u"Budget review"_s);
    fakeMeeting->setSubject(QString());
    fakeCalendar->onOpenMeetingTab(u"Other"_s);
    EXPECT_EQ(fakeMeeting->subject(), u"Other"_s);
}

TEST_F(AppDelegateTest, CalendarSettingChangeRestartsTheWatcher)
{
    make().setup(false);
    events.clear();
    int announced = 0;
    QObject context;
    NotificationCenter::shared().addObserver(Notifications::calendarDetectionChanged, &context,
                                             [&](const QVariant &) { ++announced; });
    const bool before = Config::shared().calendarMeetingDetection();
    // Inverting the present value makes this a real change whatever the setting was; writing the
    // same value again might tell nobody.
    Config::shared().setCalendarMeetingDetection(!before);
    settle();
    EXPECT_EQ(events, Events{u"calendar.start"_s});
    EXPECT_EQ(announced, 1);
    // `SetUp` does not cover this setting, so the test puts back what it found.
    Config::shared().setCalendarMeetingDetection(before);
}

// Whoever writes the call setting (the Settings page, a tool), the detector decides again.
TEST_F(AppDelegateTest, CallSettingChangeMakesTheDetectorDecideAgain)
{
    make().setup(false);
    events.clear();
    const bool before = Config::shared().callDetection();
    Config::shared().setCallDetection(!before);
    settle();
    EXPECT_EQ(events, Events{u"detector.refresh"_s});
    Config::shared().setCallDetection(before);
}

TEST_F(AppDelegateTest, TerminationAndSleepSaveTheMeetingAndWaitForItsLastChunks)
{
    make().setup(false);
    events.clear();
    // A settings change still being written when the program ends is on disk after it.
    Config::shared().setLanguage(u"ja"_s);
    Config::shared().saveInBackground();
    // No meeting runs, so there is no wait for chunks. The dictation is told to end all the same.
    delegate->applicationWillTerminate();
    // The statistics' journal goes into the file last, after the recordings' entries.
    EXPECT_EQ(events, (Events{u"dictation.end 1"_s, u"clipboard.restore"_s, u"stats.fold"_s}));
    // A new object reads the file. The shared one would answer "ja" from memory even if nothing
    // had been written.
    EXPECT_EQ(Config(Config::shared().path()).language(), u"ja"_s);

    // Termination run without `quit()` does not block a new meeting, which lets this test go on
    // with the same delegate.
    delegate->startMeetingMode();
    events.clear();
    delegate->applicationWillTerminate();
    // The controller's own stop, which saves, and a bounded wait for the chunks in flight;
    // nothing else is torn down.
    EXPECT_EQ(events, (Events{u"meeting.stop"_s, u"dictation.end 1"_s, u"meeting.settle 5000"_s, u"clipboard.restore"_s,
                              u"stats.fold"_s}));

    // Before a sleep: saved, the last chunks waited for (within logind's 5 s), then the lock
    // that held the sleep off goes.
    delegate->startMeetingMode();
    events.clear();
    delegate->willSleep();
    EXPECT_EQ(events, (Events{u"dictation.end 3"_s, u"meeting.stop"_s, u"menu.idle"_s, u"menu.rebuild"_s,
                              u"overlay.hide"_s, u"meeting.settle 3000"_s, u"sleeplock.release"_s,
                              u"recorder.release"_s}));
    events.clear();
    // The second sleep finds no meeting, so there is no stop, no wait and no lock to release, but
    // the microphone is let go again.
    delegate->willSleep();
    EXPECT_EQ(events, (Events{u"dictation.end 3"_s, u"recorder.release"_s})) << "no meeting to stop";
}

// Whatever ends the session while a dictation or a meeting records ends that recording first:
// the dictation keeps its audio and delivers nothing (its controller's part), the meeting stops
// and is saved, the pill goes and the microphone closes; only then does the session move on
// (a sign-out's onboarding; the program's end).
TEST_F(AppDelegateTest, EveryWayASessionEndsEndsTheRecordingFirst)
{
    enum class Recording { Dictation, Meeting };
    const struct {
        const char *name;
        SessionEnd end;
        Recording recording;
        // Not a full list: other events may stand between these, so a row names just the steps
        // whose order matters.
        Events expected; // in this order, among the events
    } rows[] = {
        {"sign-out during a dictation", SessionEnd::SignOut, Recording::Dictation,
         {u"dictation.end 2"_s, u"recorder.release"_s, u"hotkey.stop"_s, u"onboarding step=0 voiceOnly=0 skipLogin=0"_s}},
        {"sign-out during a meeting", SessionEnd::SignOut, Recording::Meeting,
         {u"meeting.stop"_s, u"sleeplock.release"_s, u"overlay.hide"_s, u"recorder.release"_s, u"hotkey.stop"_s,
          u"onboarding step=0 voiceOnly=0 skipLogin=0"_s}},
        {"sleep during a dictation", SessionEnd::Sleep, Recording::Dictation,
         {u"dictation.end 3"_s, u"recorder.release"_s}},
        {"sleep during a meeting", SessionEnd::Sleep, Recording::Meeting,
         {u"meeting.stop"_s, u"overlay.hide"_s, u"meeting.settle 3000"_s, u"sleeplock.release"_s, u"recorder.release"_s}},
        {"quit during a dictation", SessionEnd::Quit, Recording::Dictation,
         {u"dictation.end 1"_s, u"clipboard.restore"_s}},
        {"quit during a meeting", SessionEnd::Quit, Recording::Meeting,
         {u"meeting.stop"_s, u"meeting.settle 5000"_s, u"clipboard.restore"_s}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        make().setup(false);
        // The main window is open in each row, as it may be in use when the session ends.
        delegate->showHistory();
        if (row.recording == Recording::Meeting)
            delegate->startMeetingMode();
        else
            fakeDictation->recording = true;
        events.clear();
        switch (row.end) {
        case SessionEnd::SignOut:
            NotificationCenter::shared().post(Notifications::userDidSignOut);
            break;
        case SessionEnd::Sleep:
            delegate->willSleep();
            break;
        default:
            delegate->applicationWillTerminate();
            break;
        }
        // Each search starts at the previous hit, so an event that came too early is not found and
        // fails the row. A hit can be found again by the next search, so a row should not name the
        // same event twice in succession.
        auto at = events.begin();
        for (const QString &event : row.expected) {
            at = std::find(at, events.end(), event);
            ASSERT_NE(at, events.end()) << event.toStdString() << " (in order) among\n"
                                        << QStringList(events.begin(), events.end()).join(u'\n').toStdString();
        }
        // Asked of the delegate and not of the fakes, so this holds for both kinds of recording,
        // whichever one the row started.
        EXPECT_FALSE(delegate->isRecording());
        EXPECT_FALSE(delegate->meeting().isActive());
        TearDown();
    }
}

// Every way the onboarding ends leads to the same place as the first start: the tray, or the
// main window in its place.
TEST_F(AppDelegateTest, EveryOnboardingEndLeadsToTheTrayOrTheMainWindow)
{
    for (bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "a tray" : "no tray");
        SetUp();
        trayHost = tray;
        make().launch(); // a first run: onboarding
        ASSERT_TRUE(onboardingWindow);
        // Cleared after the window opened, so that what is found afterwards comes from the end of
        // onboarding.
        events.clear();
        onboardingWindow->onFinish();
        settle();
        EXPECT_EQ(contains(u"home.show 0"_s), !tray) << "the first onboarding's end";
        EXPECT_FALSE(contains(u"welcome"_s));

        NotificationCenter::shared().post(Notifications::userDidSignOut);
        events.clear();
        onboardingWindow->onFinish();
        settle();
        // The sign-out closed the main window, so without a tray a new one has to be created
        // ("home") and shown. With a tray neither may happen.
        EXPECT_EQ(contains(u"home"_s) && contains(u"home.show 0"_s), !tray) << "the re-onboarding's end";
        EXPECT_FALSE(contains(u"welcome"_s));
        TearDown();
    }
}

// Runs the path from the signal to the saved file with the real controller: the signal asks to
// quit, the quit stops the meeting and waits for its chunks, and the application is then asked to
// end. The harness is declared before the delegate is made, but its controller is borrowed by that
// delegate, so the delegate must be destroyed first.
TEST_F(AppDelegateTest, SigtermDuringAMeetingLeavesItsFileSaved)
{
    // The real meeting controller on a fake clock, microphone and transcriber.
    MeetingHarness harness;
    // Tells the two chunks apart by their loudness: samples of 0.3 give the first sentence,
    // samples of 0.5 lie above 0.4 and give the second.
    harness.transcriber->answer = [](float first) {
        return first > 0.4f ? u"And the launch moves to May"_s : u"We agreed on the budget"_s;
    };
    // The adapter is given the harness's microphone whatever recorder the delegate lends, so the
    // sound fed below is what reaches the controller.
    makeRealMeeting = [&harness] {
        return ShellAdapters::makeMeeting(*harness.controller,
                                          [mic = harness.mic](ShellRecorder *) { return mic; });
    };
    make();
    // As the program does: the signal asks to quit, and quitting runs the termination.
    static QPointer<AppDelegate> target;
    target = delegate.get();
    TerminationSignals::install([] {
        if (target)
            target->quit();
    });
    delegate->setup(false);
    delegate->startMeetingMode();
    ASSERT_TRUE(harness.controller->isActive());
    harness.mic->feed(10.0, 0.3f);
    // Ten seconds of sound need ten seconds on the fake clock before a chunk is cut; settling then
    // lets its text arrive as the first segment.
    harness.clock->advance(10.0);
    harness.clock->settle();
    ASSERT_EQ(harness.controller->segments().size(), 1u);
    harness.mic->feed(2.0, 0.5f); // the last words: their chunk is still being transcribed at the end

    events.clear();
    ::raise(SIGTERM);
    // The signal is handled in the event loop, so the loop has to run. Fifty rounds of at most 20
    // ms bound the wait to about a second if the request to end never comes.
    for (int i = 0; i < 50 && !contains(u"terminate"_s); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(contains(u"terminate"_s));
    delegate->applicationWillTerminate(); // the application's about-to-quit

    EXPECT_FALSE(harness.controller->isActive());
    ASSERT_EQ(harness.meetingFiles().size(), 1u);
    EXPECT_TRUE(harness.meetingFileText().contains(u"We agreed on the budget"_s));
    EXPECT_TRUE(harness.meetingFileText().contains(u"And the launch moves to May"_s));
    // Both the quit and the termination deal with the meeting, but the microphone must be stopped
    // once.
    EXPECT_EQ(harness.mic->stops, 1);
    delegate.reset(); // before the harness's controller goes
}

// Quit during a meeting: the meeting stops and the pill says it is being saved while its last
// chunks are waited for, in the running event loop; only then is the application asked to end,
// whose end waits no more. No meeting starts once the quit was asked. The end of the display
// saves the same way, without the clipboard (the X server's, gone with it).
TEST_F(AppDelegateTest, QuitDuringAMeetingSaysItSavesAndTheEndOfTheDisplaySavesToo)
{
    make().setup(false);
    delegate->startMeetingMode();
    events.clear();
    delegate->quit();
    EXPECT_EQ(events, (Events{u"meeting.stop"_s, u"overlay.saving"_s})) << "at once, in the quit's caller";
    // A second quit during the wait must not start another one: the list below holds one stop and
    // one wait.
    delegate->quit();
    settle();
    EXPECT_EQ(events, (Events{u"meeting.stop"_s, u"overlay.saving"_s, u"dictation.end 1"_s, u"meeting.settle 5000"_s,
                              u"terminate"_s}))
        << "once, from the event loop";
    events.clear();
    // Leaves no "meeting.start" among the events, so the start was refused. The termination then
    // finds nothing to stop and does not wait a second time.
    delegate->startMeetingMode();
    delegate->applicationWillTerminate();
    EXPECT_EQ(events, (Events{u"dictation.end 1"_s, u"clipboard.restore"_s, u"stats.fold"_s}));

    SetUp();
    // The first delegate is still held and is replaced here. A new one is needed because the old
    // one has already been asked to quit.
    make().setup(false);
    delegate->startMeetingMode();
    events.clear();
    delegate->displayEnded();
    EXPECT_EQ(events, (Events{u"meeting.stop"_s, u"dictation.end 1"_s, u"meeting.settle 5000"_s}));
    // Ended while a quit's wait ran: the wait, cut short, is had again.
    events.clear();
    // No meeting is left to stop on the second call, but the wait is repeated, since the earlier
    // one may not have run to its end.
    delegate->displayEnded();
    EXPECT_EQ(events, (Events{u"dictation.end 1"_s, u"meeting.settle 5000"_s}));
}

TEST_F(AppDelegateTest, QuitAsksTheApplicationToEnd)
{
    make().setup(false);
    events.clear();
    // With no meeting running there is nothing to wait for, so the request to end comes within the
    // call itself and no event loop has to run.
    delegate->menuBar()->onQuit();
    EXPECT_EQ(events, Events{u"terminate"_s});
    // The main window's quit (offered where no tray shows the menu) does the same.
    delegate->showHistory();
    events.clear();
    ASSERT_TRUE(delegate->homeWindow()->onQuit);
    delegate->homeWindow()->onQuit();
    EXPECT_EQ(events, Events{u"terminate"_s});
}

// One card at a time: what waits for the welcome-back card (the re-grant prompt) comes after
// it has been dismissed and faded, and at once when no card is shown.
TEST_F(AppDelegateTest, ThePromptWaitsForTheWelcomeBackCard)
{
    AppDelegate &d = make();
    int shown = 0;
    // Runs the work inside the call when no card is shown or expected; the count is checked
    // without letting the event loop run.
    d.afterWelcomeBack([&] { ++shown; });
    EXPECT_EQ(shown, 1) << "no card: at once";

    QPointer<QWindow> card = new QWindow; // the fade closes and deletes it
    card->resize(400, 276);
    card->show();
    // From here on the delegate knows of a card, and work handed in has to wait for it.
    d.setWelcomeWindow(card);
    d.afterWelcomeBack([&] { ++shown; });
    settle();
    EXPECT_EQ(shown, 1) << "not over the card";
    d.dismissWelcomeBack(card);
    // The fade takes real time, so this polls with a limit and does not rely on a fixed number of
    // loop rounds.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return shown == 2; }));
    // The card may already have been deleted, which the guarded pointer shows as null, or be
    // merely hidden; either means that it no longer covers the screen.
    EXPECT_TRUE(!card || !card->isVisible()) << "the card has gone first";

    // The card is on its way (its keychain read still runs): the prompt waits for it too.
    WelcomeBack::Callbacks coming = d.welcomeBackCallbacks();
    d.afterWelcomeBack([&] { ++shown; });
    settle();
    EXPECT_EQ(shown, 2) << "not before the card that is coming";
    QPointer<QWindow> second = new QWindow;
    second->resize(400, 276);
    second->show();
    // Being shown is not the end of the wait: it now lasts until this window has been dismissed.
    coming.shown(second);
    settle();
    EXPECT_EQ(shown, 2) << "not over it once it is there";
    coming.dismissed(second);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return shown == 3; }));

    // A card that could not be shown after all lets what waits go at once.
    WelcomeBack::Callbacks none = d.welcomeBackCallbacks();
    d.afterWelcomeBack([&] { ++shown; });
    EXPECT_EQ(shown, 3);
    // Releases the waiting work within the call, so the count is right without running the event
    // loop. Without this report the prompt would wait for a card that does not come.
    none.notShown();
    EXPECT_EQ(shown, 4);
}

} // namespace
