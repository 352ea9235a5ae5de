#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

void SingleInstanceService::Activate()
{
    if (onActivate_)
        onActivate_();
}

namespace SingleInstance {

bool claim(std::function<void()> onActivate, bool reopen)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return true; // nothing to ask: run
    auto *service = new SingleInstanceService(std::move(onActivate), QCoreApplication::instance());
    bus.registerObject(QString::fromLatin1(objectPath), service, QDBusConnection::ExportAllSlots);
    // Never queued and never replaced: the first copy keeps the name for its whole life.
    const auto reply = bus.interface()->registerService(
        QString::fromLatin1(serviceName), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return true;
    bus.unregisterObject(QString::fromLatin1(objectPath));
    delete service;
    if (!reply.isValid())
        return true; // the bus did not answer: better one copy too many than none
    if (!reopen)
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName),
                                                       QString::fromLatin1(objectPath),
                                                       QString::fromLatin1(interfaceName),
                                                       QStringLiteral("Activate"));
    bus.call(call, QDBus::Block, 2000);
    return false;
}

} // namespace SingleInstance
