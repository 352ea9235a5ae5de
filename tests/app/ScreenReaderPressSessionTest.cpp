// Every control of every window pressed as a screen reader presses it, through AT-SPI's action
// interface (the first action a control offers, then its "Press" or "Toggle"), and each press
// checked to do what a click does: a state, page, window or list changed, something opened or
// was copied. On the way every element of every window is read for what a screen reader meets:
// no role "unknown", no alert without a name and a place; and the lists that scroll (the
// dictations, the rules) are scrolled down and back up with the wheel and then read in the order
// the screen shows. The windows are walked in
// the running program: the welcome-back card, the re-grant prompt, the call prompt, the main
// window with its pages, sections, sheet, meeting screens, the update box and the sign-in window,
// the onboarding, and the card a dictation without a speech-to-text key shows.
#include "DataFolder.h"
#include "FakeHttpServer.h"
#include "RunningProgram.h"
#include "SessionTools.h"
#include "SessionTray.h"
#include "TestEnvironment.h"
#include "WalkedHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// One screen of a walk (see tests/support/atspi_press.py for each member).
struct Screen {
    QString name;
    QString window = u"Orvella"_s;
    QStringList enter;
    QString anchor;
    QStringList back;
    QString within;
    QStringList skip;
    QStringList rows;
    QStringList last;
    QStringList volatileNames;
    QList<QPair<QString, QString>> fill;
    QStringList first;
    bool choicesAct = false;
    QStringList scroll;
};

QByteArray planOf(const QList<Screen> &screens, const QString &opened)
{
    auto array = [](const QStringList &list) { return QJsonArray::fromStringList(list); };
    QJsonArray all;
    for (const Screen &s : screens) {
        QJsonObject o{{u"name"_s, s.name}, {u"window"_s, s.window}, {u"enter"_s, array(s.enter)},
                      {u"back"_s, array(s.back)}, {u"skip"_s, array(s.skip)}, {u"last"_s, array(s.last)},
                      {u"rows"_s, array(s.rows)}, {u"volatile"_s, array(s.volatileNames)}};
        if (!s.anchor.isEmpty())
            o[u"anchor"_s] = s.anchor;
        if (!s.within.isEmpty())
            o[u"within"_s] = s.within;
        QJsonArray fill;
        for (const auto &[field, text] : s.fill)
            fill.append(QJsonArray{field, text});
        o[u"fill"_s] = fill;
        o[u"first"_s] = array(s.first);
        o[u"choices_act"_s] = s.choicesAct;
        o[u"scroll"_s] = array(s.scroll);
        all.append(o);
    }
    return QJsonDocument(QJsonObject{{u"screens"_s, all},
                                     {u"opened"_s, opened},
                                     // What a press saves, a choice that shows nothing else.
                                     {u"files"_s, array({DataFolder::filePath(u"config.json"_s)})},
                                     {u"close"_s, array({u"Not now"_s, u"Cancel"_s, u"OK"_s, u"Done"_s, u"Close"_s})},
                                     {u"lasting"_s, array({u"Orvella pill"_s})},
                                     {u"skip"_s, array({u"Quit Orvella"_s})}})
        .toJson(QJsonDocument::Compact);
}

class ScreenReaderPressSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION_DISPLAY();
        ASSERT_TRUE(bin.isValid());
        WalkedHome::installOpeners(bin.path(), opened());
        // Meetings are transcribed twice, then hear nothing more: the live screen stands still.
        const std::string words = R"({"text":"We go over the budget for the next quarter."})";
        server.reply("POST", "/openai/v1/audio/transcriptions", {.body = words});
        server.reply("POST", "/openai/v1/audio/transcriptions", {.body = words});
        server.reply("POST", "/openai/v1/audio/transcriptions", {.body = R"({"text":""})"});
        server.reply("POST", "/v1beta/models/gemini-2.0-flash:generateContent",
                     {.body = WalkedHome::geminiAnswer("TITLE: Budget review 1 with notes\n\nSUMMARY:\nTwo services move to save money.\n")});
    }

    QString opened() const { return bin.filePath(u"opened"_s); }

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

    // Walks `screens` of `application`; every line of the walk is kept in `walked`.
    void walk(const QString &application, const QList<Screen> &screens)
    {
        QStringList lines;
        QString error;
        EXPECT_TRUE(RunningProgram::pressEvery(application, planOf(screens, opened()), &lines, &error))
            << qPrintable(error) << qPrintable(lines.join(u'\n'));
        walked += lines;
    }

    bool pressed(const QString &screen, const QString &name, const QString &action) const
    {
        return std::any_of(walked.begin(), walked.end(), [&](const QString &line) {
            const QStringList f = line.split(u'|');
            return f.size() >= 6 && f[0] == u"pressed"_s && f[1] == screen && f[3] == name && f[4] == action;
        });
    }

    QTemporaryDir bin;
    FakeHttpServer server;
    QStringList walked;
};

