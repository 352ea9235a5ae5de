// The call detector: which application a poll's evidence names, the debounce of starts and
// ends, the detector's on/off rules and callbacks, and how the system evidence is put together.
#include "CallDetector.h"

#include "CallActivityWatch.h"
#include "CallEvidenceSource.h"
#include "Config.h"
#include "LogTail.h"
#include "SystemCallEvidence.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Builds a snapshot from its positional flags: the second member says the program records, the
// third that it plays. Setting one flag per helper lets a row tell a microphone in use from mere
// playback.
AudioProcessSnapshot records(const QString &id) { return {id, true, false}; }
AudioProcessSnapshot plays(const QString &id) { return {id, false, true}; }

// Maps an absent application to "none", so the table can hold plain strings and a failure prints a
// readable word on both sides.
QString name(std::optional<CallApp> app)
{
    return app ? CallApps::rawValue(*app) : u"none"_s;
}

} // namespace

// Calls the static detectLiveApp with hand-made snapshots, window titles and running application
// ids, so one poll's choice is tested without a detector, a clock or any debounce.
TEST(CallDetection, DetectLiveApp)
{
    struct Case
    {
        const char *name;
        std::vector<AudioProcessSnapshot> snapshots;
        QStringList titles;
        // Decides only the FaceTime rows: the conference daemon's recording counts as a call when
        // com.apple.FaceTime is in this set, and as nothing when the set is empty.
        QSet<QString> running;
        QString expected;
    } cases[] = {
        {"zoom records", {records(u"zoom"_s)}, {}, {}, u"zoom"_s},
        {"zoom beats teams, teams listed first", {records(u"teams-for-linux"_s), records(u"zoom"_s)}, {}, {}, u"zoom"_s},
        {"playing alone starts nothing", {plays(u"zoom"_s)}, {}, {}, u"none"_s},
        {"native beats a browser with a Meet window",
         {records(u"firefox-esr"_s), records(u"slack"_s)}, {u"Meet - abc-defg-hij"_s}, {}, u"slack"_s},
        {"browser with a Meet window", {records(u"google-chrome"_s)}, {u"Inbox"_s, u"Meet - x"_s}, {}, u"meet"_s},
        {"Meet after a space, then a colon", {records(u"firefox"_s)}, {u"Team Meet: planning"_s}, {}, u"meet"_s},
        {"Meet with an en dash", {records(u"firefox"_s)}, {u"Meet \u2013 x"_s}, {}, u"meet"_s},
        {"Meeting - does not match", {records(u"firefox"_s)}, {u"Meeting - notes"_s}, {}, u"none"_s},
        {"MEET - does not match", {records(u"firefox"_s)}, {u"MEET - x"_s}, {}, u"none"_s},
        {"google meet in any case", {records(u"firefox"_s)}, {u"Call on GOOGLE mEEt"_s}, {}, u"meet"_s},
        {"the Meet host", {records(u"firefox"_s)}, {u"meet.google.com/abc - Firefox"_s}, {}, u"meet"_s},
        {"browser recording, no Meet window", {records(u"firefox"_s)}, {u"YouTube"_s}, {}, u"none"_s},
        {"Meet title but the browser only plays", {plays(u"firefox"_s)}, {u"Meet - x"_s}, {}, u"none"_s},
        {"conference daemon without FaceTime", {records(u"com.apple.avconferenced"_s)}, {}, {}, u"none"_s},
        {"conference daemon with FaceTime", {records(u"com.apple.avconferenced"_s)}, {}, {u"com.apple.FaceTime"_s}, u"facetime"_s},
        {"unknown recorder", {records(u"audacity"_s)}, {u"Meet - x"_s}, {}, u"none"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(name(CallDetector::detectLiveApp(c.snapshots, c.titles, c.running)), c.expected) << c.name;
}

// Polls 2.5 s apart; each row is what the poll detects (and whether Zoom still plays).
TEST(CallDetection, TrackerDebounce)
{
    // The defaults keep the rows short: {CallApp::zoom} is a poll that detects Zoom and expects no
    // transition, {} detects nothing, and in {{}, true} the inner braces are the absent
    // application.
    struct Poll
    {
        // Passed to the tracker as it stands, not worked out from the sound and title fields
        // below, so a row can describe a call that is no longer detected but still has signs of
        // life.
        std::optional<CallApp> detected;
        bool zoomPlays = false;
        QString transition; // "", "started zoom", "ended zoom", ...
        QString firefoxTitle; // when set, Firefox plays sound and has this window
    };
    // Runs one list of polls through a tracker. In the row where Teams follows Zoom, the poll that
    // ends Zoom at 20 s also detects Teams but does not count towards it: Teams is first counted
    // at 22.5 s and confirmed at 27.5 s.
    struct Case
    {
        const char *name;
        std::vector<Poll> polls;
    } cases[] = {
        {"third poll confirms", {{CallApp::zoom}, {CallApp::zoom}, {CallApp::zoom, false, u"started zoom"_s}}},
        {"a gap restarts the count",
         {{CallApp::zoom}, {CallApp::zoom}, {}, {CallApp::zoom}, {CallApp::zoom}, {CallApp::zoom, false, u"started zoom"_s}}},
        {"another app restarts the count",
         {{CallApp::zoom}, {CallApp::teams}, {CallApp::zoom}, {CallApp::zoom}, {CallApp::zoom, false, u"started zoom"_s}}},
        {"ends at the first poll 15 s after the last evidence",
         {{CallApp::zoom}, {CallApp::zoom}, {CallApp::zoom, false, u"started zoom"_s},
          {}, {}, {}, {}, {}, {{}, false, u"ended zoom"_s}}},
        {"muted but playing stays live",
         {{CallApp::zoom}, {CallApp::zoom}, {CallApp::zoom, false, u"started zoom"_s},
          {{}, true}, {{}, true}, {{}, true}, {{}, true}, {{}, true}, {{}, true}, {{}, true}, {}, {}, {}, {}, {},
          {{}, false, u"ended zoom"_s}}},
        {"another application is ignored while live",
         {{CallApp::zoom}, {CallApp::zoom}, {CallApp::zoom, false, u"started zoom"_s},
          {CallApp::teams}, {CallApp::teams}, {CallApp::teams}, {CallApp::teams}, {CallApp::teams},
          {CallApp::teams, false, u"ended zoom"_s}, {CallApp::teams}, {CallApp::teams},
          {CallApp::teams, false, u"started teams"_s}}},
        {"a muted Meet call stays live while its window is there",
         {{CallApp::meet}, {CallApp::meet}, {CallApp::meet, false, u"started meet"_s},
          {{}, false, {}, u"Meet - abc-defg-hij"_s}, {{}, false, {}, u"Meet - abc-defg-hij"_s},
          {{}, false, {}, u"Meet - abc-defg-hij"_s}, {{}, false, {}, u"Meet - abc-defg-hij"_s},
          {{}, false, {}, u"Meet - abc-defg-hij"_s}, {{}, false, {}, u"Meet - abc-defg-hij"_s},
          {{}, false, {}, u"Meet - abc-defg-hij"_s}}},
        {"another tab's sound does not keep a Meet call alive once its window is gone",
         {{CallApp::meet}, {CallApp::meet}, {CallApp::meet, false, u"started meet"_s},
          {{}, false, {}, u"Music - YouTube"_s}, {{}, false, {}, u"Music - YouTube"_s},
          {{}, false, {}, u"Music - YouTube"_s}, {{}, false, {}, u"Music - YouTube"_s},
          {{}, false, {}, u"Music - YouTube"_s}, {{}, false, u"ended meet"_s, u"Music - YouTube"_s}}},
    };
    // Poll i happens i * 2.5 s after this instant. Detected at 0, 2.5 and 5 s, a call is confirmed
    // at the third poll. If 5 s was its last evidence, the fifth silent poll comes at 17.5 s, only
    // 12.5 s later, and the sixth at 20 s completes the 15 s and ends it.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1772445600);
    for (const auto &c : cases) {
        // The tracker carries its candidate and live call from one poll to the next, so each case
        // needs a new one.
        CallTracker tracker;
        for (size_t i = 0; i < c.polls.size(); ++i) {
            const Poll &poll = c.polls[i];
            // Evidence matters here for a call that is already live: Zoom playing, or Firefox
            // playing with a Meet title, renews it without a detection. With seven such polls
            // after the start, the muted Zoom row has its last evidence at 22.5 s and ends at 37.5
            // s instead of 20 s.
            CallEvidence evidence;
            if (poll.zoomPlays)
                evidence.snapshots.push_back(plays(u"zoom"_s));
            if (!poll.firefoxTitle.isEmpty()) {
                evidence.snapshots.push_back(plays(u"firefox"_s));
                evidence.titles.append(poll.firefoxTitle);
            }
            const auto transition = tracker.update(poll.detected, start.addMSecs(qint64(i) * 2500), evidence);
            // Stays empty when nothing changes, which equals the default expectation of a Poll.
            QString text;
            if (transition)
                text = (transition->kind == CallTracker::Transition::Kind::started ? u"started "_s : u"ended "_s)
                    + CallApps::rawValue(transition->app);
            // Compared at every poll, not just the last, so a transition that comes early, late or
            // twice fails as well. The poll number is printed from 1, to match names such as
            // "third poll confirms".
            EXPECT_EQ(text.toStdString(), poll.transition.toStdString()) << c.name << ", poll " << i + 1;
        }
    }

    CallTracker immediate;
    immediate.confirmAfterSeconds = 0;
    EXPECT_TRUE(immediate.update(CallApp::slack, start, {}).has_value()) << "no delay: confirmed at once";
}

namespace {

// An evidence source whose answer the test sets. gather() runs on the detector's worker while
// set() is called from the test's thread, hence the mutex around the evidence and the atomic
// counter. The hook has no lock of its own, so install it before a poll starts.
struct ScriptedEvidence final : CallEvidenceSource
{
    std::mutex mutex;
    // Copied out by gather(), not consumed: the same evidence answers every later poll until set()
    // replaces it.
    CallEvidence next;
    // Counts gatherings begun, not finished. A test that needs the result applied must also wait
    // until no poll is in flight.
    std::atomic<int> gathered{0};
    std::function<void()> whileGathering; // runs on the worker
    CallEvidence gather() override
    {
        // Raised before the hook runs, so during the first gathering the hook already reads 1.
        ++gathered;
        if (whileGathering)
            whileGathering();
        // Taken only after the hook has returned, so a hook may call set() without deadlocking,
        // and what it sets is part of this very answer.
        std::lock_guard lock(mutex);
        return next;
    }
    void set(CallEvidence evidence)
    {
        std::lock_guard lock(mutex);
        next = std::move(evidence);
    }
};

// Drives a detector with scripted evidence and a clock that moves only when the test moves it. No
// activity watch is given, so the detector does not rest between polls.
class CallDetectorTest : public ::testing::Test
{
protected:
    // The lambdas read the fixture's fields at each call, so a test changes `now`, `setting` or
    // `meetingWants` directly; after changing one of the two switches it calls refresh() for the
    // detector to act on it.
    void SetUp() override
    {
        CallDetector::Environment environment;
        environment.evidence = evidence;
        environment.now = [this] { return now; };
        environment.callDetectionEnabled = [this] { return setting; };
        detector = std::make_unique<CallDetector>(environment);
        detector->onCallStarted = [this](CallApp app) { calls << u"started "_s + CallApps::rawValue(app); };
        detector->onCallEnded = [this](CallApp app) { calls << u"ended "_s + CallApps::rawValue(app); };
        detector->setMeetingWantsCalls([this] { return meetingWants; });
    }

    // Runs polls 2.5 s apart through the timer's path (worker and back).
    void pollTimes(int count)
    {
        for (int i = 0; i < count; ++i) {
            // The clock moves before the poll, so a poll made earlier by refresh() keeps its own
            // instant: that one at 0 s and two from here at 2.5 and 5 s are the three that confirm
            // a call.
            now = now.addMSecs(2500);
            detector->poll();
            waitForPoll();
        }
    }

    void waitForPoll()
    {
        // Measures real time, apart from the injected clock. The worker's result is delivered
        // through this thread's event loop, so the loop must be run, not slept through; the 5 s
        // limit turns a stuck poll into a failure instead of a hang.
        QElapsedTimer timer;
        timer.start();
        while (detector->pollInFlight() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // A fatal assertion leaves only this helper: the calling test records the failure and goes
        // on.
        ASSERT_FALSE(detector->pollInFlight());
    }

    std::shared_ptr<ScriptedEvidence> evidence = std::make_shared<ScriptedEvidence>();
    QDateTime now = QDateTime::fromSecsSinceEpoch(1772445600);
    bool setting = true;
    bool meetingWants = false;
    QStringList calls;
    // Declared last, so it is destroyed first, while the fields its callbacks refer to still
    // exist.
    std::unique_ptr<CallDetector> detector;
};

} // namespace

TEST_F(CallDetectorTest, CallStartsAndEndsWithLogsAndCallbacks)
{
    LogTail log;
    evidence->set({{records(u"zoom"_s)}, {}, {}});
    // Starts as an application this test never detects, and value_or() below falls back to the
    // same one. Reading Zoom afterwards therefore proves both that the callback ran and that the
    // live call was already set.
    CallApp seenLive = CallApp::meet;
    // Replaces the callback from SetUp, so it has to add to `calls` itself.
    detector->onCallStarted = [&](CallApp app) {
        seenLive = detector->liveCall().value_or(CallApp::meet);
        calls << u"started "_s + CallApps::rawValue(app);
    };
    // Direct applies: the timer's worker hop is covered below.
    for (int i = 0; i < 3; ++i) {
        detector->apply({{records(u"zoom"_s)}, {}, {}});
        now = now.addMSecs(2500);
    }
    EXPECT_EQ(calls, QStringList{u"started zoom"_s});
    EXPECT_EQ(seenLive, CallApp::zoom) << "liveCall is set before the callback";
    EXPECT_EQ(detector->liveCallId(), u"zoom"_s);
    EXPECT_TRUE(log.contains(u"[Murmo] Call started: Zoom\n"_s));
    // The last evidence was applied at 5 s and these run from 7.5 to 22.5 s. The sixth, at 20 s,
    // ends the call; the seventh shows that the end is reported only once.
    for (int i = 0; i < 7; ++i) {
        detector->apply({});
        now = now.addMSecs(2500);
    }
    EXPECT_EQ(calls, (QStringList{u"started zoom"_s, u"ended zoom"_s}));
    EXPECT_FALSE(detector->liveCall());
    EXPECT_TRUE(log.contains(u"[Murmo] Call ended: Zoom\n"_s));
}

TEST_F(CallDetectorTest, TimerPathAndSwitchingOff)
{
    LogTail log;
    evidence->set({{records(u"teams-for-linux"_s)}, {}, {}});
    detector->refresh(); // polls at once
    EXPECT_TRUE(detector->isRunning());
    // A refresh while already running must change nothing, which the single "on" line below
    // confirms.
    detector->refresh();
    EXPECT_EQ(log.count(u"[Murmo] Call detection on"_s), 1);
    waitForPoll();
    pollTimes(2);
    EXPECT_EQ(calls, QStringList{u"started teams"_s});

    // Off during a live call: liveCall cleared, no end callback, the gate untouched.
    detector->promptGate().allowPrompt(now);
    setting = false;
    detector->refresh();
    EXPECT_FALSE(detector->isRunning());
    EXPECT_FALSE(detector->liveCall());
    EXPECT_EQ(calls, QStringList{u"started teams"_s});
    EXPECT_TRUE(log.contains(u"[Murmo] Call detection off"_s));
    EXPECT_TRUE(detector->promptGate().lastPrompt.has_value());

    // A meeting that records calls turns detection on by itself; the same call is reported again.
    meetingWants = true;
    // Switching off forgot the call, so Teams has to be confirmed from the start: the poll made by
    // this refresh and the two below are its three.
    detector->refresh();
    EXPECT_TRUE(detector->isRunning());
    waitForPoll();
    pollTimes(2);
    EXPECT_EQ(calls, (QStringList{u"started teams"_s, u"started teams"_s}));
    // The setting is still off, so with this second reason gone too the refresh stops detection,
    // giving the second "off" line.
    meetingWants = false;
    detector->refresh();
    EXPECT_EQ(log.count(u"[Murmo] Call detection off"_s), 2);
}

namespace {

// Activity noted by hand, from another thread as the sound server's would be.
struct ManualActivity final : CallActivityWatch
{
    std::atomic<bool> available{true};
    bool watch() override { return available && wanted(); }
    void note()
    {
        // Joining means the activity has been noted by the time note() returns, even when it is
        // called from the worker inside a gathering. The detector's reaction still needs the event
        // loop to run.
        std::thread([this] { noteActivity(); }).join();
    }
};

// Adds an activity watch to the fixture, which is what allows the detector to stop its timer
// between recordings. SetUp builds its own detector instead of extending the base's, and leaves
// out the meeting's wish for calls, so `setting` alone switches it.
class CallDetectorRestTest : public CallDetectorTest
{
protected:
    void SetUp() override
    {
        CallDetector::Environment environment;
        environment.evidence = evidence;
        environment.activity = activity;
        environment.now = [this] { return now; };
        environment.callDetectionEnabled = [this] { return setting; };
        detector = std::make_unique<CallDetector>(environment);
        detector->onCallStarted = [this](CallApp app) { calls << u"started "_s + CallApps::rawValue(app); };
        detector->onCallEnded = [this](CallApp app) { calls << u"ended "_s + CallApps::rawValue(app); };
    }

    // Waits (real time, generous) until `count` gatherings have been applied.
    bool waitForGathered(int count)
    {
        QElapsedTimer timer;
        timer.start();
        // Both conditions are needed: the counter rises when a gathering begins, and the poll is
        // in flight until its evidence has been applied.
        while ((evidence->gathered < count || detector->pollInFlight()) && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Equality, not "at least": one gathering too many fails the test just as a timeout does.
        return evidence->gathered == count && !detector->pollInFlight();
    }

    std::shared_ptr<ManualActivity> activity = std::make_shared<ManualActivity>();
};

} // namespace

TEST_F(CallDetectorRestTest, RestsWhileNobodyRecordsAndWakesOnActivity)
{
    // Playing alone never starts a call: the first poll rests the timer.
    evidence->set({{plays(u"zoom"_s), plays(u"firefox-esr"_s)}, {}, {}});
    detector->refresh();
    ASSERT_TRUE(waitForGathered(1));
    EXPECT_TRUE(detector->isRunning());
    EXPECT_TRUE(detector->isResting());

    // Activity that still shows nobody recording: one poll, and rest again.
    activity->note();
    ASSERT_TRUE(waitForGathered(2));
    EXPECT_TRUE(detector->isResting());

    // A call application opens its microphone: polled at once, and the timer runs through the
    // candidate, the live call and a muted stretch that only plays.
    evidence->set({{records(u"zoom"_s)}, {}, {}});
    activity->note();
    ASSERT_TRUE(waitForGathered(3));
    EXPECT_FALSE(detector->isResting()) << "a candidate needs the next polls";
    // Zoom was first seen by the poll that the activity caused, at 0 s on the test's clock, which
    // has not moved yet. These two come at 2.5 and 5 s and confirm the call.
    pollTimes(2);
    EXPECT_EQ(calls, QStringList{u"started zoom"_s});
    evidence->set({{plays(u"zoom"_s)}, {}, {}});
    pollTimes(1);
    EXPECT_FALSE(detector->isResting()) << "a live call is polled until it ends";

    // The call ends after 15 s without evidence; the poll that ends it rests the timer.
    evidence->set({});
    // The poll that only plays was at 7.5 s, so these five reach 20 s, 12.5 s after the last
    // evidence, and the call must still be live. The next one, at 22.5 s, completes the 15 s.
    pollTimes(5);
    EXPECT_EQ(calls, QStringList{u"started zoom"_s});
    EXPECT_FALSE(detector->isResting());
    pollTimes(1);
    EXPECT_EQ(calls, (QStringList{u"started zoom"_s, u"ended zoom"_s}));
    EXPECT_TRUE(detector->isResting());

    // Switched off while resting: activity then polls nothing; on again polls at once.
    setting = false;
    detector->refresh();
    EXPECT_FALSE(detector->isRunning());
    // Remembered so that the checks below can show that the activity gathered nothing, and that
    // switching on again gathers exactly once.
    const int gathered = evidence->gathered;
    activity->note();
    QCoreApplication::processEvents();
    EXPECT_FALSE(detector->pollInFlight());
    EXPECT_EQ(evidence->gathered, gathered);
    setting = true;
    detector->refresh();
    ASSERT_TRUE(waitForGathered(gathered + 1));
    EXPECT_TRUE(detector->isResting());
}

TEST_F(CallDetectorRestTest, NeverRestsOnEvidenceThatActivityOvertook)
{
    // A stream that opens while the evidence is gathered may be missing from it: no rest.
    evidence->set({});
    evidence->whileGathering = [this] {
        // Only the first gathering is overtaken. Without this condition each poll would be, and
        // the quiet poll below could not rest either.
        if (evidence->gathered == 1)
            activity->note();
    };
    detector->refresh();
    ASSERT_TRUE(waitForGathered(1));
    EXPECT_FALSE(detector->isResting());
    pollTimes(1);
    EXPECT_TRUE(detector->isResting()) << "the next quiet poll rests";

    // Without a watch the timer never rests (and recording keeps it running anyway).
    activity->available = false;
    // The detector is resting at this point, so the activity wakes it for a third gathering. From
    // now on watch() returns false, and nothing could wake a stopped timer.
    activity->note();
    ASSERT_TRUE(waitForGathered(3));
    EXPECT_FALSE(detector->isResting());
    pollTimes(2);
    EXPECT_FALSE(detector->isResting());
}

// Checks when window titles are read and where they come from. The lambdas refer to the local
// `audio` and `windows`, so changing those between calls changes what the same source gathers
// next.
TEST(CallDetection, SystemEvidence)
{
    QList<qint64> askedPids;
    SystemCallEvidence::Environment environment;
    std::vector<AudioProcessSnapshot> audio;
    // Process id, application id, title. Two windows share process 101, one of them untitled, to
    // show that ids are merged and empty titles dropped; the text editor shows that only browser
    // titles are collected.
    std::vector<SystemCallEvidence::Window> windows{
        {101, u"firefox-esr"_s, u""_s},
        {101, u"firefox-esr"_s, u"Meet - abc"_s},
        {202, u"org.gnome.TextEditor"_s, u"notes.txt"_s},
        {303, u"google-chrome"_s, u""_s},
    };
    environment.windows = [&] { return std::optional(windows); };
    environment.audioProcesses = [&] { return audio; };
    environment.accessibleTitles = [&](const QList<qint64> &pids) {
        // Stays empty until accessibility is asked, so the test can tell that it was not needed.
        askedPids = pids;
        return QStringList{u"Meet - from accessibility"_s};
    };
    SystemCallEvidence source(environment);

    audio = {records(u"zoom"_s)};
    CallEvidence evidence = source.gather();
    EXPECT_EQ(evidence.runningAppIDs,
              (QSet<QString>{u"firefox-esr"_s, u"org.gnome.TextEditor"_s, u"google-chrome"_s}));
    EXPECT_EQ(evidence.snapshots, audio);
    EXPECT_TRUE(evidence.titles.isEmpty()) << "no browser has sound: no titles read";

    // A browser that only plays may hold a muted Meet call: its titles tell.
    audio = {plays(u"firefox-esr"_s), records(u"zoom"_s)};
    EXPECT_EQ(source.gather().titles, QStringList{u"Meet - abc"_s});

    audio = {records(u"firefox-esr"_s)};
    evidence = source.gather();
    EXPECT_EQ(evidence.titles, QStringList{u"Meet - abc"_s});
    EXPECT_TRUE(askedPids.isEmpty()) << "X11 titles found: accessibility not asked";

    // No browser window has a title now, which is what makes the source turn to accessibility.
    windows[1].title.clear();
    evidence = source.gather();
    EXPECT_EQ(evidence.titles, QStringList{u"Meet - from accessibility"_s});
    // Each browser process is asked once, although 101 has two windows. Chrome's 303 is included
    // even though only Firefox has sound, and the editor's 202 is left out.
    EXPECT_EQ(askedPids, (QList<qint64>{101, 303}));

    // An absent list stands for having no display, as distinct from a display with no windows.
    environment.windows = [] { return std::optional<std::vector<SystemCallEvidence::Window>>(); };
    SystemCallEvidence noDisplay(environment);
    audio = {records(u"zoom"_s)};
    EXPECT_EQ(name(CallDetector::detectLiveApp(noDisplay.gather().snapshots, {}, {})), u"zoom"_s)
        << "without a display the audio still tells";
}

// Empty members are absent: the setting is off whatever the program's settings say, no
// evidence is gathered and no call found, and nothing is watched, so the timer never rests.
TEST(CallDetection, EmptyEnvironmentIsAbsent)
{
    // Turned on in the shared settings on purpose: the first row must stay off all the same, which
    // shows that an absent member does not fall back to them.
    Config::shared().setCallDetection(true);
    const struct {
        const char *name;
        bool meetingWants;
        bool runs;
    } rows[] = {{"setting absent", false, false}, {"a meeting wants calls", true, true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        CallDetector detector(CallDetector::Environment{});
        detector.setMeetingWantsCalls([&] { return row.meetingWants; });
        detector.refresh();
        EXPECT_EQ(detector.isRunning(), row.runs);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !detector.pollInFlight(); }));
        QCoreApplication::processEvents();
        EXPECT_FALSE(detector.liveCall());
        // In the second row the poll finds nobody recording, which would rest a detector that has
        // an activity watch; without one the timer has to go on.
        EXPECT_FALSE(detector.isResting());
    }

    // The evidence source's own members: no windows, no audio, no titles.
    const CallEvidence evidence = SystemCallEvidence(SystemCallEvidence::Environment{}).gather();
    EXPECT_TRUE(evidence.runningAppIDs.isEmpty());
    EXPECT_TRUE(evidence.snapshots.empty());
    EXPECT_TRUE(evidence.titles.isEmpty());
    // A recording browser is the case in which titles are wanted, so this reaches both title
    // sources while they are absent: each must be skipped, not called.
    SystemCallEvidence browserOnly(
        SystemCallEvidence::Environment{.audioProcesses = [] { return std::vector{records(u"firefox-esr"_s)}; }});
    EXPECT_TRUE(browserOnly.gather().titles.isEmpty()) << "no windows and no accessibility bus to ask";
}
