// The program in the test session: one copy per session, SIGTERM, and the clipboard given
// back when the program ends right after a paste.
#include "AppDelegate.h"
#include "DataFolder.h"
#include "LogTail.h"
#include "NotificationDaemon.h"
#include "SelectionRequestWatch.h"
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

#include <sys/stat.h>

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

// Damaged stores neither stop the start nor pass in silence: a FIFO in place of the settings and
// the statistics (which nobody writes to, so a blocking open would wait for good) and a
// dictionary with one broken entry. The user is told once of each file set aside, naming it.
TEST_F(AppLaunchSessionTest, DamagedStoresAreSetAsideAndToldOfOnce)
{
    for (const char *marker : {".onboarded", ".guest", ".renamed_to_orv_v1"})
        TestEnvironment::writeFile(DataFolder::filePath(QString::fromLatin1(marker)), "1");
    const auto fifo = [](const char *name) {
        const QString path = DataFolder::filePath(QString::fromLatin1(name));
        QFile::remove(path);
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    };
    ASSERT_TRUE(fifo("config.json"));
    ASSERT_TRUE(fifo("stats.json"));
    TestEnvironment::writeFile(DataFolder::filePath(u"vocabulary2.json"_s),
                               R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","word":"Kubernetes","variants":[],)"
                               R"("source":"manual","addedAt":"2025-03-01T09:30:00Z","hits":0},{"word":"broken"}])");
    NotificationDaemon daemon;
    ASSERT_TRUE(daemon.started()) << "python3-dbusmock is installed by scripts/install-deps";

    const auto run = [](const std::function<void()> &whileRunning) {
        LogTail log;
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QString::fromUtf8(ORVELLA_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return log.contains(u"[Murmo] Ready.\n"_s); },
                                             std::chrono::seconds(20))) << qPrintable(log.text());
        whileRunning();
        ::kill(pid_t(program.processId()), SIGTERM);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return program.state() == QProcess::NotRunning; },
                                             std::chrono::seconds(10)));
    };
    const auto summaries = [&] {
        QStringList result;
        for (const auto &call : daemon.notifyCalls())
            result << call.summary;
        return result;
    };
    run([&] {
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return summaries().size() >= 2; }, std::chrono::seconds(20)))
            << qPrintable(summaries().join(u", "));
    });
    const auto calls = daemon.notifyCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].appName, u"Orvella"_s);
    EXPECT_EQ(calls[0].summary, u"Your settings were reset"_s);
    EXPECT_TRUE(calls[0].body.endsWith(u"The old file is kept at ~/.murmo/config.json.bad."_s)) << qPrintable(calls[0].body);
    EXPECT_EQ(calls[1].summary, u"Some dictionary entries were left out"_s);
    EXPECT_TRUE(calls[1].body.endsWith(u"The original file is kept at ~/.murmo/vocabulary2.json.bad."_s)) << qPrintable(calls[1].body);
    struct stat kept {};
    ASSERT_EQ(::lstat(QFile::encodeName(DataFolder::filePath(u"config.json.bad"_s)).constData(), &kept), 0);
    EXPECT_TRUE(S_ISFIFO(kept.st_mode));
    EXPECT_TRUE(TestEnvironment::readFile(DataFolder::filePath(u"config.json"_s)).contains("\"device_id\""));

    // The next start tells of nothing already told. A snippet file broken meanwhile is loaded
    // after the settings and the dictionary, so its notice comes after any repeat of theirs.
    TestEnvironment::writeFile(DataFolder::filePath(u"snippets.json"_s), "{not json");
    run([&] { ASSERT_TRUE(TestEnvironment::waitFor([&] { return summaries().size() >= 3; }, std::chrono::seconds(20))); });
    EXPECT_EQ(summaries(), (QStringList{u"Your settings were reset"_s, u"Some dictionary entries were left out"_s,
                                        u"Your snippets were reset"_s}));

    for (const char *name : {"config.json.bad", "stats.json", "vocabulary2.json.bad", "snippets.json.bad"})
        QFile::remove(DataFolder::filePath(QString::fromLatin1(name)));
}

TEST_F(AppLaunchSessionTest, QuittingRightAfterAPasteGivesTheClipboardBack)
{
    TestWindow window;
    ASSERT_TRUE(window.start()) << window.error().toStdString();
    ASSERT_TRUE(window.focus(TestWindow::Line)) << window.error().toStdString();
    xclipSet("the user's text");

    AppDelegate delegate;
    bool fetched = false;
    QObject::connect(&SelectionRequestWatch::shared(), &SelectionRequestWatch::dataRequested, &delegate,
                     [&fetched](unsigned long, bool) { fetched = true; });
    insertText(u"dictated"_s, std::nullopt);
    // The window asks for the text (Qt answers it within the same event); then the program quits
    // before its event loop runs again, so the restore it would make later cannot have run.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return fetched; }, std::chrono::seconds(60)));
    delegate.applicationWillTerminate();
    EXPECT_EQ(xclipGet(), "the user's text");
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return window.text(TestWindow::Line) == u"dictated"_s; }))
        << window.text(TestWindow::Line).toStdString();
}

} // namespace
