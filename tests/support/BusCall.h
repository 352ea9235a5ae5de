#pragma once

#include "TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>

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
