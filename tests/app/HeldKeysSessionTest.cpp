// Return and then Space held 1.5 s on every focus stop of every window of the running program,
// as a person's finger rests on a key: at a desktop's two usual auto-repeat rates, with the
// machine idle and beside a loaded processor, while an assistive program listens on the
// accessibility bus (the walk itself). Each hold acts at most once, on the control that had the
// focus when the key went down: no more states changed, windows made, controls given the focus,
// files written, requests sent or things opened than one tap of the key did
// (tests/app/data/held_key_walk.py). On the way: a button takes Return where it takes Space, and
// what a key opened gives the focus back to it when it closes.
//
// The windows are walked in parts, each a test case of its own that CTest runs beside the
// others: the main window's pages; the dictionary; the settings with their sheet, the update box
// and the sign-in window; the meetings screens; the cards a start puts up; the onboarding; the
// voice-profile run.
// Each part's program runs on two processors; each hold takes one of the two repeat rates in
// turn, beside a stress-ng worker on each of those processors while the key is down.
// ORVELLA_HELD_KEYS_FULL=1 walks the whole matrix: every hold at both rates, idle and beside two
// workers for each of the part's processors.
#include "DataFolder.h"
#include "FakeHttpServer.h"
#include "RunningProgram.h"
#include "SessionTools.h"
#include "TestEnvironment.h"
#include "WalkedHome.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <sched.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// One screen of a walk (see tests/app/data/held_key_walk.py for each member).
struct Screen {
    QString name;
    QString window = u"Orvella"_s;
    QStringList enter;
    QString anchor;
    QStringList back;
    QString within;
    QStringList skip;
    QStringList ignore;
    QStringList rows;
    QStringList last;
    QString then;
};

// The sidebar's pages, walked with the main window's pages and skipped everywhere else.
const QStringList sidebar = {u"Home"_s, u"History"_s, u"Meetings"_s, u"Dictionary"_s, u"Settings"_s, u"Sign in"_s};

// A user's amount of saved things: lists long enough that a key acting again would reach the
// next row.
const WalkedHome::Amounts savedThings{.rules = 60};

class HeldKeysSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION_DISPLAY();
        ASSERT_TRUE(bin.isValid());
        WalkedHome::installOpeners(bin.path(), opened());
        const std::string words = R"({"text":"We go over the budget for the next quarter."})";
        server.reply("POST", "/openai/v1/audio/transcriptions", {.body = words});
        server.reply("POST", "/openai/v1/audio/transcriptions", {.body = R"({"text":""})"});
        server.reply("POST", "/v1beta/models/gemini-2.0-flash:generateContent",
                     {.body = WalkedHome::geminiAnswer("TITLE: Budget review\n\nSUMMARY:\nTwo services move to save money.\n")});
        // The number of requests the program sent, for the walk to count.
        QObject::connect(&requestCount, &QTimer::timeout, [this] {
            const QByteArray count = QByteArray::number(qsizetype(server.requests().size()));
            if (count != written)
                TestEnvironment::writeFile(requestsFile(), written = count);
        });
        requestCount.start(20);
    }

    // The processors of the part `index`: two of those this test may use (a run pinned to some
    // of the machine's keeps to them; the same two for every part where it may use two). The
    // program, the walk and the load run on them.
    static void runOnTwoProcessors(int index)
    {
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
            return;
        QList<int> processors;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed))
                processors.append(cpu);
        if (processors.isEmpty())
            return;
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(processors[(2 * index) % processors.size()], &set);
        CPU_SET(processors[(2 * index + 1) % processors.size()], &set);
        sched_setaffinity(0, sizeof set, &set);
    }

    // The program on an onboarded home with its saved things, its main window up.
    void startOnSavedThings(RunningProgram &program)
    {
        RunningProgram::seedOnboardedGuest();
        WalkedHome::seed(savedThings);
        QProcessEnvironment env = environment();
        env.insert(u"ORVELLA_TRAY_WAIT_MS"_s, u"1000"_s);
        ASSERT_TRUE(program.start(env));
        ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s)) << qPrintable(program.log());
    }

    QString opened() const { return bin.filePath(u"opened"_s); }
    QString requestsFile() const { return bin.filePath(u"requests"_s); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = RunningProgram::sessionEnvironment();
        RunningProgram::pointServicesAt(env, server, server);
        // No backend: the sign-in buttons say so instead of waiting for a browser.
        env.remove(u"ORVELLA_BACKEND_URL"_s);
        env.insert(u"GROQ_API_KEY"_s, u"groq-key"_s);
        env.insert(u"GEMINI_API_KEY"_s, u"gemini-key"_s);
        env.insert(u"PATH"_s, bin.path() + u':' + env.value(u"PATH"_s));
        return env;
    }

    QByteArray planOf(const QList<Screen> &screens, const QStringList &skip) const
    {
        auto array = [](const QStringList &list) { return QJsonArray::fromStringList(list); };
        QJsonArray all;
        for (const Screen &s : screens) {
            QJsonObject o{{u"name"_s, s.name}, {u"window"_s, s.window}, {u"enter"_s, array(s.enter)},
                          {u"back"_s, array(s.back)}, {u"skip"_s, array(s.skip)}, {u"ignore"_s, array(s.ignore)},
                          {u"last"_s, array(s.last)},
                          {u"rows"_s, array(s.rows)}};
            for (const auto &[key, value] : {std::pair{u"anchor"_s, s.anchor}, {u"within"_s, s.within}, {u"then"_s, s.then}})
                if (!value.isEmpty())
                    o[key] = value;
            all.append(o);
        }
        // The desktop's two usual repeat rates (GNOME's and Xfce's, and a quick typist's). By
        // default each hold takes one of them in turn, beside a stress-ng worker a processor
        // while the key is down (the program reads its events late, as on a busy desktop; the
        // load is kept to the holds, where the repeats come: on a machine of two processors
        // the walks' workers would otherwise take them from the tests beside the walk all
        // along); the whole matrix holds every key at both rates, idle and beside two workers
        // a processor.
        const bool full = qEnvironmentVariableIntValue("ORVELLA_HELD_KEYS_FULL") == 1;
        QJsonArray conditions;
        for (const int workers : full ? QList{0, 2} : QList{1})
            for (const auto &[delay, perSecond] : {std::pair{500, 30}, {250, 40}})
                conditions.append(QJsonArray{delay, perSecond, workers});
        return QJsonDocument(QJsonObject{{u"application"_s, u"Orvella"_s},
                                         {u"screens"_s, all},
                                         {u"conditions"_s, conditions},
                                         {u"alternate"_s, !full},
                                         {u"data"_s, DataFolder::configDir()},
                                         {u"opened"_s, opened()},
                                         {u"requests"_s, requestsFile()},
                                         {u"close"_s, array({u"Not now"_s, u"Cancel"_s, u"OK"_s, u"Close"_s})},
                                         {u"skip"_s, array(skip + QStringList{u"Quit Orvella"_s})}})
            .toJson(QJsonDocument::Compact);
    }

    // Walks `screens` of the program; every line of the walk is kept in `walked`.
    void walk(const QList<Screen> &screens, const QStringList &skip = sidebar)
    {
        QString out, err;
        EXPECT_TRUE(RunningProgram::runScript(QStringLiteral(ORVELLA_HELD_KEY_WALK), {QString::fromUtf8(planOf(screens, skip))},
                                              &out, &err, 60min))
            << qPrintable(err) << qPrintable(out);
        walked += out.split(u'\n', Qt::SkipEmptyParts);
    }

    // No fault, and every screen had stops held on.
    void expectHeldOnce(const QStringList &screens)
    {
        const QStringList faults = walked.filter(QRegularExpression(u"^fault\\|"_s));
        EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(u'\n')) << "\n\nthe walk:\n" << qPrintable(walked.join(u'\n'));
        for (const QString &screen : screens)
            EXPECT_FALSE(walked.filter(u"held|"_s + screen + u'|').isEmpty()) << "no stop held on " << qPrintable(screen);
    }

    QTemporaryDir bin;
    FakeHttpServer server;
    QTimer requestCount;
    QByteArray written;
    QStringList walked;
};

TEST_F(HeldKeysSessionTest, MainWindowPages)
{
    runOnTwoProcessors(0);
    RunningProgram program;
    ASSERT_NO_FATAL_FAILURE(startOnSavedThings(program));
    walk({{.name = u"Home"_s, .enter = {u"page tab:Home"_s}, .rows = {u"Dec "_s}},
          {.name = u"History"_s, .enter = {u"page tab:History"_s}, .rows = {u"Dec "_s}}},
         {});
    expectHeldOnce({u"Home"_s, u"History"_s});
    EXPECT_TRUE(program.stop());
}

