#include "AtspiWindowTitles.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusReply>
#include <QMutex>

#include <optional>

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString connectionName = QStringLiteral("orvella-atspi-window-titles");

struct Reference
{
    QString service;
    QString path;
};

QDBusMessage call(const QDBusConnection &bus, QDBusMessage message)
{
    return bus.call(message, QDBus::Block, AtspiWindowTitles::callTimeoutMs);
}

// The accessibility bus: its address from the session bus's org.a11y.Bus, connected once.
std::optional<QDBusConnection> accessibilityBus()
{
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    QDBusConnection existing(connectionName);
    if (existing.isConnected())
        return existing;
    const QDBusMessage reply = call(QDBusConnection::sessionBus(),
                                    QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                                                                   QStringLiteral("/org/a11y/bus"),
                                                                   QStringLiteral("org.a11y.Bus"),
                                                                   QStringLiteral("GetAddress")));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QString address = reply.arguments().constFirst().toString();
    if (address.isEmpty())
        return std::nullopt;
    QDBusConnection::disconnectFromBus(connectionName);
    QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName);
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}

// GetChildren: a list of (service, object path).
std::optional<QList<Reference>> children(const QDBusConnection &bus, const Reference &of)
{
    const QDBusMessage reply = call(bus, QDBusMessage::createMethodCall(of.service, of.path, accessibleInterface,
                                                                        QStringLiteral("GetChildren")));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()
        || !reply.arguments().constFirst().canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = reply.arguments().constFirst().value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a(so)"))
        return std::nullopt;
    QList<Reference> result;
    argument.beginArray();
    while (!argument.atEnd()) {
        Reference reference;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> reference.service >> path;
        argument.endStructure();
        reference.path = path.path();
        result << reference;
    }
    argument.endArray();
    return result;
}

std::optional<QString> name(const QDBusConnection &bus, const Reference &of)
{
    QDBusMessage get = QDBusMessage::createMethodCall(of.service, of.path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << accessibleInterface << QStringLiteral("Name");
    const QDBusMessage reply = call(bus, get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
}

} // namespace

QStringList AtspiWindowTitles::forProcesses(const QList<qint64> &pids)
{
    QStringList titles;
    if (pids.isEmpty())
        return titles;
    const auto bus = accessibilityBus();
    if (!bus)
        return titles;
    const auto applications = children(*bus, {QStringLiteral("org.a11y.atspi.Registry"),
                                              QStringLiteral("/org/a11y/atspi/accessible/root")});
    if (!applications)
        return titles;
    for (const Reference &application : *applications) {
        QDBusMessage askPid = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
        askPid << application.service;
        const QDBusReply<uint> pid = call(*bus, askPid);
        if (!pid.isValid() || !pids.contains(qint64(pid.value())))
            continue;
        const auto frames = children(*bus, application);
        if (!frames)
            continue; // no answer in time: nothing more is asked of it
        for (const Reference &frame : *frames) {
            const auto title = name(*bus, frame);
            if (!title)
                break;
            if (!title->isEmpty())
                titles << *title;
        }
    }
    return titles;
}
