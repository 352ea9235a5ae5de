// Saved meetings and the review in the running program, with a fake server standing in for
// the speech service and the language model: Export from a meeting's detail saves through the
// save dialog, whatever the title; notes being made when the user quits are in the meeting's
// file; a refinement asked for in the review survives leaving the Meetings tab; what the
// speech service failed on is kept and transcribed on a second try; a failed Export is told.
#include "DataFolder.h"
#include "FakeHttpServer.h"
#include "MeetingSessionTools.h"
#include "PersonKeys.h"
#include "RunningProgram.h"
#include "SessionClipboard.h"
#include "SessionTools.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <algorithm>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using namespace MeetingSession;

const std::string kGemini = "/v1beta/models/gemini-2.0-flash:generateContent";
const std::string kGroqTranscription = "/openai/v1/audio/transcriptions";

std::string geminiAnswer(const std::string &text)
{
    return nlohmann::json{{"candidates", {{{"content", {{"parts", {{{"text", text}}}}}}}}}}.dump();
}

// A saved meeting without notes, in the saved format with its metadata block.
QByteArray meetingText(const QByteArray &subject)
{
    return "# " + subject + "\n\n**Date:** Mar 2, 2026, 3:00 PM  \n**Duration:** 12:10  \n\n## Transcript\n\n"
           "**[0:00] Speaker 1:** We go over the budget for the next quarter.\n\n"
           "**[0:12] Speaker 2:** The cluster costs rise; we move two services.\n\n"
           "\n<!-- MURMO_META\nsubject: " + subject + "\nduration: 12:10\nsegments: 2\nspeakers: 2\n"
           "template: general\nmode: meeting\nMURMO_META -->\n";
}

// A microphone of its own for a recording (its silence is what the fake transcribes): a null
// source made the session's default, the previous default back afterwards.
struct NullMicrophone {
    QString module;
    QString previous;
    bool load()
    {
        QByteArray source, made;
        if (!runTool(u"pactl"_s, {u"get-default-source"_s}, &source)
            || !runTool(u"pactl"_s, {u"load-module"_s, u"module-null-source"_s, u"source_name=meeting_mic"_s}, &made))
            return false;
        previous = QString::fromUtf8(source).trimmed();
        module = QString::fromUtf8(made).trimmed();
        return runTool(u"pactl"_s, {u"set-default-source"_s, u"meeting_mic"_s});
    }
    ~NullMicrophone()
    {
        if (!previous.isEmpty())
            runTool(u"pactl"_s, {u"set-default-source"_s, previous});
        if (!module.isEmpty())
            runTool(u"pactl"_s, {u"unload-module"_s, module});
    }
};

class MeetingNotesSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION_DISPLAY();
        meetings = seedGuestWithoutMeetings();
        ASSERT_TRUE(QDir().mkpath(meetings));
    }

    QString seedMeeting(const QByteArray &subject, const QString &start = u"2026-03-02_15-00-00"_s)
    {
        const QString path = meetings + u"/meeting_"_s + start + u".md"_s;
        TestEnvironment::writeFile(path, meetingText(subject));
        return path;
    }

    void start(RunningProgram &program, const QString &groqKey = QString())
    {
        QProcessEnvironment env = RunningProgram::sessionEnvironment();
        RunningProgram::pointServicesAt(env, server, server);
        env.insert(u"GEMINI_API_KEY"_s, u"gemini-key"_s);
        if (!groqKey.isEmpty())
            env.insert(u"GROQ_API_KEY"_s, groqKey);
        // The quit's waits are what these tests check, not their speed on a busy machine.
        env.insert(u"ORVELLA_EXIT_DRAIN_MS"_s, u"120000"_s);
        ASSERT_TRUE(program.start(env, QProcess::MergedChannels));
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
    }

    // The Meetings tab, then the saved meeting whose row's name begins with `title` (the row
    // adds its date; a name of more than 300 characters shows its head and "…").
    static void openMeeting(const QString &title)
    {
        ASSERT_NO_FATAL_FAILURE(press({u"Meetings"_s}));
        const QString row = meetingRow(title.size() >= 300 ? title.left(300) + u"…"_s : title + u", "_s);
        ASSERT_FALSE(row.isEmpty()) << "no row for " << qPrintable(title);
        ASSERT_NO_FATAL_FAILURE(press({row}));
    }

    // The save dialog answered with Return, as a person does once it has the keyboard.
    static void saveInTheDialog()
    {
        ASSERT_TRUE(RunningProgram::waitForWindow(u"Export"_s)) << "no save dialog";
        ASSERT_TRUE(runTool(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Export$"_s,
                                           u"windowactivate"_s, u"--sync"_s}));
        ASSERT_TRUE(PersonKeys::tap(u"Return"_s));
    }

    // Until the accessible tree holds an element named `name` (bounded by the script's wait).
    static bool shows(const QString &name)
    {
        const QList<RunningProgram::Element> elements = RunningProgram::tree(name);
        return std::any_of(elements.begin(), elements.end(), [&](const auto &e) { return e.name == name; });
    }

    FakeHttpServer server;
    QString meetings;
};

