/*
 * Sends desktop notifications over the session bus and passes the server's signals on to
 * listeners. A request goes out directly once the server's capabilities are known; until then it
 * waits in waiting_ while a single GetCapabilities call is under way, and the end of that call
 * releases the whole queue. On both paths the body goes through bodyFor once before sendRaw makes
 * the Notify call and reports the id through done.
 */
#include "DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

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

QString DesktopNotifications::bodyFor(const QString &plainBody, bool serverReadsMarkup)
{
    // "R&D" goes out as "R&amp;D" to a server that reads markup and unchanged to any other. The
    // text must still be plain here: escaped twice, it would show the entity.
    return serverReadsMarkup ? plainBody.toHtmlEscaped() : plainBody;
}

void DesktopNotifications::notify(const Request &request, std::function<void(uint id)> done)
{
    // Tests whether the answer is known, not what it is: a stored false also sends at once.
    if (serverReadsMarkup_) {
        send(request, std::move(done));
        return;
    }
    waiting_.push_back({request, std::move(done)});
    if (askingCapabilities_)
        return;
    askingCapabilities_ = true;
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall(service, objectPath, interfaceName, QStringLiteral("GetCapabilities")),
        notifyTimeoutMs);
    auto *watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        const QDBusPendingReply<QStringList> reply = *watcher;
        // Deleted later, because the watcher is still emitting the signal that runs this lambda.
        watcher->deleteLater();
        askingCapabilities_ = false;
        // No answer: the Notify calls fail alike; escaping then costs nothing. A server that
        // answers is asked no more.
        const bool markup = !reply.isValid() || reply.value().contains(QStringLiteral("body-markup"));
        // Without a valid reply the value stays unset, so the next notify() asks again.
        if (reply.isValid())
            serverReadsMarkup_ = markup;
        // Emptied before sending, so each request goes out once, in order of arrival, and later
        // ones start a new queue.
        std::vector<Pending> waiting = std::exchange(waiting_, {});
        for (Pending &next : waiting) {
            Request request = next.request;
            request.body = bodyFor(request.body, markup);
            sendRaw(request, std::move(next.done));
        }
    });
}

void DesktopNotifications::send(const Request &plain, std::function<void(uint id)> done)
{
    Request request = plain;
    request.body = bodyFor(request.body, *serverReadsMarkup_);
    sendRaw(request, std::move(done));
}

void DesktopNotifications::sendRaw(const Request &request, std::function<void(uint id)> done)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, interfaceName,
                                                       QStringLiteral("Notify"));
    // The order and types form the D-Bus signature of Notify, so both must stay as they are.
    call << request.appName << request.replacesId << request.appIcon << request.summary << request.body
         << request.actions << request.hints << qint32(request.expireTimeoutMs);
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, notifyTimeoutMs);
    // A child of this object, the watcher is destroyed with it, and done is then not called any
    // more.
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
