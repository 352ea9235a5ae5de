// The program in the test session: one copy per session, SIGTERM, and the clipboard given
// back when the program ends right after a paste.
#include "AppDelegate.h"
#include "DataFolder.h"
#include "LogTail.h"
#include "SessionClipboard.h"
#include "TestEnvironment.h"
#include "TestWindow.h"
#include "TextInsertion.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

QStringList visibleWindowsNamed(const QString &name)
{
    QProcess search;
    search.start(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^"_s + name + u"$"_s});
    TestEnvironment::waitFor([&] { return search.state() == QProcess::NotRunning; });
    return QString::fromUtf8(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

class AppLaunchSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TestEnvironment::inSession())
            GTEST_SKIP() << "needs tests/support/test-session";
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s) << "run through CTest";
    }
};

// An XEmbed tray for the program's icon, as a panel holds it; gone with the object.
class TrayHost
{
public:
    TrayHost()
    {
        process_.start(u"trayer"_s, {u"--edge"_s, u"top"_s, u"--widthtype"_s, u"request"_s});
        started_ = process_.waitForStarted(5000)
                   && TestEnvironment::waitFor([] { return !visibleWindowsNamed(u"panel"_s).isEmpty(); },
                                               std::chrono::seconds(10));
    }
    ~TrayHost()
    {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    bool started() const { return started_; }

private:
    QProcess process_;
    bool started_ = false;
};

TEST_F(AppLaunchSessionTest, ASecondCopyActivatesTheFirstAndLeaves)
{
    // A guest who finished onboarding and saw the rename note: set-up runs at once.
    for (const char *marker : {".onboarded", ".guest", ".renamed_to_orv_v1"})
        TestEnvironment::writeFile(DataFolder::filePath(QString::fromLatin1(marker)), "1");
    TrayHost tray;
    ASSERT_TRUE(tray.started()) << "trayer is installed by scripts/install-deps";
    LogTail log;
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(QString::fromUtf8(ORVELLA_PROGRAM), {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return log.contains(u"[Murmo] Ready.\n"_s); },
                                         std::chrono::seconds(20))) << qPrintable(log.text());
    EXPECT_TRUE(visibleWindowsNamed(u"Orvella"_s).isEmpty());
    // The session's Xvfb offers no OpenGL on a card: windows are drawn in software.
    EXPECT_EQ(log.count(u"[Murmo] No accelerated OpenGL on this display: windows are drawn in software"_s), 1);

    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QString::fromUtf8(ORVELLA_PROGRAM), {});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return second.state() == QProcess::NotRunning; },
                                         std::chrono::seconds(20)));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(log.count(u"[Murmo] Another instance is already running. Exiting."_s), 1);
    EXPECT_EQ(log.count(u"[Murmo] Startup:"_s), 1);
    // The first one re-opened: its main window is up.
    EXPECT_TRUE(TestEnvironment::waitFor([] { return !visibleWindowsNamed(u"Orvella"_s).isEmpty(); },
                                         std::chrono::seconds(10)));
    EXPECT_EQ(first.state(), QProcess::Running);

    // SIGTERM ends it the orderly way.
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return first.state() == QProcess::NotRunning; },
                                         std::chrono::seconds(10)));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
}

// No tray host (GNOME without the AppIndicator extension, a bare window manager): the
// program says so once, its main window stands in for the tray menu, and its "Quit Orvella"
// ends the program, as the tray menu's would.
TEST_F(AppLaunchSessionTest, WithoutATrayTheMainWindowOpensAndQuits)
{
    for (const char *marker : {".onboarded", ".guest", ".renamed_to_orv_v1"})
        TestEnvironment::writeFile(DataFolder::filePath(QString::fromLatin1(marker)), "1");
    LogTail log;
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
    program.setProcessEnvironment(env);
    program.start(QString::fromUtf8(ORVELLA_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return log.contains(u"[Murmo] Ready.\n"_s); },
                                         std::chrono::seconds(20))) << qPrintable(log.text());
    EXPECT_TRUE(TestEnvironment::waitFor([] { return !visibleWindowsNamed(u"Orvella"_s).isEmpty(); },
                                         std::chrono::seconds(10)));
    EXPECT_EQ(log.count(u"[Murmo] No system tray on this desktop"_s), 1) << qPrintable(log.text());

    // The window offers the quit as a button (a screen reader's press, like a click).
    QProcess press;
    press.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    press.start(u"/usr/bin/python3"_s, {QStringLiteral(ORVELLA_ATSPI_PRESS), u"Orvella"_s, u"Quit Orvella"_s});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return press.state() == QProcess::NotRunning; },
                                         std::chrono::seconds(40)));
    EXPECT_EQ(press.exitCode(), 0);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return program.state() == QProcess::NotRunning; },
                                         std::chrono::seconds(15))) << qPrintable(log.text());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

TEST_F(AppLaunchSessionTest, QuittingRightAfterAPasteGivesTheClipboardBack)
{
    TestWindow window;
    ASSERT_TRUE(window.start()) << window.error().toStdString();
    ASSERT_TRUE(window.focus(TestWindow::Line)) << window.error().toStdString();
    xclipSet("the user's text");

    AppDelegate delegate;
    SelectionRequests requests;
    QElapsedTimer sincePaste;
    sincePaste.start();
    insertText(u"dictated"_s, std::nullopt);
    // Let the window fetch the pasted text, then quit at once.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return requests.count > 0; }));
    TestEnvironment::waitFor([] { return false; }, std::chrono::milliseconds(150));
    delegate.applicationWillTerminate();
    const qint64 quitAfterMs = sincePaste.elapsed();
    EXPECT_EQ(xclipGet(), "the user's text") << "quit " << quitAfterMs << " ms after the paste";
    EXPECT_LT(quitAfterMs, 1000) << "the one-second restore may have run first";
    EXPECT_EQ(window.text(TestWindow::Line), u"dictated"_s);
}

} // namespace
