// Saved meetings and the review in the running program, with a fake server standing in for
// the language model: Export from a meeting's detail saves through the save dialog; notes being
// made when the user quits are in the meeting's file; a refinement asked for in the review
// survives leaving the Meetings tab.
#include "DataFolder.h"
#include "FakeHttpServer.h"
#include "PersonKeys.h"
#include "RunningProgram.h"
#include "SessionTools.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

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

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class MeetingNotesSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION_DISPLAY();
        // Without a tray the main window opens.
        RunningProgram::seedOnboardedGuest();
        meetings = DataFolder::filePath(u"meetings"_s);
        QDir(meetings).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(meetings));
    }

    QString seedMeeting(const QByteArray &subject)
    {
        const QString path = meetings + u"/meeting_2026-03-02_15-00-00.md"_s;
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

    static void press(const QStringList &names)
    {
        QString error;
        ASSERT_TRUE(RunningProgram::press(names, &error)) << qPrintable(error);
    }

    // The Meetings tab, then the saved meeting whose row's name begins with `title` (the row
    // adds its date).
    static void openMeeting(const QString &title)
    {
        ASSERT_NO_FATAL_FAILURE(press({u"Meetings"_s}));
        QString row;
        ASSERT_TRUE(TestEnvironment::waitFor(
            [&] {
                for (const RunningProgram::Element &element : RunningProgram::tree(u"All meetings"_s)) {
                    if (element.role == u"push button"_s && element.name.startsWith(title + u", "_s))
                        row = element.name;
                }
                return !row.isEmpty();
            },
            60s))
            << "no row for " << qPrintable(title);
        ASSERT_NO_FATAL_FAILURE(press({row}));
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
// documents folder, and Return there saves the file whole, a "#" in the name included.
TEST_F(MeetingNotesSessionTest, ExportFromADetailSavesTheTitledFileInTheDocumentsFolder)
{
    const QString title = u"Budget kubernetes sync #21"_s;
    const QString source = seedMeeting(title.toUtf8());
    const QString documents = TestEnvironment::home() + u"/Documents"_s;
    ASSERT_TRUE(QDir().mkpath(documents));
    const QString exported = documents + u'/' + title + u".md"_s;
    QFile::remove(exported);

    RunningProgram program;
    ASSERT_NO_FATAL_FAILURE(start(program));
    ASSERT_NO_FATAL_FAILURE(openMeeting(title));
    ASSERT_NO_FATAL_FAILURE(press({u"Export"_s}));
    ASSERT_TRUE(RunningProgram::waitForWindow(u"Export"_s)) << "no save dialog";
    // The dialog has the keyboard with the proposed name in its field: Return saves.
    ASSERT_TRUE(runTool(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Export$"_s,
                                       u"windowactivate"_s, u"--sync"_s}));
    ASSERT_TRUE(runTool(u"xdotool"_s, {u"key"_s, u"--clearmodifiers"_s, u"Return"_s}));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return QFile::exists(exported); }, 60s))
        << qPrintable(QDir(documents).entryList().join(u", "_s)) << "\n" << qPrintable(program.log());
    EXPECT_EQ(readFile(exported), readFile(source));
    EXPECT_TRUE(RunningProgram::waitForNoWindow(u"Export"_s));
    EXPECT_TRUE(program.stop());
}

// "Make notes" on a saved meeting, then a quit before the answer comes, by SIGTERM and by
// "Quit Orvella": the quit waits for the answer and the notes are in the meeting's file.
TEST_F(MeetingNotesSessionTest, NotesBeingMadeWhenTheUserQuitsAreInTheFile)
{
    for (const bool bySignal : {true, false}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "Quit Orvella");
        const QString title = u"Cluster budget"_s;
        const QString path = seedMeeting(title.toUtf8());
        server.reset();
        server.reply("POST", kGemini,
                     {.body = geminiAnswer("TITLE: Cluster budget\n\nSUMMARY:\nTwo services move to save money.\n\n"
                                           "ACTION ITEMS:\n- Move the services\n"),
                      .delay = 1500ms});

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
        const QString saved = readFile(path);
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

    // A microphone of its own for the recording (its silence is what the fake transcribes).
    QByteArray previous;
    ASSERT_TRUE(runTool(u"pactl"_s, {u"get-default-source"_s}, &previous));
    QByteArray module;
    ASSERT_TRUE(runTool(u"pactl"_s, {u"load-module"_s, u"module-null-source"_s, u"source_name=meeting_mic"_s}, &module));
    ASSERT_TRUE(runTool(u"pactl"_s, {u"set-default-source"_s, u"meeting_mic"_s}));
    struct Restore {
        QString module, source;
        ~Restore()
        {
            runTool(u"pactl"_s, {u"set-default-source"_s, source});
            runTool(u"pactl"_s, {u"unload-module"_s, module});
        }
    } restore{QString::fromUtf8(module).trimmed(), QString::fromUtf8(previous).trimmed()};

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
    ASSERT_TRUE(runTool(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"20"_s, u"make it shorter"_s}, 60s));
    ASSERT_TRUE(runTool(u"xdotool"_s, {u"key"_s, u"--clearmodifiers"_s, u"Return"_s}));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return server.requests("POST", kGemini).size() == 2; }, 60s))
        << qPrintable(program.log());

    ASSERT_NO_FATAL_FAILURE(press({u"Home"_s, u"Meetings"_s}));
    EXPECT_TRUE(shows(u"Writing your notes\u2026"_s)) << "the review forgot the refinement";
    EXPECT_TRUE(shows(u"Short budget"_s)) << qPrintable(program.log());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return readFile(path).contains(u"Two services move."_s); }, 60s))
        << qPrintable(readFile(path));
    EXPECT_FALSE(readFile(path).contains(u"A long summary"_s));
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
    ASSERT_TRUE(runTool(u"xdotool"_s, {u"key"_s, u"Down"_s}));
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