// Export in a saved meeting's detail: the save dialog proposes the title + ".md" in the
// documents folder, a name the folder can hold (a title of 330 characters is cut to 255 bytes
// with ".md", one beginning with "." makes no hidden file), and Return there saves the file
// whole, a "#" in the name included.
TEST_F(MeetingNotesSessionTest, ExportFromADetailSavesTheTitledFileInTheDocumentsFolder)
{
    const QString longTitle = u"Roadmap"_s + QString(u"0123456789"_s).repeated(33).left(323);
    struct Case {
        QString title;
        QString start;
        QString fileName;
    };
    const Case cases[] = {
        {u"Budget kubernetes sync #21"_s, u"2026-03-02_15-00-00"_s, u"Budget kubernetes sync #21.md"_s},
        {longTitle, u"2026-03-03_15-00-00"_s, longTitle.left(252) + u".md"_s},
        {u".hidden plans"_s, u"2026-03-04_15-00-00"_s, u"hidden plans.md"_s},
    };
    const QString documents = TestEnvironment::home() + u"/Documents"_s;
    ASSERT_TRUE(QDir().mkpath(documents));
    std::map<QString, QString> sources;
    for (const Case &c : cases) {
        sources[c.title] = seedMeeting(c.title.toUtf8(), c.start);
        QFile::remove(documents + u'/' + c.fileName);
    }

    RunningProgram program;
    ASSERT_NO_FATAL_FAILURE(start(program));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        ASSERT_LE(c.fileName.toUtf8().size(), 255);
        const QString exported = documents + u'/' + c.fileName;
        ASSERT_NO_FATAL_FAILURE(openMeeting(c.title));
        ASSERT_NO_FATAL_FAILURE(press({u"Export"_s}));
        // The dialog has the keyboard with the proposed name in its field: Return saves.
        ASSERT_NO_FATAL_FAILURE(saveInTheDialog());
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return QFile::exists(exported); }, 60s))
            << qPrintable(QDir(documents).entryList().join(u", "_s)) << "\n" << qPrintable(program.log());
        EXPECT_EQ(readText(exported), readText(sources[c.title]));
        EXPECT_TRUE(RunningProgram::waitForNoWindow(u"Export"_s));
        ASSERT_NO_FATAL_FAILURE(press({u"Back to Meetings"_s}));
    }
    EXPECT_TRUE(program.stop());
}

// A title with double quotes: the dialog would read a quoted name as a list of names and save
// the first one ("Atlas", without ".md"); the name proposed holds none, and the file saved is
// that one, and no other.
TEST_F(MeetingNotesSessionTest, ExportOfAQuotedTitleSavesTheProposedFile)
{
    const QString title = u"Review of \"Atlas\" launch"_s;
    const QString source = seedMeeting(title.toUtf8());
    const QString documents = TestEnvironment::home() + u"/Documents"_s;
    QDir(documents).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(documents));

    RunningProgram program;
    ASSERT_NO_FATAL_FAILURE(start(program));
    ASSERT_NO_FATAL_FAILURE(openMeeting(title));
    ASSERT_NO_FATAL_FAILURE(press({u"Export"_s}));
    ASSERT_NO_FATAL_FAILURE(saveInTheDialog());
    const QString exported = documents + u"/Review of 'Atlas' launch.md"_s;
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return QFile::exists(exported); }, 60s))
        << qPrintable(QDir(documents).entryList().join(u", "_s)) << "\n" << qPrintable(program.log());
    EXPECT_TRUE(RunningProgram::waitForNoWindow(u"Export"_s));
    EXPECT_EQ(readText(exported), readText(source));
    EXPECT_EQ(QDir(documents).entryList(QDir::Files | QDir::Hidden), QStringList{u"Review of 'Atlas' launch.md"_s});
    EXPECT_TRUE(program.stop());
}

