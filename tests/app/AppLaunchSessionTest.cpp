// The program in the test session: one copy per session, SIGTERM, and the clipboard given
// back when the program ends right after a paste.
#include "AppDelegate.h"
#include "DataFolder.h"
#include "NotificationDaemon.h"
#include "PersonKeys.h"
#include "RecordedProcess.h"
#include "RunningProgram.h"
#include "SelectionRequestWatch.h"
#include "SessionClipboard.h"
#include "SessionTools.h"
#include "TestEnvironment.h"
#include "TestWindow.h"
#include "TextInsertion.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <utility>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

class AppLaunchSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION_DISPLAY();
    }
};

// An XEmbed tray for the program's icon, as a panel holds it; gone with the object.
class TrayHost
{
public:
    TrayHost()
    {
        process_.start(u"trayer"_s, {u"--edge"_s, u"top"_s, u"--widthtype"_s, u"request"_s});
        started_ = process_.waitForStarted() && RunningProgram::waitForWindow(u"panel"_s);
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

// The session's sound server stopped (SIGSTOP) as a stalled one is, until resume() or the end
// of the object.
class StoppedSoundServer
{
public:
    StoppedSoundServer() : server_(RecordedProcess::sessionSoundServer())
    {
        stopped_ = server_ && server_->signal(SIGSTOP);
    }
    ~StoppedSoundServer() { resume(); }
    bool stopped() const { return stopped_; }
    void resume()
    {
        if (std::exchange(stopped_, false))
            server_->signal(SIGCONT);
    }

private:
    std::optional<RecordedProcess> server_;
    bool stopped_ = false;
};

TEST_F(AppLaunchSessionTest, ASecondCopyActivatesTheFirstAndLeaves)
{
    RunningProgram::seedOnboardedGuest();
    TrayHost tray;
    ASSERT_TRUE(tray.started()) << "trayer is installed by scripts/install-deps";
    RunningProgram first;
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(first.log());
    EXPECT_TRUE(RunningProgram::visibleWindows(u"Orvella"_s).isEmpty());
    // The session's Xvfb offers no OpenGL on a card: windows are drawn in software.
    EXPECT_EQ(first.logCount(u"[Murmo] No accelerated OpenGL on this display: windows are drawn in software"_s), 1);

    // A settings file damaged meanwhile is the running copy's to deal with: the second copy
    // leaves it as it is (setting it aside, it would tell nobody).
    const QString settings = DataFolder::filePath(u"config.json"_s);
    TestEnvironment::writeFile(settings, "{\"hotkey\": ");
    QFile::remove(settings + u".bad"_s);

    RunningProgram second;
    ASSERT_TRUE(second.start());
    EXPECT_TRUE(second.waitForExit()) << "the second copy leaves with status 0";
    EXPECT_EQ(TestEnvironment::readFile(settings), "{\"hotkey\": ");
    EXPECT_FALSE(QFile::exists(settings + u".bad"_s));
    QFile::remove(settings);
    QFile::remove(settings + u".bad"_s); // the tests share a home
    EXPECT_EQ(first.logCount(u"[Murmo] Another instance is already running. Exiting."_s), 1);
    EXPECT_EQ(first.logCount(u"[Murmo] Startup:"_s), 1);
    // The first one re-opened: its main window is up.
    EXPECT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s));
    EXPECT_TRUE(first.running());

    // SIGTERM ends it the orderly way.
    EXPECT_TRUE(first.stop());
}

// No tray host (GNOME without the AppIndicator extension, a bare window manager): the
// program says so once, its main window stands in for the tray menu, and its "Quit Orvella"
// ends the program, as the tray menu's would.
TEST_F(AppLaunchSessionTest, WithoutATrayTheMainWindowOpensAndQuits)
{
    RunningProgram::seedOnboardedGuest();
    RunningProgram program;
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
    EXPECT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s));
    EXPECT_EQ(program.logCount(u"[Murmo] No system tray on this desktop"_s), 1) << qPrintable(program.log());

    // The window offers the quit as a button (a screen reader's press, like a click).
    QString error;
    EXPECT_TRUE(RunningProgram::press({u"Quit Orvella"_s}, &error)) << qPrintable(error);
    EXPECT_TRUE(program.waitForExit()) << qPrintable(program.log());
}

