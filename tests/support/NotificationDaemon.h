#pragma once

#include "TestEnvironment.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QVariantMap>

#include <vector>

// python3-dbusmock's notification daemon on the test session's bus, for as long as the object
// lives: what it was asked to show, and the signals a user's click would make it send.
class NotificationDaemon
{
public:
    struct NotifyCall {
        QString appName, summary, body;
        QStringList actions;
        QVariantMap hints;
    };

    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");

    // `capabilities`: what GetCapabilities answers, space-separated; empty for the template's
    // default (which includes "body-markup").
    explicit NotificationDaemon(const QString &capabilities = {})
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                              QStringLiteral("--template"), QStringLiteral("notification_daemon")};
        if (!capabilities.isEmpty())
            arguments << QStringLiteral("--parameters")
                      << QStringLiteral("{\"capabilities\": \"%1\"}").arg(capabilities);
        process_.start(QStringLiteral("/usr/bin/python3"), arguments);
        // The name is this daemon's (an earlier one's may not have gone from the bus yet).
        started_ = process_.waitForStarted(5000) && TestEnvironment::waitFor([this] {
            return QDBusConnection::sessionBus().interface()->servicePid(service).value() == uint(process_.processId());
        }, std::chrono::seconds(15));
    }
    ~NotificationDaemon()
    {
        process_.terminate();
        if (!process_.waitForFinished(15000)) {
            process_.kill();
            process_.waitForFinished();
        }
        // Gone from the bus before the next daemon asks for the name.
        TestEnvironment::waitFor([] {
            return !QDBusConnection::sessionBus().interface()->isServiceRegistered(service).value();
        }, std::chrono::seconds(15));
    }
    NotificationDaemon(const NotificationDaemon &) = delete;
    NotificationDaemon &operator=(const NotificationDaemon &) = delete;

    // False when python3-dbusmock is missing or the daemon did not take the name.
    bool started() const { return started_; }

    // The Notify calls received so far, oldest first.
    std::vector<NotifyCall> notifyCalls() const
    {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(service, path, mockInterface(), QStringLiteral("GetMethodCalls"))
            << QStringLiteral("Notify"));
        std::vector<NotifyCall> calls;
        if (reply.type() != QDBusMessage::ReplyMessage)
            return calls;
        const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            qulonglong when = 0;
            QVariantList args;
            list.beginStructure();
            list >> when;
            list.beginArray();
            while (!list.atEnd()) {
                QDBusVariant value;
                list >> value;
                args << value.variant();
            }
            list.endArray();
            list.endStructure();
            NotifyCall call;
            call.appName = args.value(0).toString();
            call.summary = args.value(3).toString();
            call.body = args.value(4).toString();
            call.actions = args.value(5).toStringList();
            const QVariant hints = args.value(6);
            if (hints.canConvert<QDBusArgument>())
                hints.value<QDBusArgument>() >> call.hints;
            else
                call.hints = hints.toMap();
            calls.push_back(call);
        }
        list.endArray();
        return calls;
    }

    // Sends ActionInvoked(id, key) from the daemon, as a click would; false when it could not.
    bool invoke(uint id, const QString &key) const
    {
        QDBusMessage emitCall = QDBusMessage::createMethodCall(service, path, mockInterface(), QStringLiteral("EmitSignal"));
        emitCall << service << QStringLiteral("ActionInvoked") << QStringLiteral("us")
                 << QVariant::fromValue(QVariantList{QVariant::fromValue(id), key});
        return QDBusConnection::sessionBus().call(emitCall).type() == QDBusMessage::ReplyMessage;
    }

    // Sends NotificationClosed(id, 2) from the daemon, as the user's dismissal of it would;
    // false when it could not.
    bool dismiss(uint id) const
    {
        QDBusMessage emitCall = QDBusMessage::createMethodCall(service, path, mockInterface(), QStringLiteral("EmitSignal"));
        emitCall << service << QStringLiteral("NotificationClosed") << QStringLiteral("uu")
                 << QVariant::fromValue(QVariantList{QVariant::fromValue(id), QVariant::fromValue(2u)});
        return QDBusConnection::sessionBus().call(emitCall).type() == QDBusMessage::ReplyMessage;
    }

private:
    static QString mockInterface() { return QStringLiteral("org.freedesktop.DBus.Mock"); }

    QProcess process_;
    bool started_ = false;
};