// The dictionary's rules and snippets, whose delete buttons hand the focus to the next row.
TEST_F(HeldKeysSessionTest, Dictionary)
{
    runOnTwoProcessors(8);
    RunningProgram program;
    ASSERT_NO_FATAL_FAILURE(startOnSavedThings(program));
    walk({{.name = u"Dictionary"_s, .enter = {u"page tab:Dictionary"_s}, .rows = {u"Delete snippet"_s}}});
    expectHeldOnce({u"Dictionary"_s});
    EXPECT_TRUE(program.stop());
}

// The settings' General and Writing sections and the profile sheet.
TEST_F(HeldKeysSessionTest, Settings)
{
    runOnTwoProcessors(1);
    RunningProgram::seedOnboardedGuest();
    TestEnvironment::writeFile(DataFolder::filePath(u"config.json"_s), R"({"profession": "lawyer"})");
    RunningProgram program;
    QProcessEnvironment env = environment();
    env.insert(u"ORVELLA_TRAY_WAIT_MS"_s, u"1000"_s);
    ASSERT_TRUE(program.start(env));
    ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s)) << qPrintable(program.log());
    walk({{.name = u"General"_s, .enter = {u"page tab:Settings"_s, u"page tab:General"_s}},
          {.name = u"Writing"_s, .enter = {u"page tab:Settings"_s, u"page tab:Writing"_s}},
          // The chips are alike: two of them.
          {.name = u"Profile"_s,
           .enter = {u"page tab:Settings"_s, u"page tab:Writing"_s, u"push button:Edit profile details"_s},
           .within = u"dialog:Edit profile"_s, .rows = {u""_s}, .last = {u"Done"_s}}});
    expectHeldOnce({u"General"_s, u"Writing"_s, u"Profile"_s});
    EXPECT_TRUE(program.stop());
}

// The settings' Voice and Account sections, the update box "Check for updates" opens, and the
// sign-in window.
TEST_F(HeldKeysSessionTest, Account)
{
    runOnTwoProcessors(2);
    RunningProgram::seedOnboardedGuest();
    server.reply("GET", "/", {.body = "<rss><channel><item><title>Version 0.1</title></item></channel></rss>"});
    RunningProgram program;
    QProcessEnvironment env = environment();
    env.insert(u"ORVELLA_TRAY_WAIT_MS"_s, u"1000"_s);
    ASSERT_TRUE(program.start(env));
    ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s)) << qPrintable(program.log());
    const QStringList account = {u"page tab:Settings"_s, u"page tab:Account"_s};
    walk({{.name = u"Voice"_s, .enter = {u"page tab:Settings"_s, u"page tab:Voice"_s},
           .skip = {u"Set up voice profile"_s}},
          {.name = u"Account"_s, .enter = account},
          // The box's one control closes it: held once. (Held on "Check for updates" above, the
          // key opens the box and presses nothing in it, and closing it gives the focus back.)
          {.name = u"Update"_s, .window = u"Check for Updates"_s,
           .enter = account + QStringList{u"push button:Check for updates"_s}, .skip = {u"*"_s}, .last = {u"OK"_s}},
          {.name = u"Sign in"_s, .window = u"Sign in"_s, .enter = {u"push button:Sign in"_s}}});
    expectHeldOnce({u"Voice"_s, u"Account"_s, u"Update"_s, u"Sign in"_s});
    EXPECT_TRUE(program.stop());
}

// The saved meetings, one of them and the question before one is deleted.
TEST_F(HeldKeysSessionTest, Meetings)
{
    runOnTwoProcessors(3);
    RunningProgram program;
    ASSERT_NO_FATAL_FAILURE(startOnSavedThings(program));
    const QStringList back = {u"push button:Back to Meetings"_s};
    const QStringList allMeetings = {u"page tab:Meetings"_s, u"push button:All meetings"_s};
    walk({{.name = u"All meetings"_s, .enter = allMeetings, .anchor = u"text:Search meetings"_s, .back = back,
           .rows = {u"Budget review"_s}},
          // "Make notes" and its "Optional focus" (Return there makes the notes too) go when the
          // notes come (the card shows them in their place): there is no coming back to them
          // for the hold.
          {.name = u"Meeting"_s, .enter = allMeetings + QStringList{u"push button:Budget review 298*"_s},
           .anchor = u"push button:Export"_s, .back = back, .skip = {u"Delete this meeting"_s, u"Make notes"_s, u"Optional focus"_s}},
          {.name = u"Delete?"_s,
           .enter = allMeetings + QStringList{u"push button:Budget review 297*"_s, u"push button:Delete this meeting"_s},
           .back = back, .within = u"dialog:Delete this meeting?"_s, .skip = {u"Delete"_s}}});
    expectHeldOnce({u"All meetings"_s, u"Meeting"_s, u"Delete?"_s});
    EXPECT_TRUE(program.stop());
}

