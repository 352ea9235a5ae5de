/*
 * Asks the accessibility registry for its applications, keeps those whose process is listed and
 * gathers the names of their children. The path narrows at each step: the registry's root, the
 * process behind each application, its frames, then each frame's name. A failed query comes back
 * as an empty optional, which keeps it apart from an empty list or an empty name, and titles found
 * before a failure are still returned.
 */
#include "AtspiWindowTitles.h"

#include "AtspiBus.h"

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

using Reference = AtspiBus::Reference;

// QDBus::Block waits without running an event loop, so nothing else of the calling thread runs in
// the middle of a query.
QDBusMessage call(const QDBusConnection &bus, QDBusMessage message)
{
    return bus.call(message, QDBus::Block, AtspiWindowTitles::callTimeoutMs);
}

// The accessibility bus: its address from the session bus's org.a11y.Bus, connected once.
std::optional<QDBusConnection> accessibilityBus()
{
    return AtspiBus::connect(connectionName, AtspiWindowTitles::callTimeoutMs);
}

// GetChildren: a list of (service, object path).
std::optional<QList<Reference>> children(const QDBusConnection &bus, const Reference &of)
{
    const QDBusMessage reply = call(bus, QDBusMessage::createMethodCall(of.service, of.path, accessibleInterface,
                                                                        QStringLiteral("GetChildren")));
    // A time-out arrives here as an error message rather than a reply and gives nullopt; an
    // application without children gives an empty list.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return AtspiBus::references(reply.arguments().constFirst());
}

std::optional<QString> name(const QDBusConnection &bus, const Reference &of)
{
    QDBusMessage get = QDBusMessage::createMethodCall(of.service, of.path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << accessibleInterface << QStringLiteral("Name");
    const QDBusMessage reply = call(bus, get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Properties.Get wraps the value in a variant, which has to be opened before the string can be
    // taken.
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
        // The bus itself answers this from the service name, so an application of an unlisted
        // process is sent no query here and cannot cost a time-out.
        askPid << application.service;
        const QDBusReply<uint> pid = call(*bus, askPid);
        if (!pid.isValid() || !pids.contains(qint64(pid.value())))
            continue;
        const auto frames = children(*bus, application);
        if (!frames)
            continue; // no answer in time: nothing more is asked of it
        for (const Reference &frame : *frames) {
            const auto title = name(*bus, frame);
            // Leaves this application only: its titles so far stay in the list and the next
            // application is still asked.
            if (!title)
                break;
            if (!title->isEmpty())
                titles << *title;
        }
    }
    return titles;
}