// "Make notes" on a saved meeting, then a quit before the answer comes, by SIGTERM and by
// "Quit Orvella": the quit waits for the answer and the notes are in the meeting's file, also
// when they come after the meeting's own 5 s wait, while the end waits for its tasks.
TEST_F(MeetingNotesSessionTest, NotesBeingMadeWhenTheUserQuitsAreInTheFile)
{
    struct Case {
        const char *name;
        bool bySignal;
        std::chrono::milliseconds answerDelay;
    };
    for (const Case &c : {Case{"SIGTERM, past the meeting's wait", true, 8000ms}, Case{"Quit Orvella", false, 1500ms}}) {
        SCOPED_TRACE(c.name);
        const bool bySignal = c.bySignal;
        const QString title = u"Cluster budget"_s;
        const QString path = seedMeeting(title.toUtf8());
        server.reset();
        server.reply("POST", kGemini,
                     {.body = geminiAnswer("TITLE: Cluster budget\n\nSUMMARY:\nTwo services move to save money.\n\n"
                                           "ACTION ITEMS:\n- Move the services\n"),
                      .delay = c.answerDelay});

        RunningProgram program;
        ASSERT_NO_FATAL_FAILURE(start(program));
        ASSERT_NO_FATAL_FAILURE(openMeeting(title));
        ASSERT_NO_FATAL_FAILURE(press({u"Make notes"_s}));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !server.requests("POST", kGemini).empty(); }, 60s))
            << qPrintable(program.log());
        if (bySignal) {
            EXPECT_TRUE(program.stop(3min)) << qPrintable(program.output());
        } else {
            ASSERT_NO_FATAL_FAILURE(press({u"Quit Orvella"_s}));
            EXPECT_TRUE(program.waitForExit(3min)) << qPrintable(program.output());
        }
        const QString saved = readText(path);
        EXPECT_TRUE(saved.contains(u"Two services move to save money."_s)) << qPrintable(saved);
        EXPECT_TRUE(saved.contains(u"The cluster costs rise"_s)) << "the transcript kept";
    }
}

// A refinement typed in the review, then Home and Meetings again while it runs: the review
// shows the writing state, then the refined notes, which are in the meeting's file too.
TEST_F(MeetingNotesSessionTest, ARefinementSurvivesLeavingTheTab)
{
    server.reply("POST", kGroqTranscription,
                 {.body = R"({"text":"We agreed to move two services to cut the cluster budget."})"});
    server.reply("POST", kGemini,
                 {.body = geminiAnswer("TITLE: Cluster budget\n\nSUMMARY:\nA long summary of the budget talk.\n")});
    server.reply("POST", kGemini,
                 {.body = geminiAnswer("TITLE: Short budget\n\nSUMMARY:\nTwo services move.\n"), .delay = 5000ms});

    NullMicrophone microphone;
    ASSERT_TRUE(microphone.load());

    RunningProgram program;
    ASSERT_NO_FATAL_FAILURE(start(program, u"groq-key"_s));
    ASSERT_NO_FATAL_FAILURE(press({u"Meetings"_s, u"Record meeting"_s}));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Meeting mode started"_s)) << qPrintable(program.log());
    // Two seconds of the session's microphone make the meeting's one chunk.
    TestEnvironment::waitFor([] { return false; }, 2s);
    ASSERT_NO_FATAL_FAILURE(press({u"Stop"_s}));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Enhanced meeting notes generated: Cluster budget"_s))
        << qPrintable(program.log());
    const QStringList files = QDir(meetings).entryList({u"*.md"_s}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString path = meetings + u'/' + files.front();

    // The field takes the keyboard through its screen-reader action; the request is typed.
    ASSERT_NO_FATAL_FAILURE(press({u"Ask for changes to the notes"_s}));
    ASSERT_TRUE(PersonKeys::type(u"make it shorter"_s));
    ASSERT_TRUE(PersonKeys::tap(u"Return"_s));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return server.requests("POST", kGemini).size() == 2; }, 60s))
        << qPrintable(program.log());

    ASSERT_NO_FATAL_FAILURE(press({u"Home"_s, u"Meetings"_s}));
    EXPECT_TRUE(shows(u"Writing your notes\u2026"_s)) << "the review forgot the refinement";
    EXPECT_TRUE(shows(u"Short budget"_s)) << qPrintable(program.log());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return readText(path).contains(u"Two services move."_s); }, 60s))
        << qPrintable(readText(path));
    EXPECT_FALSE(readText(path).contains(u"A long summary"_s));
    EXPECT_TRUE(program.stop());
}