// The meetings tab's own screen, a meeting recorded live and its review.
TEST_F(HeldKeysSessionTest, MeetingLive)
{
    runOnTwoProcessors(4);
    RunningProgram program;
    ASSERT_NO_FATAL_FAILURE(startOnSavedThings(program));
    const QStringList back = {u"push button:Back to Meetings"_s};
    // The calendar row's "Turn on" is left alone: once pressed, "Record meeting" started no
    // meeting in this session.
    walk({{.name = u"Meetings"_s, .enter = {u"page tab:Meetings"_s}, .anchor = u"push button:Record meeting"_s,
           .back = back, .skip = {u"Turn on"_s}, .rows = {u"Budget review"_s}, .last = {u"Record meeting"_s}},
          // The meeting's chunks go out to be transcribed as it runs.
          {.name = u"Live"_s, .enter = {u"page tab:Meetings"_s}, .anchor = u"push button:Stop"_s,
           .ignore = {u"requests"_s}, .rows = {u"Bookmark"_s, u"Remove bookmark"_s}, .last = {u"Stop"_s}},
          // "Copy" puts the transcript on the clipboard, which the walk does not count: what it
          // shows for a moment ("Copied") is all a hold could change, and the review's own
          // saving and notes come and go beside it.
          {.name = u"Review"_s, .enter = {u"page tab:Meetings"_s}, .anchor = u"push button:Done"_s,
           .skip = {u"Copy"_s}, .rows = {u"Bookmark"_s, u"Remove bookmark"_s}, .last = {u"Done"_s}}});
    expectHeldOnce({u"Meetings"_s, u"Live"_s, u"Review"_s});
    EXPECT_TRUE(program.stop());
}

// The cards a start puts up by itself where there is a tray: the welcome-back card, then
// (without a microphone, the rename not yet acknowledged) the re-grant prompt.
TEST_F(HeldKeysSessionTest, Cards)
{
    runOnTwoProcessors(5);
    RunningProgram::seedOnboardedGuest();
    QFile::remove(DataFolder::filePath(u".renamed_to_orv_v1"_s));
    ASSERT_TRUE(runTool(u"pactl"_s, {u"set-default-source"_s, u"orvella_sink.monitor"_s}));
    QProcess tray;
    tray.start(u"/usr/bin/python3"_s,
               {u"-m"_s, u"dbusmock"_s, u"--session"_s, u"--template"_s, QStringLiteral(ORVELLA_WATCHER_TEMPLATE)});
    ASSERT_TRUE(tray.waitForStarted());
    ASSERT_TRUE(TestEnvironment::waitFor([] {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(u"org.kde.StatusNotifierWatcher"_s).value();
    }, 60s));
    RunningProgram program;
    QProcessEnvironment env = environment();
    env.insert(u"ORVELLA_TRAY_WAIT_MS"_s, u"180000"_s);
    ASSERT_TRUE(program.start(env));
    ASSERT_TRUE(RunningProgram::waitForWindow(u"Welcome back"_s)) << qPrintable(program.log());
    // The card's buttons take no focus: Return is its "Got it", and the prompt that comes after
    // it takes nothing of the held key.
    walk({{.name = u"Welcome back"_s, .window = u"Welcome back"_s, .skip = {u"*"_s}, .last = {u"default"_s}},
          {.name = u"Re-grant"_s, .anchor = u"We renamed Murmo to Orvella"_s, .last = {u"I'll do it later"_s}}});
    expectHeldOnce({u"Welcome back"_s, u"Re-grant"_s});
    EXPECT_TRUE(program.stop());
    tray.terminate();
    tray.waitForFinished(5000);
    runTool(u"pactl"_s, {u"set-default-source"_s, u"orvella_mic"_s});
}

