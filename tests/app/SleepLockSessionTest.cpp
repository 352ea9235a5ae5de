// The sleep delay lock and the sleep notice against python3-dbusmock's logind, which runs on
// the test session's bus; the program's system bus is pointed at that bus. The lock must reach
// logind with its arguments, still be held when the sleep is announced (while the meeting is
// saved) and be gone once it is released.
#include "SleepInhibitor.h"
#include "SystemSleep.h"

#include "TestEnvironment.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString logind = u"org.freedesktop.login1"_s;
const QString logindPath = u"/org/freedesktop/login1"_s;

// Each inhibitor as "what who why mode".
QStringList inhibitors()
{
    const QDBusMessage reply = QDBusConnection::systemBus().call(
        QDBusMessage::createMethodCall(logind, logindPath, u"org.freedesktop.login1.Manager"_s, u"ListInhibitors"_s),
        QDBus::Block, 5000);
    QStringList result;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {u"error: "_s + reply.errorMessage()};
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        list.beginStructure();
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        result << QStringList{what, who, why, mode}.join(u' ');
    }
    list.endArray();
    return result;
}

void announceSleep(bool start)
{
    QDBusMessage signal = QDBusMessage::createMethodCall(logind, logindPath, u"org.freedesktop.DBus.Mock"_s,
                                                       u"EmitSignal"_s);
    signal << u"org.freedesktop.login1.Manager"_s << u"PrepareForSleep"_s << u"b"_s
         << QVariant::fromValue(QVariantList{QVariant::fromValue(QDBusVariant(start))});
    const QDBusMessage reply = QDBusConnection::systemBus().call(signal, QDBus::Block, 5000);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

} // namespace

TEST(SleepLockSession, TheLockIsHeldUntilTheMeetingIsSavedBeforeSleep)
{
    ORVELLA_REQUIRE_SESSION();
    // Before anything opens the system bus: the session's bus plays it.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    QProcess daemon;
    daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon.start(u"/usr/bin/python3"_s, {u"-m"_s, u"dbusmock"_s, u"--session"_s, u"--template"_s, u"logind"_s});
    ASSERT_TRUE(daemon.waitForStarted(5000));
    ASSERT_TRUE(TestEnvironment::waitFor([] {
        return QDBusConnection::systemBus().interface()->isServiceRegistered(logind).value();
    }, std::chrono::seconds(15)));
    ASSERT_EQ(inhibitors(), QStringList());

    SleepInhibitor lock;
    // A release before logind's answer leaves nothing held.
    lock.acquire(u"Saving the meeting being recorded"_s);
    lock.release();
    lock.release();
    TestEnvironment::waitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(lock.isHeld());
    EXPECT_TRUE(TestEnvironment::waitFor([] { return inhibitors().isEmpty(); }));

    // A meeting records: the lock is held.
    lock.acquire(u"Saving the meeting being recorded"_s);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return lock.isHeld(); }));
    EXPECT_EQ(inhibitors(), QStringList{u"sleep Orvella Saving the meeting being recorded delay"_s});

    // The sleep is announced: the meeting is saved while the lock still holds the sleep off,
    // and the lock goes after that.
    QObject context;
    QStringList order;
    SystemSleep::watch(&context, [&] {
        order << u"saved while held: "_s + inhibitors().join(u", "_s);
        lock.release();
    });
    announceSleep(false); // the wake-up notice is no sleep
    announceSleep(true);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !order.isEmpty(); }));
    EXPECT_EQ(order, QStringList{u"saved while held: sleep Orvella Saving the meeting being recorded delay"_s});
    EXPECT_FALSE(lock.isHeld());
    EXPECT_TRUE(TestEnvironment::waitFor([] { return inhibitors().isEmpty(); }));

    daemon.terminate();
    daemon.waitForFinished(5000);
}