// The speech service fails for a meeting's first chunks: their audio is kept beside the
// meeting and their places are marked, in the review and the file. The review's Export into a
// folder it cannot write says so. "Transcribe again" while the service still fails keeps
// everything and says so. Once it answers, "Transcribe again" in the saved meeting's detail
// puts the text in the marks' places and removes the kept audio.
TEST_F(MeetingNotesSessionTest, WhatTheServiceFailedOnIsKeptAndTranscribedOnASecondTry)
{
    const std::string down = R"({"error":{"message":"Service Unavailable"}})";
    server.reply("POST", kGroqTranscription, {.status = 503, .body = down});
    server.reply("POST", kGroqTranscription, {.status = 503, .body = down});
    server.reply("POST", kGroqTranscription, {.body = R"({"text":"And then we closed the call."})"});
    NullMicrophone microphone;
    ASSERT_TRUE(microphone.load());

    RunningProgram program;
    ASSERT_NO_FATAL_FAILURE(start(program, u"groq-key"_s));
    ASSERT_NO_FATAL_FAILURE(press({u"Meetings"_s, u"Record meeting"_s}));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] ERROR: Meeting chunk 1 transcription failed"_s)) << qPrintable(program.log());
    // The third chunk is transcribed: the meeting gets notes once its last chunk is back.
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Meeting segment 2 ["_s)) << qPrintable(program.log());
    ASSERT_NO_FATAL_FAILURE(press({u"Stop"_s}));
    // Every chunk is back (no language model answers: no notes).
    ASSERT_TRUE(program.waitForLog(u"[Murmo] ERROR: Enhanced summarize failed"_s)) << qPrintable(program.log());

    // The review's Export into a folder it cannot write: one that is not there (tests run as
    // root, who writes into any folder that exists). The proposed name is selected in the
    // dialog's field: what is typed replaces it.
    const QString documents = TestEnvironment::home() + u"/Documents"_s;
    ASSERT_TRUE(QDir().mkpath(documents));
    ASSERT_NO_FATAL_FAILURE(press({u"Export"_s}));
    ASSERT_TRUE(RunningProgram::waitForWindow(u"Export"_s)) << "no save dialog";
    ASSERT_TRUE(runTool(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Export$"_s,
                                       u"windowactivate"_s, u"--sync"_s}));
    ASSERT_TRUE(PersonKeys::type(u"gone/meeting_notes.md"_s));
    ASSERT_TRUE(PersonKeys::tap(u"Return"_s));
    EXPECT_TRUE(shows(u"Could not save \u201Cmeeting_notes.md\u201D in "_s + documents + u"/gone"_s))
        << qPrintable(program.log());
    ASSERT_TRUE(RunningProgram::waitForNoWindow(u"Export"_s));

    // What the service failed on: kept and marked at its time.
    EXPECT_TRUE(shows(u"2 parts were not transcribed"_s)) << qPrintable(program.log());
    auto keptAudio = [&] { return QDir(meetings).entryList({u"*.wav"_s}, QDir::Files); };
    const QStringList files = QDir(meetings).entryList({u"*.md"_s}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString path = meetings + u'/' + files.front();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return readText(path).count(u"Audio not transcribed"_s) == 2; }, 60s))
        << qPrintable(readText(path));
    const QStringList kept = keptAudio();
    ASSERT_EQ(kept.size(), 2) << qPrintable(kept.join(u", "_s));
    for (const QString &name : kept)
        EXPECT_TRUE(readText(path).contains(u"[Audio not transcribed, kept in "_s + name + u"]"_s)) << qPrintable(name);
    EXPECT_TRUE(readText(path).contains(u"**[0:00] "_s)) << "the first chunk's place is marked";

    // Still down: everything stays, and the review says so.
    server.reset();
    server.reply("POST", kGroqTranscription, {.status = 503, .body = down});
    ASSERT_NO_FATAL_FAILURE(press({u"Transcribe again"_s}));
    EXPECT_TRUE(shows(u"The speech service did not answer. The audio is still kept."_s)) << qPrintable(program.log());
    EXPECT_EQ(server.requests("POST", kGroqTranscription).size(), 2u);
    EXPECT_EQ(keptAudio(), kept);
    EXPECT_EQ(readText(path).count(u"Audio not transcribed"_s), 2);

    // The service answers now: the saved meeting's detail transcribes the kept audio.
    server.reset();
    server.reply("POST", kGroqTranscription, {.body = R"({"text":"We opened with the budget"})"});
    ASSERT_NO_FATAL_FAILURE(press({u"Done"_s}));
    ASSERT_NO_FATAL_FAILURE(openMeeting(u"Meeting"_s));
    EXPECT_TRUE(shows(u"2 parts were not transcribed"_s));
    ASSERT_NO_FATAL_FAILURE(press({u"Transcribe again"_s}));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return keptAudio().isEmpty(); }, 60s)) << qPrintable(program.log());
    const QString transcribed = readText(path);
    EXPECT_EQ(transcribed.count(u"We opened with the budget"_s), 2) << qPrintable(transcribed);
    EXPECT_FALSE(transcribed.contains(u"Audio not transcribed"_s));
    EXPECT_TRUE(transcribed.contains(u"**[0:00] "_s));
    // The detail reads the file again: the lines show their text.
    EXPECT_TRUE(TestEnvironment::waitFor(
        [] {
            const QList<RunningProgram::Element> elements = RunningProgram::tree(u"Back to Meetings"_s);
            return std::count_if(elements.begin(), elements.end(), [](const RunningProgram::Element &e) {
                       return e.name.endsWith(u": We opened with the budget"_s);
                   }) == 2;
        },
        60s));
    EXPECT_TRUE(program.stop());
}

