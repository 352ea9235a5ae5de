// Program entry: one application object with no window, one delegate, the event loop.
#include "ActivationPolicy.h"
#include "AppDelegate.h"
#include "AppLog.h"
#include "DataFolder.h"
#include "DisplayLoss.h"
#include "LaunchAtLogin.h"
#include "QmlCompiles.h"
#include "QtWarningFilter.h"
#include "SceneGraphChoice.h"
#include "SetAsideNotifier.h"
#include "SoundServerChoice.h"
#include "Tasks.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace {

// How long the end of the program waits for the task pool: 5 s. Long tasks stop early at the
// stop flag; what is left is a network request or a file write, which its own timeout bounds.
// ORVELLA_EXIT_DRAIN_MS replaces it: tests that quit the program on a busy machine, where the
// pool's threads wait for a core, set a longer one.
int taskDrainLimitMs()
{
    bool ok = false;
    const int set = qEnvironmentVariableIntValue("ORVELLA_EXIT_DRAIN_MS", &ok);
    return ok && set > 0 ? set : 5000;
}

// Waits, at most `limitMs`, until the task pool is empty and nothing it handed to the main
// thread is left undelivered. What finishes meanwhile is delivered as the event loop would
// (a meeting's notes that come while the end waits are stored, not dropped), and what that
// starts (the notes' write) is waited for too.
bool waitForPool(int limitMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const qint64 left = limitMs - waited.elapsed();
        const bool empty = Tasks::shutDown(int(std::clamp<qint64>(left, 0, 20)));
        // Only posted work: no timer or window event of the ended loop runs here.
        QCoreApplication::sendPostedEvents();
        if (empty && Tasks::shutDown(0))
            return true;
        if (left <= 0)
            return false;
    }
}

// Waits for the task pool before what the tasks use goes: the delegate's objects, then the
// program's statics (regexes, caches, the log). A task still running at the limit would find
// them destroyed, so the process then ends without tearing anything down; what it would have
// stored is lost, and the lines before this one say what it was (the meeting controller names
// the notes it still waited for).
void drainTasks(int status)
{
    if (waitForPool(taskDrainLimitMs()))
        return;
    appLog(QStringLiteral("[Murmo] Background tasks still running at exit, ending without teardown"));
    appLogFlush(); // _Exit skips the exit handler that writes the log's queue
    std::_Exit(status);
}

} // namespace

int main(int argc, char *argv[])
{
    // Before the application object: Qt's threads must not see the environment change.
    SceneGraphChoice::chooseRenderLoop();
    QtWarningFilter::install();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvella"));
    QApplication::setApplicationVersion(QStringLiteral(ORVELLA_APP_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Orvella"));
    QApplication::setDesktopFileName(QStringLiteral("orvella"));
    // The program lives in the tray: closing a window must never end it.
    QApplication::setQuitOnLastWindowClosed(false);
    ActivationPolicy::set(ActivationPolicy::Policy::Accessory);
    // Before the first Qt Quick window: software drawing where OpenGL would run on the CPU.
    SceneGraphChoice::apply();
    // Files written by an older version or another tool may be readable by others.
    DataFolder::tightenPermissions();
    // Before any store loads: a file set aside at start is told of too.
    SetAsideNotifier setAsideNotifier;
    // Before the delegate makes its recorder.
    SoundServerChoice::install();

    int status = 0;
    {
        // Made after the application and destroyed before it: the windows, the tray icon and
        // the timers the delegate owns must go while Qt still runs.
        // The desktop's login entry says so (--at-login): the panel may still be starting.
        AppDelegate delegate({.launchKind = LaunchAtLogin::startedAtLogin(QCoreApplication::arguments())
                                                ? LaunchKind::AtLogin
                                                : LaunchKind::ByHand});
        // Quit from the menu, SIGTERM (logout, systemd), SIGINT (a terminal's Ctrl+C) and SIGHUP
        // (its window closed) all end in the delegate's last steps.
        TerminationSignals::install([guard = QPointer<AppDelegate>(&delegate)] {
            if (guard)
                guard->quit();
        });
        // The end of the display ends the program the same way, without its event loop.
        DisplayLoss::install([&delegate] {
            delegate.displayEnded();
            if (!waitForPool(taskDrainLimitMs()))
                appLog(QStringLiteral("[Murmo] Background tasks still running at exit, ending without teardown"));
        });
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.applicationWillTerminate(); });
        QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
        status = app.exec();
        drainTasks(status);
    }
    // What the delegate's teardown handed to the pool.
    drainTasks(status);
    // No screen's QML may still compile on the engine's thread while the statics go.
    QmlCompiles::finishAll();
    return status;
}
