// The tray at login: the session starts the panel beside the program, so the panel's tray may
// come a few seconds after the program is up. A host of either kind that comes then gets the
// icon, and the main window does not open in its place.
#include "BusCall.h"
#include "RunningProgram.h"
#include "SessionTools.h"
#include "TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString watcherService = u"org.kde.StatusNotifierWatcher"_s;

// The items registered with the StatusNotifierWatcher stub.
QStringList registeredItems()
{
    return busStringList(busProperty(watcherService, u"/StatusNotifierWatcher"_s, watcherService,
                                     u"RegisteredStatusNotifierItems"_s, std::chrono::seconds(5)));
}

// The width of trayer's panel, which is as wide as the icons it holds (0 without one).
int trayerWidth()
{
    QByteArray found;
    runTool(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--class"_s, u"trayer"_s}, &found);
    const QList<QByteArray> windows = found.split('\n');
    if (windows.isEmpty() || windows.first().isEmpty())
        return 0;
    QByteArray shell;
    runTool(u"xdotool"_s, {u"getwindowgeometry"_s, u"--shell"_s, QString::fromLatin1(windows.first())}, &shell);
    for (const QByteArray &line : shell.split('\n'))
        if (line.startsWith("WIDTH="))
            return line.mid(6).toInt();
    return 0;
}

struct LateHost {
    const char *name;
    QString program;
    QStringList arguments;
    std::function<bool()> holdsTheIcon;
};

} // namespace

TEST(TrayAtLoginSessionTest, ATrayThatComesAfterTheProgramGetsTheIconAndNoWindowOpens)
{
    ORVELLA_REQUIRE_SESSION_DISPLAY();
    const LateHost hosts[] = {
        {"a StatusNotifierItem host", u"/usr/bin/python3"_s,
         {u"-m"_s, u"dbusmock"_s, u"--session"_s, u"--template"_s, QStringLiteral(ORVELLA_WATCHER_TEMPLATE)},
         [] { return !registeredItems().isEmpty(); }},
        {"an XEmbed tray", u"trayer"_s,
         {u"--edge"_s, u"top"_s, u"--align"_s, u"right"_s, u"--widthtype"_s, u"request"_s, u"--height"_s, u"24"_s},
         [] { return trayerWidth() >= 16; }},
    };
    for (const LateHost &host : hosts) {
        SCOPED_TRACE(host.name);
        RunningProgram::seedOnboardedGuest();
        QProcessEnvironment env = RunningProgram::sessionEnvironment();
        // The host of this busy machine may take long to start: the wait for it must not end
        // first. The wait's end is not what is tested here.
        env.insert(u"ORVELLA_TRAY_WAIT_MS"_s, u"180000"_s);
        RunningProgram program;
        // Started as the login entry starts it: a start by hand would not wait for a panel.
        ASSERT_TRUE(program.start(env, QProcess::ForwardedChannels, {u"--at-login"_s}));
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
        TestEnvironment::waitFor([] { return false; }, std::chrono::seconds(3));

        QProcess tray;
        tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tray.start(host.program, host.arguments);
        ASSERT_TRUE(tray.waitForStarted()) << "installed by scripts/install-deps";
        EXPECT_TRUE(TestEnvironment::waitFor(host.holdsTheIcon, std::chrono::seconds(60))) << qPrintable(program.log());
        // With the tray known, the welcome-back card shows; the main window does not open.
        EXPECT_TRUE(RunningProgram::waitForWindow(u"Welcome back"_s)) << qPrintable(program.log());
        EXPECT_TRUE(RunningProgram::visibleWindows(u"Orvella"_s).isEmpty());
        EXPECT_EQ(program.logCount(u"[Murmo] No system tray on this desktop"_s), 0) << qPrintable(program.log());

        EXPECT_TRUE(program.stop());
        tray.terminate();
        tray.waitForFinished(5000);
        ASSERT_TRUE(TestEnvironment::waitFor([] {
            return !QDBusConnection::sessionBus().interface()->isServiceRegistered(watcherService).value()
                   && trayerWidth() == 0;
        }));
    }
}