// 8 MB pasted into "Your notes" while a meeting records: the editor says what a meeting does not
// keep, and after Stop the meeting is saved in a file the library reads (its own notes once,
// their first 100,000 characters), the notes request carries no megabytes, and the meeting is
// in the list and opens with the notes.
TEST_F(MeetingNotesSessionTest, AMeetingWithMegabytesOfOwnNotesIsListedAfterStop)
{
    server.reply("POST", kGroqTranscription, {.body = R"({"text":"We agreed to move two services."})"});
    server.reply("POST", kGemini, {.body = geminiAnswer("TITLE: Own notes\n\nSUMMARY:\nTwo services move.\n")});
    NullMicrophone microphone;
    ASSERT_TRUE(microphone.load());
    const QByteArray notes = "My own notes begin here" + QByteArray(" and I kept writing").repeated(8'000'000 / 19);
    ASSERT_NO_FATAL_FAILURE(xclipSet(notes));

    RunningProgram program;
    ASSERT_NO_FATAL_FAILURE(start(program, u"groq-key"_s));
    ASSERT_NO_FATAL_FAILURE(press({u"Meetings"_s, u"Record meeting"_s}));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Meeting mode started"_s)) << qPrintable(program.log());
    QString out, err;
    ASSERT_TRUE(RunningProgram::runScript(QStringLiteral(ORVELLA_ATSPI_FOCUS), {u"Orvella"_s, u"Your notes"_s}, &out,
                                          &err, 2min))
        << qPrintable(err);
    ASSERT_TRUE(PersonKeys::chord(u"Control_L"_s, u"v"_s));
    QList<RunningProgram::Element> shown;
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&] {
            shown = RunningProgram::tree(u"Your notes"_s);
            return std::any_of(shown.begin(), shown.end(), [](const auto &e) {
                return e.name.contains(u"characters were not kept: a meeting keeps"_s);
            });
        },
        2min))
        << qPrintable(RunningProgram::describe(shown).left(4000));
    ASSERT_NO_FATAL_FAILURE(press({u"Stop"_s}));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Enhanced meeting notes generated: Own notes"_s)) << qPrintable(program.log());

    const QStringList files = QDir(meetings).entryList({u"*.md"_s}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString path = meetings + u'/' + files.front();
    EXPECT_LE(QFileInfo(path).size(), 8 * 1024 * 1024);
    const QString saved = readText(path);
    EXPECT_EQ(saved.count(u"My own notes begin here"_s), 1) << "the notes are written once";
    EXPECT_FALSE(saved.contains(u"userNotes: "_s));
    EXPECT_TRUE(saved.contains(u"Two services move."_s));
    // What went to the model: the transcript and the notes a meeting keeps.
    const auto requests = server.requests("POST", kGemini);
    ASSERT_FALSE(requests.empty());
    EXPECT_LT(requests.front().body.size(), 400'000u);

    // Done: the meeting is in the list, and opens with the notes' start.
    ASSERT_NO_FATAL_FAILURE(press({u"Done"_s}));
    ASSERT_NO_FATAL_FAILURE(openMeeting(u"Own notes"_s));
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&] {
            shown = RunningProgram::tree(u"Own notes"_s);
            return std::any_of(shown.begin(), shown.end(),
                               [](const auto &e) { return e.name.startsWith(u"My own notes begin here"_s); });
        },
        2min))
        << qPrintable(RunningProgram::describe(shown).left(4000));
    EXPECT_EQ(program.logCount(u"is listed by its first"_s), 0);
    EXPECT_TRUE(program.stop());
}

