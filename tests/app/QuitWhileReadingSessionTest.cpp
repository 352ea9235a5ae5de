// The program quit while its task pool still works: the meetings history reading 5,000 saved
// meetings, and the reload that follows a meeting's stop. Every run ends normally, without a
// crash and without a task touching what the end of the program destroyed.
#include "DataFolder.h"
#include "RunningProgram.h"
#include "SessionTools.h"
#include "TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A transcript of `lines` lines in the saved format, with its metadata block.
QByteArray meetingText(int number, int lines)
{
    QByteArray text = "# Weekly sync " + QByteArray::number(number) + "\n\n**Date:** Mar 2, 2026, 3:00 PM  \n"
                      "**Duration:** 42:10  \n\n## Transcript\n\n";
    for (int i = 0; i < lines; ++i)
        text += "**[" + QByteArray::number(i / 60) + ":" + QByteArray::number(10 + i % 50) + "] Speaker "
                + QByteArray::number(1 + i % 3) + ":** We go over item " + QByteArray::number(i)
                + " of the budget and the plan for the next quarter.\n\n";
    text += "\n<!-- MURMO_META\nsubject: Weekly sync\nduration: 42:10\nsegments: " + QByteArray::number(lines)
            + "\nspeakers: 3\ntemplate: general\nmode: meeting\nMURMO_META -->\n";
    return text;
}

class QuitWhileReadingSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION_DISPLAY();
        // Without a tray the main window opens.
        RunningProgram::seedOnboardedGuest();
    }

    // A press that finds nothing prints what the program's windows show instead.
    static bool press(const QStringList &names)
    {
        QString error;
        const bool pressed = RunningProgram::press(names, &error);
        EXPECT_TRUE(pressed) << qPrintable(error) << "\nthe windows: "
                             << (pressed ? "" : qPrintable(RunningProgram::describe(RunningProgram::tree(u"Orvella"_s))));
        return pressed;
    }

    // Starts the program and waits for its set-up.
    static void start(RunningProgram &program)
    {
        QProcessEnvironment env = RunningProgram::sessionEnvironment();
        // The program waits 5 s for its task pool at exit; on a busy machine the pool's threads
        // wait for a core, and the drain itself is what this test checks, not its speed.
        env.insert(u"ORVELLA_EXIT_DRAIN_MS"_s, u"120000"_s);
        ASSERT_TRUE(program.start(env, QProcess::MergedChannels));
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
    }

    // SIGTERM, then the end of the process: a normal exit with status 0, and none of the
    // warnings a task gives when it outlives what it uses.
    static void quitCleanly(RunningProgram &program, int run)
    {
        const bool clean = program.stop(std::chrono::minutes(3));
        const QString output = program.output();
        EXPECT_TRUE(clean) << "run " << run << "\n" << qPrintable(output);
        EXPECT_FALSE(output.contains(u"invalid QRegularExpression"_s)) << "run " << run << "\n" << qPrintable(output);
        EXPECT_FALSE(program.log().contains(u"ending without teardown"_s)) << "run " << run;
    }
};

TEST_F(QuitWhileReadingSessionTest, QuitWhileTheHistoryReadsFiveThousandMeetings)
{
    const QString folder = DataFolder::filePath(u"meetings"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < 5000; ++i) {
        const QDateTime start = QDateTime(QDate(2025, 1, 1), QTime(10, 0)).addSecs(qint64(i) * 3600);
        const QString name = u"meeting_"_s + start.toString(u"yyyy-MM-dd_HH-mm-ss"_s) + u".md"_s;
        TestEnvironment::writeFile(folder + u'/' + name, meetingText(i, 40 + i % 40));
    }
    ASSERT_EQ(QDir(folder).entryList(QDir::Files).size(), 5000);

    for (int run = 1; run <= 10; ++run) {
        RunningProgram program;
        start(program);
        if (HasFatalFailure())
            return;
        // The main window is open on its first tab: to the meetings, then the whole history,
        // whose every file is read in a task; the quit follows the press at once.
        ASSERT_TRUE(press({u"Meetings"_s, u"All meetings"_s})) << "run " << run;
        quitCleanly(program, run);
        if (HasFailure())
            return;
    }
}

TEST_F(QuitWhileReadingSessionTest, QuitRightAfterAMeetingStops)
{
    RunningProgram program;
    start(program);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(press({u"Meetings"_s, u"Record meeting"_s})) << qPrintable(program.output());
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Meeting mode started"_s)) << qPrintable(program.log());
    // A sentence and the silence after it make a part of the meeting, whose transcription fails
    // (no speech service here) and keeps its audio: a line of the transcript. Only a meeting
    // with a line has a review to leave; stopped at once, a meeting on a busy machine may not
    // have heard its microphone yet, and ends without one.
    const QString speech = TestEnvironment::home() + u"/speech.wav"_s;
    ASSERT_TRUE(runTool(u"espeak-ng"_s, {u"-w"_s, speech, u"We go over the budget for the next quarter."_s}));
    ASSERT_TRUE(runTool(u"paplay"_s, {u"-d"_s, u"orvella_sink"_s, speech}, std::chrono::minutes(1)));
    static const QRegularExpression kept(u"\\[Murmo\\] Meeting chunk \\d+ .*audio kept in"_s);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return kept.match(program.log()).hasMatch(); }, std::chrono::minutes(2)))
        << qPrintable(program.log());
    // The stop saves the meeting and reloads the list, whose reading the history screen then
    // starts in a task.
    ASSERT_TRUE(press({u"Stop"_s, u"Done"_s, u"All meetings"_s})) << qPrintable(program.output());
    quitCleanly(program, 1);
}

} // namespace
