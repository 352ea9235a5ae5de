#pragma once

// The desktop's tray in a session test: python-dbusmock's StatusNotifierWatcher (the template
// ORVELLA_WATCHER_TEMPLATE names) on the session bus. Started before the program, as a panel
// is up at login: a program started by hand takes the desktop's first answer. Ended with the
// object.
#include "TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QString>

#include <chrono>

class SessionTray
{
public:
    // True once the watcher answers on the bus.
    bool start()
    {
        process_.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                        QStringLiteral("--template"), QStringLiteral(ORVELLA_WATCHER_TEMPLATE)});
        return process_.waitForStarted() && TestEnvironment::waitFor([] {
                   return QDBusConnection::sessionBus()
                       .interface()
                       ->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"))
                       .value();
               }, std::chrono::seconds(60));
    }

    ~SessionTray()
    {
        process_.terminate();
        process_.waitForFinished(5000);
    }

private:
    QProcess process_;
};