// The Notes menu opened again after a choice: the keyboard is on the chosen entry, and Down
// goes on from there.
TEST_F(MeetingNotesSessionTest, TheNotesMenuOpensOnTheChosenEntry)
{
    RunningProgram program;
    ASSERT_NO_FATAL_FAILURE(start(program));
    ASSERT_NO_FATAL_FAILURE(press({u"Meetings"_s, u"Notes"_s, u"Standup"_s}));
    auto focusedEntry = [] {
        for (const RunningProgram::Element &e : RunningProgram::tree(u"Standup"_s, u"focused"_s)) {
            if (e.role == u"menu item"_s && e.has(u"focused"_s))
                return e.name;
        }
        return QString();
    };
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return focusedEntry().isEmpty(); }, 60s)); // the menu closed
    ASSERT_NO_FATAL_FAILURE(press({u"Notes"_s}));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return focusedEntry() == u"Standup"_s; }, 60s)) << qPrintable(focusedEntry());
    ASSERT_TRUE(PersonKeys::tap(u"Down"_s));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return focusedEntry() == u"Sprint Planning"_s; }, 60s))
        << qPrintable(focusedEntry());
    EXPECT_TRUE(program.stop());
}

} // namespace

// A saved meeting whose summary is one line of 4 MB and whose own notes are one line of 2 MB
// opens from the history with the start of each and a way to the rest ("Show all", read to its
// end with the keys), and the program quits on SIGTERM at once: laid out whole, such a line held
// the window at 100 % for minutes, deaf to the signal.
TEST_F(MeetingNotesSessionTest, AMeetingWithMegabyteLinesOpensAndTheProgramQuitsAtOnce)
{
    const QByteArray summary = "The summary begins here" + QByteArray(" and the numbers went on").repeated(4'000'000 / 24);
    const QByteArray notes = "My own notes begin here" + QByteArray(" and I kept writing").repeated(2'000'000 / 19);
    TestEnvironment::writeFile(meetings + u"/meeting_2026-03-02_15-00-00.md"_s,
                               "# Long lines\n\n**Date:** Mar 2, 2026, 3:00 PM  \n**Duration:** 12:10  \n\n## Summary\n\n" + summary
                                   + "\n\n## My Notes\n\n" + notes + "\n\n## Transcript\n\n**[0:00] Speaker 1:** Hello.\n\n"
                                   "\n<!-- MURMO_META\nsubject: Long lines\nduration: 12:10\nsegments: 1\nspeakers: 1\n"
                                   "template: general\nmode: meeting\nuserNotes: " + notes + "\nMURMO_META -->\n");

    RunningProgram program;
    QProcessEnvironment env = RunningProgram::sessionEnvironment();
    RunningProgram::pointServicesAt(env, server, server);
    ASSERT_TRUE(program.start(env, QProcess::MergedChannels));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
    ASSERT_NO_FATAL_FAILURE(openMeeting(u"Long lines"_s));

    // The detail answers on the accessibility bus: both texts begun, each with its "Show all".
    QList<RunningProgram::Element> shown;
    auto begins = [&](const QString &start) {
        return std::count_if(shown.begin(), shown.end(), [&](const auto &e) { return e.name.startsWith(start); });
    };
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&] {
            shown = RunningProgram::tree(u"Long lines"_s);
            return begins(u"The summary begins here"_s) == 1 && begins(u"My own notes begin here"_s) == 1
                   && begins(u"Show all ("_s) == 2;
        },
        2min))
        << qPrintable(RunningProgram::describe(shown).left(4000));

    // The summary's "Show all" opens the whole of it over the page, a list of blocks that End
    // takes to the last one; Escape closes it and leaves the page as it was.
    const auto showAll = std::find_if(shown.begin(), shown.end(), [](const auto &e) { return e.name.startsWith(u"Show all ("_s); });
    ASSERT_NE(showAll, shown.end());
    ASSERT_NO_FATAL_FAILURE(press({showAll->name}));
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        shown = RunningProgram::tree(u"Close"_s);
        return RunningProgram::find(shown, u"push button"_s, u"Close"_s) != nullptr && begins(u"The summary begins here"_s) == 2;
    })) << qPrintable(RunningProgram::describe(shown).left(4000));
    ASSERT_TRUE(PersonKeys::tap(u"End"_s));
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        shown = RunningProgram::tree(u"Close"_s);
        // Blocks are cut after a space: only the last one ends as the summary does.
        return std::any_of(shown.begin(), shown.end(), [](const auto &e) { return e.name.endsWith(u"went on"_s); });
    })) << "End reaches the summary's last block";
    ASSERT_TRUE(PersonKeys::tap(u"Escape"_s));
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        shown = RunningProgram::tree(u"Long lines"_s);
        return RunningProgram::find(shown, u"push button"_s, u"Close"_s) == nullptr && begins(u"Show all ("_s) == 2;
    })) << qPrintable(RunningProgram::describe(shown).left(4000));
    EXPECT_TRUE(program.stop(20s)) << qPrintable(program.output());
}

