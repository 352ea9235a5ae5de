/*
 * Subscribes a receiver to logind's sleep signal. The receiver is a child of `context`, so
 * deleting `context` deletes it too and ends the calls to `willSleep`.
 */
#include "SystemSleep.h"

#include <QDBusConnection>

namespace SystemSleep {

void watch(QObject *context, std::function<void()> willSleep)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    auto *receiver = new SystemSleepReceiver(std::move(willSleep), context);
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                receiver, SLOT(prepareForSleep(bool)));
}

} // namespace SystemSleep
