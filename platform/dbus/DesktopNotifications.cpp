#include "DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
// A notification server that does not answer within this time is taken as absent.
constexpr int notifyTimeoutMs = 3000;
} // namespace

const QString DesktopNotifications::service = QStringLiteral("org.freedesktop.Notifications");

DesktopNotifications::DesktopNotifications(QObject *parent) : QObject(parent)
{
    // Naming the service makes QtDBus deliver the signals only when they come from the
    // name's current owner.
    auto bus = QDBusConnection::sessionBus();
    bus.connect(service, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(service, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                SLOT(onClosed(uint, uint)));
}

void DesktopNotifications::notify(const Request &request, std::function<void(uint id)> done)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, interfaceName,
                                                       QStringLiteral("Notify"));
    call << request.appName << uint(0) << request.appIcon << request.summary << request.body
         << request.actions << request.hints << qint32(request.expireTimeoutMs);
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, notifyTimeoutMs);
    auto *watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [watcher, done = std::move(done)] {
                const QDBusPendingReply<uint> reply = *watcher;
                watcher->deleteLater();
                if (done)
                    done(reply.isValid() ? reply.value() : 0u);
            });
}

void DesktopNotifications::onActionInvoked(uint id, const QString &actionKey)
{
    Q_EMIT actionInvoked(id, actionKey);
}

void DesktopNotifications::onClosed(uint id, uint reason)
{
    Q_EMIT closed(id, reason);
}