// Damaged stores neither stop the start nor pass in silence: a FIFO in place of the settings and
// the statistics (which nobody writes to, so a blocking open would wait for good) and a
// dictionary with one broken entry. The user is told once of each file set aside, naming it.
TEST_F(AppLaunchSessionTest, DamagedStoresAreSetAsideAndToldOfOnce)
{
    RunningProgram::seedOnboardedGuest();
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
        RunningProgram program;
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
        whileRunning();
        EXPECT_TRUE(program.stop());
    };
    const auto summaries = [&] {
        QStringList result;
        for (const auto &call : daemon.notifyCalls())
            result << call.summary;
        return result;
    };
    const auto bodyOf = [&](const QString &summary) {
        for (const auto &call : daemon.notifyCalls())
            if (call.summary == summary)
                return call.body;
        return QString();
    };
    run([&] {
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return summaries().size() >= 3; }, std::chrono::seconds(20)))
            << qPrintable(summaries().join(u", "));
    });
    QStringList told = summaries();
    told.sort();
    EXPECT_EQ(told, (QStringList{u"Some dictionary entries were left out"_s, u"Your settings were reset"_s,
                                 u"Your statistics were reset"_s}));
    for (const auto &call : daemon.notifyCalls())
        EXPECT_EQ(call.appName, u"Orvella"_s);
    EXPECT_TRUE(bodyOf(u"Your settings were reset"_s).endsWith(u"The old file is kept at ~/.murmo/config.json.bad."_s));
    EXPECT_TRUE(bodyOf(u"Your statistics were reset"_s).endsWith(u"The old file is kept at ~/.murmo/stats.json.bad."_s));
    EXPECT_TRUE(bodyOf(u"Some dictionary entries were left out"_s)
                    .endsWith(u"The original file is kept at ~/.murmo/vocabulary2.json.bad."_s));
    struct stat kept {};
    ASSERT_EQ(::lstat(QFile::encodeName(DataFolder::filePath(u"config.json.bad"_s)).constData(), &kept), 0);
    EXPECT_TRUE(S_ISFIFO(kept.st_mode));
    EXPECT_TRUE(TestEnvironment::readFile(DataFolder::filePath(u"config.json"_s)).contains("\"device_id\""));

    // The next start tells of nothing already told: only the snippet file broken meanwhile.
    TestEnvironment::writeFile(DataFolder::filePath(u"snippets.json"_s), "{not json");
    run([&] { ASSERT_TRUE(TestEnvironment::waitFor([&] { return summaries().size() >= 4; }, std::chrono::seconds(20))); });
    EXPECT_EQ(summaries().size(), 4);
    EXPECT_EQ(summaries().value(3), u"Your snippets were reset"_s) << qPrintable(summaries().join(u", "));

    for (const char *name : {"config.json.bad", "stats.json", "stats.json.bad", "vocabulary2.json.bad", "snippets.json.bad"})
        QFile::remove(DataFolder::filePath(QString::fromLatin1(name)));
}

// Nothing on the main thread waits for the sound server: stalled from before the start
// (SIGSTOP), with every wait for its replies lasting a minute, the launch still reaches
// "Ready." (the tray menu's microphone line and figures are read on a task).
TEST_F(AppLaunchSessionTest, AStalledSoundServerHoldsUpNoLaunch)
{
    RunningProgram::seedOnboardedGuest();
    TrayHost tray;
    ASSERT_TRUE(tray.started()) << "trayer is installed by scripts/install-deps";
    StoppedSoundServer server;
    ASSERT_TRUE(server.stopped()) << "run in tests/support/test-session";

    QProcessEnvironment env = RunningProgram::sessionEnvironment();
    env.insert(u"ORVELLA_SOUND_SERVER_REPLY_MS"_s, u"60000"_s);
    RunningProgram program;
    ASSERT_TRUE(program.start(env));
    EXPECT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s, std::chrono::seconds(30))) << qPrintable(program.log());
    server.resume();
    EXPECT_TRUE(program.stop());
}

// A sound server stalled at launch says nothing of a microphone: the program tells that it
// waits for the server, at set-up and at a press of the hotkey, and never that there is no
// microphone, which only the server's own answer can say.
TEST_F(AppLaunchSessionTest, AStalledSoundServerIsNotToldAsNoMicrophone)
{
    RunningProgram::seedOnboardedGuest();
    TrayHost tray;
    ASSERT_TRUE(tray.started()) << "trayer is installed by scripts/install-deps";
    StoppedSoundServer server;
    ASSERT_TRUE(server.stopped()) << "run in tests/support/test-session";

    QProcessEnvironment env = RunningProgram::sessionEnvironment();
    env.insert(u"ORVELLA_SOUND_SERVER_REPLY_MS"_s, u"1000"_s);
    RunningProgram program;
    ASSERT_TRUE(program.start(env));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
    EXPECT_TRUE(program.waitForLog(u"[Murmo] ERROR: Audio engine setup skipped: the sound server did not answer"_s))
        << qPrintable(program.log());
    EXPECT_TRUE(program.waitForLog(u"[Murmo] Waiting for the sound server\n"_s)) << qPrintable(program.log());
    // A press meanwhile is told the same.
    ASSERT_TRUE(PersonKeys::hold(u"Control_L"_s, std::chrono::milliseconds(600)));
    EXPECT_TRUE(program.waitForLog(u"[Murmo] ERROR: Waiting for the sound server\n"_s)) << qPrintable(program.log());
    EXPECT_FALSE(program.log().contains(u"icrophone detected"_s)) << qPrintable(program.log());
    EXPECT_FALSE(program.log().contains(u"no microphone"_s)) << qPrintable(program.log());
    server.resume();
    EXPECT_TRUE(program.stop());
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
