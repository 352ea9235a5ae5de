// Program entry: one application object with no window, one delegate, the event loop.
#include "ActivationPolicy.h"
#include "AppDelegate.h"
#include "DataFolder.h"
#include "QtWarningFilter.h"
#include "SceneGraphChoice.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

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

    // Made after the application and destroyed before it: the windows, the tray icon and the
    // timers the delegate owns must go while Qt still runs.
    AppDelegate delegate;
    // Quit from the menu, SIGTERM (logout, systemd) and SIGINT (a terminal's Ctrl+C) all end in
    // the delegate's last steps.
    TerminationSignals::install([guard = QPointer<AppDelegate>(&delegate)] {
        if (guard)
            guard->quit();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.applicationWillTerminate(); });
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return app.exec();
}