TEST_F(ScreenReaderPressSessionTest, EveryControlOfEveryWindowAnswersThePressAsAClick)
{
    // The cards the program puts up by itself at a start with a tray: the welcome-back card,
    // then (without a microphone, the rename not yet acknowledged) the re-grant prompt, and the
    // call prompt of a Zoom call.
    {
        RunningProgram::seedOnboardedGuest();
        QFile::remove(DataFolder::filePath(u".renamed_to_orv_v1"_s));
        ASSERT_TRUE(runTool(u"pactl"_s, {u"set-default-source"_s, u"orvella_sink.monitor"_s}));
        SessionTray tray;
        ASSERT_TRUE(tray.start());
        RunningProgram program;
        QProcessEnvironment env = environment();
        env.insert(u"ORVELLA_TRAY_WAIT_MS"_s, u"180000"_s);
        ASSERT_TRUE(program.start(env));
        ASSERT_TRUE(RunningProgram::waitForWindow(u"Welcome back"_s)) << qPrintable(program.log());
        walk(u"Orvella"_s, {
            {.name = u"Welcome back"_s, .window = u"Welcome back"_s, .skip = {u"Open app"_s}, .last = {u"Got it"_s}},
            {.name = u"Re-grant"_s, .enter = {u"Got it"_s}, .anchor = u"We renamed Murmo to Orvella"_s,
             .last = {u"I'll do it later"_s}},
        });
        ASSERT_TRUE(runTool(u"pactl"_s, {u"set-default-source"_s, u"orvella_mic"_s}));
        auto recorder = WalkedHome::startAsZoom(u"parec"_s, {u"--raw"_s, u"/dev/null"_s});
        auto player = WalkedHome::startAsZoom(u"paplay"_s, {u"--raw"_s, u"/dev/zero"_s});
        ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella call prompt"_s)) << qPrintable(program.log());
        walk(u"Orvella"_s, {{.name = u"Call prompt"_s, .window = u"Orvella call prompt"_s, .skip = {u"Record"_s},
                             .last = {u"Not now"_s}}});
        recorder->kill();
        player->kill();
        EXPECT_TRUE(program.stop());
    }

    // The main window, its pages, sections, sheet and meeting screens, and the windows it opens,
    // over saved rules, snippets, dictations and meetings; without a tray its sidebar quits.
    {
        RunningProgram::seedOnboardedGuest();
        TestEnvironment::writeFile(DataFolder::filePath(u"config.json"_s), R"({"profession": "lawyer"})");
        WalkedHome::seed({});
        RunningProgram program;
        QProcessEnvironment env = environment();
        env.insert(u"ORVELLA_TRAY_WAIT_MS"_s, u"1000"_s);
        ASSERT_TRUE(program.start(env));
        ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s)) << qPrintable(program.log());
        const QStringList meetings = {u"push button:Back to Meetings"_s};
        const QString clock = u"\\d+:\\d\\d"_s;
        walk(u"Orvella"_s, {
            {.name = u"Home"_s, .enter = {u"page tab:Home"_s}, .rows = {u"push button:Dec"_s}},
            {.name = u"History"_s, .enter = {u"page tab:History"_s},
             .rows = {u"push button:Expand"_s, u"push button:Collapse"_s, u"push button:Cop"_s},
             .scroll = {u"list item:"_s}},
            {.name = u"Dictionary"_s, .enter = {u"page tab:Dictionary"_s},
             .rows = {u"push button:Delete rule"_s, u"push button:Delete snippet"_s},
             .fill = {{u"text:When I say"_s, u"see you"_s}, {u"text:Write"_s, u"CU"_s},
                      {u"text:Snippet trigger"_s, u"my phone"_s}, {u"text:Snippet text"_s, u"555 0100"_s}},
             .scroll = {u"push button:Delete rule"_s}},
            {.name = u"All meetings"_s, .enter = {u"page tab:Meetings"_s, u"push button:All meetings"_s},
             .anchor = u"text:Search meetings"_s, .back = meetings, .rows = {u"push button:Budget review"_s}},
            {.name = u"Meeting"_s,
             .enter = {u"page tab:Meetings"_s, u"push button:All meetings"_s,
                       u"push button:Budget review 298*"_s},
             .anchor = u"push button:Export"_s, .back = meetings, .skip = {u"Delete this meeting"_s},
             .scroll = {u"label:Speaker"_s}},
            {.name = u"Delete?"_s,
             .enter = {u"page tab:Meetings"_s, u"push button:All meetings"_s,
                       u"push button:Budget review 297*"_s, u"push button:Delete this meeting"_s},
             .back = meetings, .within = u"dialog:Delete this meeting?"_s, .last = {u"Delete"_s}},
            {.name = u"Meetings"_s, .enter = {u"page tab:Meetings"_s}, .anchor = u"push button:Record meeting"_s,
             .back = meetings, .rows = {u"push button:Budget review"_s}, .last = {u"Record meeting"_s}},
            {.name = u"Live"_s, .enter = {u"page tab:Meetings"_s}, .anchor = u"push button:Stop"_s,
             .rows = {u"check box:Bookmark"_s, u"check box:Remove bookmark"_s}, .last = {u"Stop"_s},
             .volatileNames = {clock}},
            {.name = u"Review"_s, .enter = {u"page tab:Meetings"_s}, .anchor = u"push button:Done"_s,
             .rows = {u"check box:Bookmark"_s, u"check box:Remove bookmark"_s}, .last = {u"Done"_s},
             .fill = {{u"text:Add an email"_s, u"robin@example.com"_s}},
             // The address added first, so that "Use these every time" has one to keep.
             .first = {u"push button:Email to you"_s, u"push button:Add"_s, u"push button:Use these every time"_s}},
            {.name = u"Settings/General"_s, .enter = {u"page tab:Settings"_s, u"page tab:General"_s}},
            {.name = u"Settings/Writing"_s, .enter = {u"page tab:Settings"_s, u"page tab:Writing"_s}},
            {.name = u"Profile"_s,
             .enter = {u"page tab:Settings"_s, u"page tab:Writing"_s, u"push button:Edit profile details"_s},
             .within = u"dialog:Edit profile"_s, .rows = {u"check box:"_s}, .last = {u"Done"_s}},
            {.name = u"Settings/Voice"_s, .enter = {u"page tab:Settings"_s, u"page tab:Voice"_s}},
            {.name = u"Settings/Account"_s, .enter = {u"page tab:Settings"_s, u"page tab:Account"_s}},
            {.name = u"Update"_s, .window = u"Check for Updates"_s,
             .enter = {u"page tab:Settings"_s, u"page tab:Account"_s, u"push button:Check for updates"_s}},
            {.name = u"Sign in"_s, .window = u"Sign in"_s, .enter = {u"push button:Sign in"_s}, .last = {u"Not now"_s}},
        });
        // A call, recorded from its prompt; then the sidebar quits.
        auto recorder = WalkedHome::startAsZoom(u"parec"_s, {u"--raw"_s, u"/dev/null"_s});
        auto player = WalkedHome::startAsZoom(u"paplay"_s, {u"--raw"_s, u"/dev/zero"_s});
        ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella call prompt"_s)) << qPrintable(program.log());
        walk(u"Orvella"_s, {
            {.name = u"Call prompt"_s, .window = u"Orvella call prompt"_s, .skip = {u"Not now"_s}, .last = {u"Record"_s}},
            {.name = u"Quit"_s, .enter = {u"page tab:Meetings"_s}, .skip = {u"*"_s}, .last = {u"Stop"_s, u"Quit Orvella"_s}},
        });
        recorder->kill();
        player->kill();
        EXPECT_TRUE(program.waitForExit()) << qPrintable(program.log());
        EXPECT_TRUE(program.exitedCleanly());
    }

    // The onboarding of a first start, step by step; "Start dictating" ends it.
    {
        QDir(DataFolder::configDir()).removeRecursively();
        RunningProgram program;
        ASSERT_TRUE(program.start(environment()));
        ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s)) << qPrintable(program.log());
        const QStringList back = {u"push button:Back"_s};
        walk(u"Orvella"_s, {
            {.name = u"Login"_s, .anchor = u"heading:Welcome to Orvella"_s, .last = {u"Continue without an account"_s}},
            {.name = u"Welcome"_s, .enter = {u"Continue without an account"_s}, .anchor = u"push button:Let’s go"_s,
             .last = {u"Let’s go"_s}},
            // A language card picked moves on to the next step, whether it was chosen or not.
            {.name = u"Language"_s, .enter = {u"Let’s go"_s}, .anchor = u"Pick your language"_s, .back = back,
             .rows = {u"radio button:"_s}, .choicesAct = true},
            {.name = u"Permissions"_s, .enter = {u"radio button:English!"_s}, .anchor = u"Two quick permissions"_s,
             .back = back, .last = {u"Continue"_s}},
            {.name = u"Practice"_s, .enter = {u"Continue"_s}, .anchor = u"Give it a try"_s, .back = back,
             .last = {u"Skip for now"_s}},
            {.name = u"Voice"_s, .enter = {u"Skip for now"_s}, .anchor = u"Teach it your voice"_s, .back = back,
             .last = {u"Skip for now"_s}},
            {.name = u"Features"_s, .enter = {u"Skip for now"_s}, .anchor = u"Everything you need"_s, .back = back,
             .last = {u"Continue"_s}},
            {.name = u"E-mail"_s, .enter = {u"Continue"_s}, .anchor = u"link:Skip"_s, .back = back,
             .last = {u"Skip"_s}},
            {.name = u"Done"_s, .enter = {u"Skip"_s}, .anchor = u"push button:Start dictating"_s, .back = back,
             .last = {u"Start dictating"_s}},
        });
        EXPECT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
        EXPECT_TRUE(program.stop());
    }

    // The card a dictation without a speech-to-text key shows: its words with the command that
    // stores a key, "Copy" and "Close", read and pressed as a screen reader reads and presses.
    {
        RunningProgram::seedOnboardedGuest();
        RunningProgram program;
        QProcessEnvironment env = environment();
        env.remove(u"GROQ_API_KEY"_s);
        env.insert(u"ORVELLA_TRAY_WAIT_MS"_s, u"1000"_s);
        ASSERT_TRUE(program.start(env));
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
        const QString speech = bin.filePath(u"speech.wav"_s);
        ASSERT_TRUE(runTool(u"espeak-ng"_s, {u"-w"_s, speech, u"Please write this down for me."_s}));
        ASSERT_TRUE(program.dictate(speech)) << qPrintable(program.log());
        ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella answer"_s)) << qPrintable(program.log());
        const QList<RunningProgram::Element> card = RunningProgram::tree(u"Copy"_s);
        EXPECT_TRUE(std::any_of(card.begin(), card.end(), [](const RunningProgram::Element &e) {
            return e.role == u"label"_s && e.name.startsWith(u"A speech-to-text key is needed."_s)
                && e.name.contains(u"secret-tool store"_s);
        })) << qPrintable(RunningProgram::describe(card));
        walk(u"Orvella"_s, {{.name = u"Missing key"_s, .window = u"Orvella answer"_s, .last = {u"Close"_s}}});
        EXPECT_TRUE(RunningProgram::waitForNoWindow(u"Orvella answer"_s));
        EXPECT_TRUE(program.stop());
    }

    // No press went unheard, nothing is read out as unknown or empty.
    const QStringList faults = walked.filter(QRegularExpression(u"^fault\\|"_s));
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(u'\n')) << "\n\nthe walk:\n" << qPrintable(walked.join(u'\n'));
    // Every list that scrolls was scrolled down and back up, and read in screen order after it.
    for (const QString &list : {u"History|list item:"_s, u"Dictionary|push button:Delete rule"_s, u"Meeting|label:Speaker"_s})
        EXPECT_FALSE(walked.filter(u"scrolled|"_s + list + u'|').isEmpty()) << qPrintable(list);
    // The controls a screen reader could not press before, each with both its actions.
    struct Press { const char *screen, *name, *action; };
    const Press presses[] = {
        {"Dictionary", "Delete rule spoken 00 → Term00", "Press"},
        {"Dictionary", "Add", "Press"},
        {"Dictionary", "Add snippet", "Press"},
        {"Dictionary", "Import glossary", "Press"},
        {"Settings/Writing", "Edit profile details", "Press"},
        {"Settings/Writing", "Translate to English", "Press"},
        {"Settings/Writing", "Translate to English", "Toggle"},
        {"Profile", "Litigation", "Press"},
        {"Profile", "Litigation", "Toggle"},
        {"Profile", "Done", "Press"},
        {"Home", "Meetings", "Press"},
        {"Welcome back", "Got it", "Press"},
        {"Re-grant", "I'll do it later", "Press"},
        {"Call prompt", "Not now", "Press"},
        {"Call prompt", "Record", "Press"},
        {"Missing key", "Copy", "Press"},
        {"Missing key", "Close", "Press"},
        {"Update", "OK", "Press"},
        {"Sign in", "Not now", "Press"},
        {"Done", "Start dictating", "Press"},
        {"Quit", "Quit Orvella", "Press"},
    };
    for (const Press &p : presses)
        EXPECT_TRUE(pressed(QString::fromUtf8(p.screen), QString::fromUtf8(p.name), QString::fromUtf8(p.action)))
            << p.screen << ": " << p.name << " (" << p.action << ")\n" << qPrintable(walked.join(u'\n'));
}

} // namespace
