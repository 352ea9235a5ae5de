#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// The desktop's notification server (org.freedesktop.Notifications on the session bus).
//
// notify() never waits: the Notify call is asynchronous and `done` receives the server's id
// for the notification (0 when there is no server or it refused) on the main thread.
// actionInvoked and closed are taken only from the current owner of the service name, so
// another program on the bus cannot fake a click. Main thread only.
class DesktopNotifications final : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QString appName = QStringLiteral("Orvella");
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;     // action key, label, action key, label, ... ("default" = a click)
        QVariantMap hints;
        int expireTimeoutMs = -1; // the server's default
    };

    explicit DesktopNotifications(QObject *parent = nullptr);

    void notify(const Request &request, std::function<void(uint id)> done = {});

    static const QString service;

Q_SIGNALS:
    void actionInvoked(uint id, const QString &actionKey);
    void closed(uint id, uint reason);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
    void onClosed(uint id, uint reason);
};
