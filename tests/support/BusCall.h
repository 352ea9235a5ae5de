#pragma once

#include "TestEnvironment.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QStringList>

#include <chrono>

// A call on the session bus waited for as every other wait of the tests: the test's event loop
// runs, and the bound is the test's own. (QDBus::BlockWithGui, which Qt offers for this, was seen
// to wait forever on a reply it had missed, its own time-out never firing.)
inline QDBusMessage callOnBus(const QDBusMessage &call, std::chrono::milliseconds bound = std::chrono::seconds(30))
{
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, int(bound.count()));
    TestEnvironment::waitFor([&] { return pending.isFinished(); }, bound + std::chrono::seconds(5));
    if (!pending.isFinished())
        return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Timeout"),
                                         QStringLiteral("no answer within the test's bound"));
    return pending.reply();
}

// A property read with org.freedesktop.DBus.Properties.Get; an invalid value when there is no answer.
inline QVariant busProperty(const QString &service, const QString &path, const QString &interface,
                            const QString &name, std::chrono::milliseconds bound = std::chrono::seconds(30))
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = callOnBus(call, bound);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// A string list as the bus handed it over: still marshalled (an "as" in a variant) or converted.
inline QStringList busStringList(const QVariant &value)
{
    QStringList list;
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> list;
    else
        list = value.toStringList();
    return list;
}