// The onboarding of a first start, step by step, each step's way on held too (the walk comes
// back with "Back"); "Start dictating" ends it, and the main window comes with the keyboard.
TEST_F(HeldKeysSessionTest, Onboarding)
{
    runOnTwoProcessors(6);
    QDir(DataFolder::configDir()).removeRecursively();
    RunningProgram program;
    ASSERT_TRUE(program.start(environment()));
    ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s)) << qPrintable(program.log());
    const QStringList back = {u"push button:Back"_s};
    // The way to each step, from the first (where "Back" may have led).
    QStringList way = {u"Continue without an account?"_s};
    const auto on = [&way](const QStringList &more) { return way += more; };
    // The header's "Back" is one control of every step: held on the language step. From the
    // voice step on there is no way back: what leads on is held last.
    const QStringList skipBack = {u"Back"_s};
    walk({{.name = u"Login"_s, .anchor = u"heading:Welcome to Orvella"_s, .skip = {u"Continue without an account"_s},
           .last = {u"Continue without an account"_s}},
          {.name = u"Welcome"_s, .enter = way, .anchor = u"push button:Let’s go"_s, .back = back, .skip = skipBack},
          {.name = u"Language"_s, .enter = on({u"Let’s go"_s}), .anchor = u"Pick your language"_s, .back = back,
           .rows = {u""_s}},
          {.name = u"Permissions"_s, .enter = on({u"radio button:English!"_s}), .anchor = u"Two quick permissions"_s,
           .back = back, .skip = skipBack},
          {.name = u"Practice"_s, .enter = on({u"Continue"_s}), .anchor = u"Give it a try"_s, .back = back,
           .skip = skipBack},
          {.name = u"Voice"_s, .enter = on({u"Skip for now"_s}), .anchor = u"Teach it your voice"_s, .back = back,
           .skip = skipBack, .last = {u"Skip for now"_s}},
          {.name = u"Features"_s, .enter = on({u"Skip for now"_s}), .anchor = u"Everything you need"_s, .back = back,
           .skip = skipBack, .last = {u"Continue"_s}},
          {.name = u"E-mail"_s, .enter = on({u"Continue"_s}), .anchor = u"link:Skip"_s, .back = back,
           .skip = {u"Back"_s, u"Continue"_s}, .last = {u"Skip"_s}},
          {.name = u"Done"_s, .enter = on({u"Skip"_s}), .anchor = u"push button:Start dictating"_s, .back = back,
           .skip = skipBack, .last = {u"Start dictating"_s}, .then = u"Orvella"_s}});
    expectHeldOnce({u"Login"_s, u"Welcome"_s, u"Language"_s, u"Permissions"_s, u"Practice"_s, u"Voice"_s,
                    u"Features"_s, u"E-mail"_s});
    EXPECT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
    EXPECT_TRUE(program.stop());
}

// The voice-profile run Settings → Voice opens: its microphone choice, practice and recording,
// each step's way on held too.
TEST_F(HeldKeysSessionTest, VoiceProfileRun)
{
    runOnTwoProcessors(7);
    RunningProgram::seedOnboardedGuest();
    RunningProgram program;
    QProcessEnvironment env = environment();
    env.insert(u"ORVELLA_TRAY_WAIT_MS"_s, u"1000"_s);
    ASSERT_TRUE(program.start(env));
    ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s)) << qPrintable(program.log());
    const QStringList open = {u"page tab:Settings"_s, u"page tab:Voice"_s, u"push button:Set up voice profile"_s};
    // The run has no way back but its end: "Cancel", and the run opened again.
    const QStringList back = {u"link:Cancel"_s, u"push button:Cancel"_s};
    // The practice step has no way back: its "Skip for now" is held last, and leads to the
    // voice step.
    walk({{.name = u"Microphone"_s, .enter = open, .anchor = u"Continue"_s, .back = back},
          {.name = u"Run practice"_s, .enter = open + QStringList{u"Continue"_s}, .anchor = u"Give it a try"_s,
           .back = back, .skip = {u"Skip for now"_s}, .last = {u"Skip for now"_s}},
          {.name = u"Run voice"_s, .enter = open + QStringList{u"Continue"_s, u"Skip for now"_s},
           .anchor = u"Teach it your voice"_s, .back = back}});
    expectHeldOnce({u"Microphone"_s, u"Run practice"_s, u"Run voice"_s});
    EXPECT_TRUE(program.stop());
}

} // namespace
