// The calendar notification on a real session bus, with python3-dbusmock's notification
// daemon: what the daemon receives, and the user's answers coming back as its signals.
#include "CalendarMeetingWatcher.h"

#include "DesktopMeetingNotifier.h"
#include "IcsEventStore.h"
#include "MeetingPromptGate.h"
#include "TestEnvironment.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString service = u"org.freedesktop.Notifications"_s;
const QString path = u"/org/freedesktop/Notifications"_s;
const QString mockInterface = u"org.freedesktop.DBus.Mock"_s;

struct NotifyCall
{
    QString summary, body;
    QStringList actions;
    QVariantMap hints;
};

// The Notify calls the mock daemon received so far.
std::vector<NotifyCall> notifyCalls()
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(service, path, mockInterface, u"GetMethodCalls"_s) << u"Notify"_s);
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

// Makes the mock daemon emit ActionInvoked(id, key), as a click would.
void daemonInvokes(uint id, const QString &key)
{
    QDBusMessage emitCall = QDBusMessage::createMethodCall(service, path, mockInterface, u"EmitSignal"_s);
    emitCall << service << u"ActionInvoked"_s << u"us"_s
         << QVariant::fromValue(QVariantList{QVariant::fromValue(id), key});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(emitCall);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

} // namespace

TEST(MeetingNotificationSession, NotifyAndActions)
{
    ORVELLA_REQUIRE_SESSION();
    QProcess daemon;
    daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon.start(u"/usr/bin/python3"_s, {u"-m"_s, u"dbusmock"_s, u"--session"_s, u"--template"_s,
                                         u"notification_daemon"_s});
    ASSERT_TRUE(daemon.waitForStarted(5000));
    ASSERT_TRUE(TestEnvironment::waitFor([] {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(service).value();
    }, std::chrono::seconds(15)));

    QTemporaryDir dir;
    QDir(dir.path()).mkpath(u"calendars"_s);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto stamp = [](const QDateTime &t) { return t.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s); };
    TestEnvironment::writeFile(dir.filePath(u"calendars/work.ics"_s),
                               (u"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvella tests//EN\r\n"
                                "BEGIN:VEVENT\r\nUID:q1@example.com\r\nSUMMARY:Quarterly review\r\nDTSTART:"_s
                                + stamp(now.addSecs(20)) + u"\r\nDTEND:"_s + stamp(now.addSecs(1800))
                                + u"\r\nURL:https://meet.google.com/abc-defg-hij\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"_s)
                                   .toUtf8());

    MeetingPromptGate gate;
    CalendarMeetingWatcher::Environment environment;
    environment.store = std::make_shared<IcsEventStore>(
        IcsEventStore::Environment{{dir.filePath(u"calendars"_s)}, [] { return QStringList(); }});
    environment.notifier = std::make_shared<DesktopMeetingNotifier>();
    environment.promptGate = &gate;
    environment.detectionEnabled = [] { return true; };
    environment.autoStart = [] { return false; };
    CalendarMeetingWatcher watcher(environment);
    QStringList accepted, opened;
    watcher.onPromptAccepted = [&](const QString &title) { accepted << title; };
    watcher.onOpenMeetingTab = [&](const QString &title) { opened << title; };
    watcher.start();

    ASSERT_TRUE(TestEnvironment::waitFor([] { return !notifyCalls().empty(); }));
    const NotifyCall call = notifyCalls().front();
    EXPECT_EQ(call.summary, u"Meeting starting: Quarterly review"_s);
    EXPECT_EQ(call.body, u"Start Meeting Mode to transcribe and summarize it?"_s);
    EXPECT_EQ(call.actions, (QStringList{u"murmo.meeting.start"_s, u"Start Meeting Mode"_s, u"default"_s, u"Open"_s}));
    EXPECT_TRUE(call.hints.value(u"suppress-sound"_s).toBool());

    // The template numbers notifications from 1. A click elsewhere (another id) is not ours.
    daemonInvokes(7, u"murmo.meeting.start"_s);
    daemonInvokes(1, u"murmo.meeting.start"_s);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !accepted.isEmpty(); }));
    EXPECT_EQ(accepted, QStringList{u"Quarterly review"_s});
    daemonInvokes(1, u"default"_s);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{u"Quarterly review"_s});

    // The same signal sent by another program on the bus (not the daemon) is ignored.
    QDBusMessage forged = QDBusMessage::createSignal(path, service, u"ActionInvoked"_s);
    forged << uint(1) << u"murmo.meeting.start"_s;
    QDBusConnection::sessionBus().send(forged);
    TestEnvironment::waitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(accepted.size(), 1);

    daemon.terminate();
    daemon.waitForFinished(5000);
}
