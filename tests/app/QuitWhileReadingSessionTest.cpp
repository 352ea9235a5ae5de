// The program quit while its task pool still works: the meetings history reading 5,000 saved
// meetings, and the reload that follows a meeting's stop. Every run ends normally, without a
// crash and without a task touching what the end of the program destroyed.
#include "DataFolder.h"
#include "LogTail.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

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
        if (!TestEnvironment::inSession())
            GTEST_SKIP() << "needs tests/support/test-session";
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s) << "run through CTest";
        // Onboarded guest: set-up runs at once; without a tray the main window opens.
        for (const char *marker : {".onboarded", ".guest", ".renamed_to_orv_v1"})
            TestEnvironment::writeFile(DataFolder::filePath(QString::fromLatin1(marker)), "1");
    }

    static bool press(const QStringList &names)
    {
        QProcess press;
        press.start(u"/usr/bin/python3"_s, QStringList{QStringLiteral(ORVELLA_ATSPI_PRESS), u"Orvella"_s} + names);
        TestEnvironment::waitFor([&] { return press.state() == QProcess::NotRunning; }, std::chrono::seconds(120));
        const bool pressed = press.exitStatus() == QProcess::NormalExit && press.exitCode() == 0;
        EXPECT_TRUE(pressed) << qPrintable(QString::fromUtf8(press.readAllStandardError()));
        return pressed;
    }

    // Starts the program and waits for its set-up.
    void start(QProcess &program, LogTail &log)
    {
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        program.start(QString::fromUtf8(ORVELLA_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return log.contains(u"[Murmo] Ready.\n"_s); },
                                             std::chrono::seconds(60))) << qPrintable(log.text());
    }

    // SIGTERM, then the end of the process: a normal exit with status 0, and none of the
    // warnings a task gives when it outlives what it uses.
    static void quitCleanly(QProcess &program, const LogTail &log, int run)
    {
        ::kill(pid_t(program.processId()), SIGTERM);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return program.state() == QProcess::NotRunning; },
                                             std::chrono::seconds(60))) << "run " << run;
        const QString output = QString::fromUtf8(program.readAll());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "run " << run << "\n" << qPrintable(output);
        EXPECT_EQ(program.exitCode(), 0) << "run " << run << "\n" << qPrintable(output);
        EXPECT_FALSE(output.contains(u"invalid QRegularExpression"_s)) << "run " << run << "\n" << qPrintable(output);
        EXPECT_FALSE(log.contains(u"ending without teardown"_s)) << "run " << run;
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
        LogTail log;
        QProcess program;
        start(program, log);
        if (HasFatalFailure())
            return;
        // The main window is open on its first tab: to the meetings, then the whole history,
        // whose every file is read in a task; the quit follows the press at once.
        ASSERT_TRUE(press({u"Meetings"_s, u"All meetings"_s})) << "run " << run;
        quitCleanly(program, log, run);
        if (HasFailure())
            return;
    }
}

TEST_F(QuitWhileReadingSessionTest, QuitRightAfterAMeetingStops)
{
    LogTail log;
    QProcess program;
    start(program, log);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(press({u"Meetings"_s, u"Record meeting"_s}));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return log.contains(u"[Murmo] Meeting mode started"_s); },
                                         std::chrono::seconds(30))) << qPrintable(log.text());
    // The stop saves the meeting and reloads the list, whose reading the history screen
    // then starts in a task.
    ASSERT_TRUE(press({u"Stop"_s, u"All meetings"_s}));
    quitCleanly(program, log, 1);
}

} // namespace
