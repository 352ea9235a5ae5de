// The calendar notification on a real session bus, with python3-dbusmock's notification
// daemon: what the daemon receives, and the user's answers coming back as its signals.
#include "CalendarMeetingWatcher.h"

#include "DesktopMeetingNotifier.h"
#include "IcsEventStore.h"
#include "MeetingPromptGate.h"
#include "NotificationDaemon.h"
#include "TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Follows one calendar event from an .ics file to the user's click. The store reads the event from
// a temporary folder, the watcher hands it to the desktop notifier, and the test daemon records
// the call. The daemon then emits action signals, which come back through the watcher's two
// callbacks and fill the title lists that the checks compare. The steps depend on order: the
// notification must have arrived before an action can refer to its id.
TEST(MeetingNotificationSession, NotifyAndActions)
{
    ORVELLA_REQUIRE_SESSION();
    NotificationDaemon daemon;
    ASSERT_TRUE(daemon.started());

    QTemporaryDir dir;
    QDir(dir.path()).mkpath(u"calendars"_s);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The quoted T and Z are literal letters, giving the iCalendar UTC form: 14:05:09 on 3 March
    // 2025 becomes 20250303T140509Z.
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
    // The watcher gets a plain pointer, so the gate is declared first and outlives it.
    environment.promptGate = &gate;
    environment.detectionEnabled = [] { return true; };
    environment.autoStart = [] { return false; };
    CalendarMeetingWatcher watcher(environment);
    QStringList accepted, opened;
    watcher.onPromptAccepted = [&](const QString &title) { accepted << title; };
    watcher.onOpenMeetingTab = [&](const QString &title) { opened << title; };
    watcher.start();

    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !daemon.notifyCalls().empty(); }));
    const NotificationDaemon::NotifyCall call = daemon.notifyCalls().front();
    EXPECT_EQ(call.summary, u"Meeting starting: Quarterly review"_s);
    EXPECT_EQ(call.body, u"Start Meeting Mode to transcribe and summarize it?"_s);
    // Actions travel as a flat list of key and label pairs; the keys are what the daemon sends
    // back on a click.
    EXPECT_EQ(call.actions, (QStringList{u"murmo.meeting.start"_s, u"Start Meeting Mode"_s, u"default"_s, u"Open"_s}));
    EXPECT_TRUE(call.hints.value(u"suppress-sound"_s).toBool());

    // The template numbers notifications from 1. A click elsewhere (another id) is not ours.
    ASSERT_TRUE(daemon.invoke(7, u"murmo.meeting.start"_s));
    ASSERT_TRUE(daemon.invoke(1, u"murmo.meeting.start"_s));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !accepted.isEmpty(); }));
    // Comparing the whole list also shows that the click on id 7 added nothing.
    EXPECT_EQ(accepted, QStringList{u"Quarterly review"_s});
    ASSERT_TRUE(daemon.invoke(1, u"default"_s));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{u"Quarterly review"_s});

    // The same signal sent by another program on the bus (not the daemon) is ignored.
    QDBusMessage forged = QDBusMessage::createSignal(NotificationDaemon::path, NotificationDaemon::service, u"ActionInvoked"_s);
    // The id must be unsigned to match the signal's signature. Id and key equal those of the
    // accepted click, so the sender is what differs.
    forged << uint(1) << u"murmo.meeting.start"_s;
    QDBusConnection::sessionBus().send(forged);
    // The condition never holds, so this waits out the full 300 ms, giving a wrongly accepted
    // signal time to show up in the list.
    TestEnvironment::waitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(accepted.size(), 1);
}