// A meeting file larger than a meeting file may be (another program's, 9 MB): its page says
// that it shows the first 8 MB and that Copy copies only those, and Copy pressed puts exactly
// the text shown on the clipboard (Export copies the whole file, tested on its own).
TEST_F(MeetingNotesSessionTest, CopyOfAMeetingOver8MBSaysWhatItCopies)
{
    QByteArray text = "# Long talk\n\n**Date:** Mar 2, 2026, 3:00 PM  \n\n## Transcript\n\n";
    for (int i = 0; text.size() <= 9 * 1024 * 1024; ++i)
        text += "**[0:01] Speaker 1:** Line " + QByteArray::number(i) + " of a talk that went on and on.\n\n";
    TestEnvironment::writeFile(meetings + u"/meeting_2026-03-02_15-00-00.md"_s, text);
    RunningProgram program;
    ASSERT_NO_FATAL_FAILURE(start(program));
    ASSERT_NO_FATAL_FAILURE(openMeeting(u"Long talk"_s));
    const QString said = u"This meeting\u2019s file is larger than 8 MB: only its first 8 MB are shown here, and Copy "
                         u"copies only those. Export copies the whole file."_s;
    EXPECT_TRUE(shows(said)) << qPrintable(program.log());
    ASSERT_NO_FATAL_FAILURE(press({u"Copy"_s}));
    QByteArray copied;
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !(copied = xclipGet()).isEmpty(); }, 60s));
    EXPECT_LE(copied.size(), 8 * 1024 * 1024);
    EXPECT_GT(copied.size(), 8 * 1024 * 1024 - 1024) << "the 8 MB shown, up to their last whole line";
    EXPECT_TRUE(text.startsWith(copied)) << "not the head of the file";
    QDir().mkpath(QStringLiteral(ORVELLA_SCREENSHOT_DIR));
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral(ORVELLA_SCREENSHOT_DIR) + u"/meeting-over-8mb.png"_s);
    EXPECT_TRUE(program.stop());
}
