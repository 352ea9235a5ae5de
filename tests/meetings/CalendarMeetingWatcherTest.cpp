// The calendar watcher over real iCalendar files in a temporary folder, with an injected clock
// and a fake notifier. Tests run with TZ=UTC.
#include "CalendarMeetingWatcher.h"

#include "CalendarEventStore.h"
#include "Config.h"

#include "IcsEventStore.h"
#include "LogTail.h"
#include "MeetingNotifier.h"
#include "MeetingPromptGate.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// Checks how calendar events turn into offered meetings: which ones count, when and by which route
// they are offered, and what happens when calendars are missing, slow or malformed. Most tests
// write iCalendar text, adjust the fixture fields that the watcher reads as its clock and
// settings, then drive it with start() or poll(). Both helpers wait for the background read and
// the callbacks it queues, so results can be checked straight after them. A watcher remembers
// which events it has handled, so a test that needs a clean slate builds a new one. Event offsets
// count from monday10, where the fixture's clock starts.
const QDateTime monday10 = QDateTime::fromString(u"2026-03-02T10:00:00Z"_s, Qt::ISODate);

// Gives the iCalendar UTC form, with T and Z quoted so that Qt copies them as letters: monday10
// becomes 20260302T100000Z.
QString stamp(const QDateTime &time)
{
    return time.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
}

// One VEVENT starting `startOffset` seconds from monday10, 30 minutes long.
QString event(const QString &uid, const QString &summary, qint64 startOffset, const QString &extra = {})
{
    const QDateTime start = monday10.addSecs(startOffset);
    QString text = u"BEGIN:VEVENT\r\nUID:"_s + uid + u"\r\n"_s;
    // An empty summary leaves the property out altogether, which is how a test gets an untitled
    // event.
    if (!summary.isEmpty())
        text += u"SUMMARY:"_s + summary + u"\r\n"_s;
    text += u"DTSTART:"_s + stamp(start) + u"\r\nDTEND:"_s + stamp(start.addSecs(1800)) + u"\r\n"_s;
    // `extra` holds whole property lines separated by a bare \n; each gets the CRLF ending that
    // iCalendar uses.
    for (const QString &line : extra.split(u'\n', Qt::SkipEmptyParts))
        text += line + u"\r\n"_s;
    return text + u"END:VEVENT\r\n"_s;
}

// Enough to make an event a real meeting without any link: the user, plus somebody else who has
// not declined.
const QString otherAttendee = u"ATTENDEE:mailto:me@example.com\nATTENDEE:mailto:ana@example.com"_s;

// Records what the watcher registers and posts, and keeps its response handler so that a test can
// play the user's click by calling it.
struct FakeNotifier final : MeetingNotifier
{
    QString category, action, actionTitle;
    std::vector<Notification> added;
    std::function<void(const Response &)> handler;

    void registerCategory(const QString &c, const QString &a, const QString &t) override
    {
        category = c;
        action = a;
        actionTitle = t;
    }
    void add(const Notification &notification) override { added.push_back(notification); }
    void setResponseHandler(std::function<void(const Response &)> h) override { handler = std::move(h); }
};

// The clock and switches are plain fields that the watcher's environment reads through lambdas, so
// changing one takes effect at the next start() or poll() without rebuilding the watcher.
class CalendarMeetingWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder exists but is empty, so a test that writes no calendar starts without
        // calendar access.
        QDir(dir.path()).mkpath(u"calendars"_s);
        makeWatcher();
    }

    // Replaces the watcher and with it the record of handled events, while the gate, the notifier
    // and the result lists carry over. With no folders given it reads the fixture's own
    // `calendars` folder.
    void makeWatcher(const QStringList &folders = {})
    {
        IcsEventStore::Environment storeEnvironment;
        storeEnvironment.folders = folders.isEmpty() ? QStringList{dir.filePath(u"calendars"_s)} : folders;
        storeEnvironment.userEmails = [] { return QStringList{u"ME@example.com"_s}; };
        CalendarMeetingWatcher::Environment environment;
        environment.store = std::make_shared<IcsEventStore>(storeEnvironment);
        environment.notifier = notifier;
        environment.now = [this] { return now; };
        environment.isMeetingActive = [this] { return meetingActive; };
        environment.promptGate = &gate;
        environment.detectionEnabled = [this] { return detection; };
        environment.autoStart = [this] { return autoStart; };
        watcher = std::make_unique<CalendarMeetingWatcher>(environment);
        watcher->onAutoStartMeeting = [this](const QString &title) { autoStarted << title; };
        watcher->onPromptAccepted = [this](const QString &title) { accepted << title; };
        watcher->onOpenMeetingTab = [this](const QString &title) { opened << title; };
    }

    // Replaces the whole file, so events from an earlier call with the same name are gone. Empty
    // `events` still gives a valid calendar. A failed ASSERT here leaves this helper only, and the
    // test itself goes on.
    void writeCalendar(const QString &events, const QString &name = u"work.ics"_s)
    {
        QFile file(dir.filePath(u"calendars/"_s + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write((u"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvella tests//EN\r\n"_s + events
                    + u"END:VCALENDAR\r\n"_s).toUtf8());
        // A rewrite within the same clock tick must still be seen as a change.
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(++writes), QFileDevice::FileModificationTime);
    }

    // Waits until the watcher's reads have come back, then runs what they queued.
    void settle()
    {
        // The read runs off the main thread; checking results before it has come back would see
        // the state from before the poll.
        ASSERT_TRUE(TestEnvironment::waitFor([this] { return !watcher->isBusy(); }, std::chrono::seconds(60)));
        // One pass may run a handler that posts further work, so a few passes let such follow-ups
        // run too.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Can be called again on the same watcher; tests do so to show that a repeated start changes
    // nothing or picks up a changed setting.
    void start()
    {
        watcher->start();
        settle();
    }

    // Runs one poll and what it queued.
    void poll()
    {
        watcher->poll();
        settle();
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    // Lives in the fixture and is handed over by pointer, so its last prompt time outlasts a
    // rebuilt watcher and a test can stamp it as another prompter would.
    MeetingPromptGate gate;
    QDateTime now = monday10;
    bool meetingActive = false;
    bool detection = true;
    // On by default, so most tests see an offer as a title in autoStarted; tests about
    // notifications turn it off first.
    bool autoStart = true;
    // Seconds added to the file time of each write, so two writes in quick succession still get
    // different times.
    int writes = 0;
    QStringList autoStarted, accepted, opened;
    // Declared last so that it is destroyed first, while the gate, the lists and the flags its
    // callbacks refer to still exist.
    std::unique_ptr<CalendarMeetingWatcher> watcher;
};

} // namespace

// The user's own refusal outweighs everything, even a link. Otherwise one other attendee is
// enough, declined or not, and without one a call link or name in the URL, notes or location
// decides.
TEST(CalendarMeetingRules, IsRealMeeting)
{
    auto attendee = [](bool me, bool declined = false) {
        return CalendarEvent::Attendee{me ? u"me@example.com"_s : u"ana@example.com"_s, me, declined};
    };
    struct Case
    {
        const char *name;
        QList<CalendarEvent::Attendee> attendees;
        QString url, notes, location;
        bool real;
    } cases[] = {
        {"another attendee, no link", {attendee(true), attendee(false)}, {}, {}, {}, true},
        {"declined, even with a link", {attendee(true, true), attendee(false)}, u"https://zoom.us/j/1"_s, {}, {}, false},
        {"only the user, no link", {attendee(true)}, {}, {}, {}, false},
        {"only the user, link in notes", {attendee(true)}, {}, u"Join: https://teams.microsoft.com/l/x"_s, {}, true},
        {"no attendees, FaceTime location", {}, {}, {}, u"FaceTime"_s, true},
        {"no attendees, Meet URL", {}, u"https://meet.google.com/abc"_s, {}, {}, true},
        {"no attendees, plain room", {}, {}, u"Bring slides"_s, u"Room 4"_s, false},
        {"another attendee declined, not the user", {attendee(true), attendee(false, true)}, {}, {}, {}, true},
    };
    for (const auto &c : cases) {
        CalendarEvent event;
        event.attendees = c.attendees;
        // The event carries this flag beside the list, so the two are set together to keep the
        // hand-made event consistent.
        event.hasAttendees = !c.attendees.isEmpty();
        event.url = c.url;
        event.notes = c.notes;
        event.location = c.location;
        EXPECT_EQ(CalendarMeetingWatcher::isRealMeeting(event), c.real) << c.name;
    }
}

// The key is the identifier, or the title if that is empty, or "?" if both are, followed by the
// start in seconds with at least one decimal: 1772445600500 ms gives 1772445600.5. Having the
// start in the key is what makes a moved event count as new.
TEST(CalendarMeetingRules, EventKey)
{
    struct Case
    {
        QString identifier, title;
        qint64 msecs;
        QString key;
    } cases[] = {
        {u"uid-1"_s, u"Sync"_s, 1772445600000, u"uid-1|1772445600.0"_s},
        {u"uid-1"_s, u"Sync"_s, 1772445600500, u"uid-1|1772445600.5"_s},
        {{}, u"Sync"_s, 1772445600000, u"Sync|1772445600.0"_s},
        {{}, {}, 0, u"?|0.0"_s},
    };
    for (const auto &c : cases) {
        CalendarEvent event;
        event.identifier = c.identifier;
        event.title = c.title;
        event.start = QDateTime::fromMSecsSinceEpoch(c.msecs, Qt::UTC);
        EXPECT_EQ(CalendarMeetingWatcher::eventKey(event), c.key);
    }
}

// One event per row, alone in the calendar; automatic start reports what is offered.
TEST_F(CalendarMeetingWatcherTest, WhichEventsAreOffered)
{
    struct Case
    {
        const char *name;
        // Offsets are seconds from the current clock. The event at -1800 ends exactly now and so
        // is over, while the one at -60 still has 29 minutes to run. The all-day event names
        // zoom.us and covers the present moment, so being all-day is the one thing that rules it
        // out.
        QString events;
        bool offered;
    } cases[] = {
        {"other attendee", event(u"a"_s, u"Sync"_s, 30, otherAttendee), true},
        {"all day",
         u"BEGIN:VEVENT\r\nUID:d\r\nSUMMARY:Offsite\r\nDTSTART;VALUE=DATE:20260302\r\nLOCATION:zoom.us\r\nEND:VEVENT\r\n"_s,
         false},
        {"declined", event(u"b"_s, u"Sync"_s, 30, u"ATTENDEE;PARTSTAT=DECLINED:mailto:me@example.com\nATTENDEE:mailto:ana@example.com\nURL:https://zoom.us/j/9"_s), false},
        {"solo without a link", event(u"c"_s, u"Focus"_s, 30, u"ATTENDEE:mailto:me@example.com"_s), false},
        {"FaceTime in the location", event(u"e"_s, u"Call mum"_s, 30, u"LOCATION:facetime"_s), true},
        {"started a minute ago", event(u"f"_s, u"Sync"_s, -60, otherAttendee), true},
        {"61 s away", event(u"g"_s, u"Sync"_s, 61, otherAttendee), false},
        {"already over", event(u"h"_s, u"Sync"_s, -1800, otherAttendee), false},
    };
    for (const auto &c : cases) {
        autoStarted.clear();
        // A fresh watcher per row keeps events handled in earlier rows from affecting this one.
        makeWatcher();
        writeCalendar(c.events);
        start();
        EXPECT_EQ(autoStarted.size(), c.offered ? 1 : 0) << c.name;
    }
}

// The event is 61 s away at the start, 31 s at the first poll and 1 s at the second. It is still
// due at the last one, so only the handled mark prevents a second offer.
TEST_F(CalendarMeetingWatcherTest, NotYetThenAtTheNextPoll)
{
    writeCalendar(event(u"a"_s, u"Planning"_s, 61, otherAttendee));
    start();
    EXPECT_TRUE(autoStarted.isEmpty());
    now = now.addSecs(30);
    poll();
    EXPECT_EQ(autoStarted, QStringList{u"Planning"_s});
    now = now.addSecs(30);
    poll();
    EXPECT_EQ(autoStarted.size(), 1) << "offered once";
}

// Both events are due from the start, but the gate lets one notification through. The refused one
// is marked as handled all the same, so it is dropped and not postponed.
TEST_F(CalendarMeetingWatcherTest, TwoEventsOneNotificationThroughTheGate)
{
    autoStart = false;
    writeCalendar(event(u"a"_s, u"First"_s, 0, otherAttendee) + event(u"b"_s, {}, 10, otherAttendee));
    LogTail log;
    start();
    EXPECT_EQ(notifier->category, u"murmo.meeting.starting"_s);
    EXPECT_EQ(notifier->action, u"murmo.meeting.start"_s);
    EXPECT_EQ(notifier->actionTitle, u"Start Meeting Mode"_s);
    ASSERT_EQ(notifier->added.size(), 1u);
    const auto &first = notifier->added[0];
    EXPECT_EQ(first.title, u"Meeting starting: First"_s);
    EXPECT_EQ(first.body, u"Start Meeting Mode to transcribe and summarize it?"_s);
    EXPECT_EQ(first.categoryIdentifier, u"murmo.meeting.starting"_s);
    EXPECT_EQ(first.userInfo.value(u"meetingTitle"_s).toString(), u"First"_s);
    EXPECT_TRUE(first.identifier.startsWith(u"murmo-meeting-"_s));
    // The prefix has 14 characters, and a UUID written without braces has 36.
    EXPECT_EQ(first.identifier.size(), 14 + 36);
    // Upper-casing everything and then restoring the prefix gives the same string only if the UUID
    // part is already in upper case.
    EXPECT_EQ(first.identifier, first.identifier.toUpper().replace(u"MURMO-MEETING-"_s, u"murmo-meeting-"_s));
    EXPECT_TRUE(log.contains(u"[Murmo] CalendarMeetingWatcher: meeting starting \u2014 'First'"_s));

    now = now.addSecs(30);
    poll();
    EXPECT_EQ(notifier->added.size(), 1u) << "the second falls inside the 180 s quiet period";
    EXPECT_TRUE(log.contains(u"meeting starting \u2014 'Meeting'"_s)) << "untitled is 'Meeting'";
    EXPECT_EQ(watcher->handledCount(), 2) << "the suppressed one stays handled";

    // The clock is now 230 s past the start, beyond the 180 s quiet period, and both events run
    // until 10:30. Neither the gate nor the time explains the silence, only the handled marks.
    now = now.addSecs(200);
    poll();
    EXPECT_EQ(notifier->added.size(), 1u) << "not offered again after the quiet period";
}

// A watcher's empty members are absent services: whatever the program's settings and its own
// calendar folder hold, it reads no calendar without a store, watches nothing without the
// setting, and offers a meeting through neither auto-start nor a notification without them.
TEST_F(CalendarMeetingWatcherTest, EmptyMembersAreAbsent)
{
    Config &config = Config::shared();
    // The shared settings are switched on so that a watcher falling back on them, instead of
    // treating its empty members as absent, would poll or start a meeting and fail the rows below.
    config.setCalendarMeetingDetection(true);
    config.setAutoStartCalendarMeetings(true);
    // Config is shared by the whole process, so the settings are put back however this test ends;
    // otherwise they would leak into later tests.
    const auto restore = qScopeGuard([&] {
        config.setCalendarMeetingDetection(false);
        config.setAutoStartCalendarMeetings(false);
    });
    const QString calendar = u"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvella tests//EN\r\n"_s
                             + event(u"a"_s, u"Sync"_s, 20, otherAttendee) + u"END:VCALENDAR\r\n"_s;
    // A calendar in the program's own folder under the home directory, as bait: the rows without a
    // store must not report access because of it.
    TestEnvironment::writeFile(QDir::homePath() + u"/.murmo/calendars/work.ics"_s, calendar.toUtf8());
    writeCalendar(event(u"a"_s, u"Sync"_s, 20, otherAttendee));
    auto store = std::make_shared<IcsEventStore>(IcsEventStore::Environment{.folders = {dir.filePath(u"calendars"_s)}});

    const struct {
        const char *name;
        CalendarMeetingWatcher::Environment environment;
        // Also the expected access: a watcher without a store or without the detection setting has
        // neither.
        bool polls;
        // The last row expects 1: the due meeting is marked as handled even though there is no
        // route to offer it by.
        int handled;
    } rows[] = {
        {"nothing given", {}, false, 0},
        {"detection on, no calendar", {.detectionEnabled = [] { return true; }}, false, 0},
        {"a calendar, no notifier, gate or auto-start",
         {.store = store, .now = [this] { return now; }, .detectionEnabled = [] { return true; }}, true, 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        watcher = std::make_unique<CalendarMeetingWatcher>(row.environment);
        watcher->onAutoStartMeeting = [this](const QString &title) { autoStarted << title; };
        start();
        EXPECT_EQ(watcher->isPolling(), row.polls);
        EXPECT_EQ(watcher->accessGranted(), row.polls);
        EXPECT_EQ(watcher->handledCount(), row.handled);
        EXPECT_TRUE(autoStarted.isEmpty());
        EXPECT_TRUE(notifier->added.empty());
    }
}

// A prompt from elsewhere 60 s ago is inside the quiet period, so the calendar's notification is
// held back.
TEST_F(CalendarMeetingWatcherTest, GateSharedWithCallPrompts)
{
    autoStart = false;
    ASSERT_TRUE(gate.allowPrompt(now.addSecs(-60))); // a call prompt a minute ago
    writeCalendar(event(u"a"_s, u"Sync"_s, 0, otherAttendee));
    start();
    EXPECT_TRUE(notifier->added.empty());

    // Automatic start neither asks nor stamps the gate.
    autoStart = true;
    // The rewrite leaves Review as the sole event in the calendar, so the offer below can come
    // from nothing else.
    writeCalendar(event(u"b"_s, u"Review"_s, 20, otherAttendee));
    poll();
    EXPECT_EQ(autoStarted, QStringList{u"Review"_s});
    // Still the call prompt's time: neither the refused notification nor the automatic start moved
    // it. Had either done so, calendar events would lengthen the quiet period for call prompts.
    EXPECT_EQ(*gate.lastPrompt, now.addSecs(-60));
}

// Events that fall due during a meeting are left unmarked, so one that is still running when the
// meeting ends is offered at the next poll.
TEST_F(CalendarMeetingWatcherTest, NothingOfferedOrMarkedWhileAMeetingRuns)
{
    writeCalendar(event(u"a"_s, u"Sync"_s, 0, otherAttendee));
    meetingActive = true;
    start();
    EXPECT_TRUE(autoStarted.isEmpty());
    EXPECT_EQ(watcher->handledCount(), 0);
    EXPECT_EQ(watcher->upcoming().size(), 1u) << "the list is still kept up to date";
    meetingActive = false;
    poll();
    EXPECT_EQ(autoStarted, QStringList{u"Sync"_s});
}

// The UID stays the same but the start moves by 40 s, so the key changes from a|1772445600.0 to
// a|1772445640.0 and the first offer's mark no longer applies.
TEST_F(CalendarMeetingWatcherTest, MovedEventIsOfferedAgain)
{
    writeCalendar(event(u"a"_s, u"Sync"_s, 0, otherAttendee));
    start();
    writeCalendar(event(u"a"_s, u"Sync"_s, 40, otherAttendee));
    poll();
    EXPECT_EQ(autoStarted, (QStringList{u"Sync"_s, u"Sync"_s}));
}

TEST_F(CalendarMeetingWatcherTest, WeeklyRecurrenceOnItsDay)
{
    QFile::copy(qEnvironmentVariable("ORVELLA_TEST_DATA") + u"/calendars/weekly-standup.ics"_s,
                dir.filePath(u"calendars/standup.ics"_s));
    now = QDateTime::fromString(u"2026-03-23T08:29:30Z"_s, Qt::ISODate); // Monday, 09:29:30 in Berlin
    start();
    EXPECT_EQ(autoStarted, QStringList{u"Weekly stand-up"_s});

    autoStarted.clear();
    // The clock goes back two weeks here, so a new watcher is needed to start without the first
    // half's state. The silence below means something because the first half showed that this file
    // is read and its event offered.
    makeWatcher();
    now = QDateTime::fromString(u"2026-03-09T08:29:30Z"_s, Qt::ISODate); // the excluded week
    start();
    EXPECT_TRUE(autoStarted.isEmpty());
}

// The list holds at most five real meetings, soonest first. Solo would come first by time but has
// no other attendee and no link; Meeting 6 and the event nine hours ahead fall past the limit.
TEST_F(CalendarMeetingWatcherTest, UpcomingListsFiveAndPublishesOnlyChanges)
{
    QString events;
    // Writing them in reverse means the expected order cannot come from the file and must come
    // from sorting.
    for (int i = 6; i >= 1; --i) // written latest first
        events += event(u"u%1"_s.arg(i), u"Meeting %1"_s.arg(i), i * 3600, otherAttendee);
    events += event(u"solo"_s, u"Solo"_s, 1800, u"ATTENDEE:mailto:me@example.com"_s);
    events += event(u"late"_s, u"Tomorrow"_s, 9 * 3600, otherAttendee);
    writeCalendar(events);
    int changes = 0;
    // Connected before start() so that the first publication is counted as well.
    QObject::connect(watcher.get(), &CalendarMeetingWatcher::upcomingChanged, [&] { ++changes; });
    start();
    ASSERT_EQ(changes, 1);
    QStringList titles;
    for (const auto &meeting : watcher->upcoming())
        titles << meeting.title;
    EXPECT_EQ(titles, (QStringList{u"Meeting 1"_s, u"Meeting 2"_s, u"Meeting 3"_s, u"Meeting 4"_s, u"Meeting 5"_s}));
    EXPECT_EQ(watcher->upcomingList().first().toMap().value(u"start"_s).toDateTime(), monday10.addSecs(3600));

    poll();
    EXPECT_EQ(changes, 1) << "an unchanged calendar publishes nothing";

    detection = false;
    // Called directly, without settling: turning detection off has to stop the polling and clear
    // the list at once. Clearing a list that was not empty is the second change.
    watcher->start();
    EXPECT_FALSE(watcher->isPolling());
    EXPECT_TRUE(watcher->upcoming().empty());
    EXPECT_EQ(changes, 2);
}

TEST_F(CalendarMeetingWatcherTest, StartLogsAndAccess)
{
    LogTail log;
    start();
    EXPECT_FALSE(watcher->accessGranted());
    EXPECT_FALSE(watcher->isPolling());
    EXPECT_EQ(log.count(u"[Murmo] CalendarMeetingWatcher: calendar access not granted"_s), 1);

    // Access depends on a calendar file being there, not on its having events.
    writeCalendar({});
    // Starting twice must log "polling started" once, so a start while already polling does not
    // begin again.
    start();
    start();
    EXPECT_TRUE(watcher->isPolling());
    EXPECT_EQ(log.count(u"[Murmo] CalendarMeetingWatcher: polling started"_s), 1);

    // Evolution's layout: one folder per calendar with its calendar.ics.
    QTemporaryDir evolution;
    QDir(evolution.path()).mkpath(u"system"_s);
    QFile::copy(qEnvironmentVariable("ORVELLA_TEST_DATA") + u"/calendars/weekly-standup.ics"_s,
                evolution.filePath(u"system/calendar.ics"_s));
    // A store of its own, pointed at the parent folder, shows that calendars one folder down are
    // found.
    IcsEventStore store({.folders = {evolution.path()}, .userEmails = [] { return QStringList(); }});
    EXPECT_TRUE(store.hasAccess());
    EXPECT_EQ(store.sourcePaths(), QStringList{evolution.filePath(u"system/calendar.ics"_s)});
}

// Detection turned on before any calendar exists keeps looking: a calendar that comes later,
// wherever the watcher reads them, is found and its meetings listed without another start;
// one that goes again sends it looking again. Meanwhile it says that none is found.
TEST_F(CalendarMeetingWatcherTest, ACalendarThatComesLaterIsFound)
{
    const QString ours = dir.filePath(u"murmo/calendars"_s);
    const QString desktops = dir.filePath(u"share/evolution/calendar"_s);
    const QString calendar = u"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvella tests//EN\r\n"_s
                             + event(u"a"_s, u"Design review"_s, 600, otherAttendee) + u"END:VCALENDAR\r\n"_s;
    const struct {
        const char *name;
        std::function<void()> before;  // what there is when detection is turned on
        QString added;                 // the calendar that comes
    } rows[] = {
        {"a file in a folder there already", [&] { QDir().mkpath(ours); }, ours + u"/work.ics"_s},
        {"a folder made with its file", [] {}, ours + u"/work.ics"_s},
        {"the desktop's calendar, made later", [&] { QDir().mkpath(dir.filePath(u"share"_s)); },
         desktops + u"/system/calendar.ics"_s},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row begins with neither calendar folder present, only the `murmo` parent; `before`
        // then adds what the row needs. Leftovers from the previous row would mean a calendar
        // folder is already there.
        QDir(dir.filePath(u"murmo"_s)).removeRecursively();
        QDir(dir.filePath(u"share"_s)).removeRecursively();
        QDir().mkpath(dir.filePath(u"murmo"_s));
        row.before();
        makeWatcher({ours, desktops});
        int missingChanges = 0;
        QObject::connect(watcher.get(), &CalendarMeetingWatcher::calendarMissingChanged, [&] { ++missingChanges; });
        start();
        EXPECT_TRUE(watcher->calendarMissing());
        EXPECT_FALSE(watcher->isPolling());
        EXPECT_TRUE(watcher->isWatchingFolders());

        ASSERT_TRUE(QDir().mkpath(QFileInfo(row.added).path()));
        TestEnvironment::writeFile(row.added, calendar.toUtf8());
        // No poll() here: the watcher has to notice the new file by itself through the folders it
        // watches. The event is 600 s away, so it is listed but not yet due to be offered.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !watcher->upcoming().empty(); }, std::chrono::seconds(60)));
        EXPECT_EQ(watcher->upcoming().front().title, u"Design review"_s);
        EXPECT_FALSE(watcher->calendarMissing());
        // One change to missing at the start and one back when the calendar is found; a further
        // signal would mean it flickered in between.
        EXPECT_EQ(missingChanges, 2);
        EXPECT_TRUE(watcher->isPolling());
        EXPECT_FALSE(watcher->isWatchingFolders()) << "found, it reads every 30 s";

        // Gone again: nothing listed, and looked for once more.
        ASSERT_TRUE(QFile::remove(row.added));
        // While a calendar is in use the folders are not watched, so its removal is noticed by a
        // poll.
        poll();
        EXPECT_TRUE(watcher->upcoming().empty());
        EXPECT_TRUE(watcher->calendarMissing());
        EXPECT_FALSE(watcher->isPolling());
        EXPECT_TRUE(watcher->isWatchingFolders());

        // Turned off while it looks: nothing is watched or timed any more, nothing is missing.
        detection = false;
        watcher->start();
        EXPECT_FALSE(watcher->isWatchingFolders());
        EXPECT_FALSE(watcher->calendarMissing());
        // The next row's watcher reads this same flag and would not look for calendars if it
        // stayed off.
        detection = true;
    }
}

TEST_F(CalendarMeetingWatcherTest, NotificationResponses)
{
    // The title travels in the notification's info under meetingTitle. A value that is not a
    // string, such as 7, is replaced by "Meeting", and a response with another category or action
    // does nothing.
    struct Case
    {
        const char *name;
        QString category, action;
        QVariantMap info;
        QStringList accepted, opened;
    } cases[] = {
        {"start action", u"murmo.meeting.starting"_s, u"murmo.meeting.start"_s, {{u"meetingTitle"_s, u"Sync"_s}}, {u"Sync"_s}, {}},
        {"click", u"murmo.meeting.starting"_s, u"default"_s, {{u"meetingTitle"_s, u"Sync"_s}}, {}, {u"Sync"_s}},
        {"title of the wrong type", u"murmo.meeting.starting"_s, u"default"_s, {{u"meetingTitle"_s, 7}}, {}, {u"Meeting"_s}},
        {"another category", u"other"_s, u"murmo.meeting.start"_s, {{u"meetingTitle"_s, u"Sync"_s}}, {}, {}},
        {"another action", u"murmo.meeting.starting"_s, u"dismiss"_s, {}, {}, {}},
    };
    writeCalendar({});
    start();
    ASSERT_TRUE(notifier->handler);
    for (const auto &c : cases) {
        accepted.clear();
        opened.clear();
        // Calls the handler the watcher registered, as the notification service would. Nothing may
        // happen inside the call itself; the callbacks run from the event loop afterwards.
        notifier->handler({c.category, c.action, c.info});
        EXPECT_TRUE(accepted.isEmpty() && opened.isEmpty()) << c.name << ": the callback runs later";
        QCoreApplication::processEvents();
        EXPECT_EQ(accepted, c.accepted) << c.name;
        EXPECT_EQ(opened, c.opened) << c.name;
    }
}

namespace {

// A store whose read blocks until the test lets it go (or, should the watcher wait for it on
// the main thread, until it gives up after a while).
struct BlockingStore final : CalendarEventStore
{
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    bool gaveUp = false;
    int reads = 0;
    int mostAtOnce = 0;
    int running = 0;
    // Filled before the watcher starts, so no read is running while it is written.
    std::vector<CalendarEvent> events_;

    bool hasAccess() override { return true; }
    std::vector<CalendarEvent> events(const QDateTime &, const QDateTime &) override
    {
        std::unique_lock lock(mutex);
        ++reads;
        mostAtOnce = std::max(mostAtOnce, ++running);
        // Waiting gives up the mutex, which lets the test look at the counters while the read is
        // blocked. The predicate also covers a release that came before the wait, and since
        // `released` stays true, later reads return at once.
        if (!changed.wait_for(lock, std::chrono::seconds(5), [this] { return released; }))
            gaveUp = true;
        --running;
        return events_;
    }
    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

} // namespace

// A read that does not come back never holds the main thread, and polls meanwhile start no
// second read; its result is used once it arrives.
TEST_F(CalendarMeetingWatcherTest, PollsNeverWaitForASlowRead)
{
    auto store = std::make_shared<BlockingStore>();
    CalendarEvent sync;
    sync.identifier = u"s"_s;
    sync.title = u"Sync"_s;
    sync.start = monday10;
    sync.end = monday10.addSecs(1800);
    // There are no attendees, so this link is what makes the event a real meeting.
    sync.url = u"https://zoom.us/j/1"_s;
    store->events_ = {sync};
    CalendarMeetingWatcher::Environment environment;
    environment.store = store;
    environment.notifier = notifier;
    environment.now = [this] { return now; };
    environment.promptGate = &gate;
    environment.detectionEnabled = [] { return true; };
    environment.autoStart = [] { return true; };
    CalendarMeetingWatcher slow(environment);
    QStringList started;
    slow.onAutoStartMeeting = [&](const QString &title) { started << title; };

    slow.start();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return slow.isPolling(); }, std::chrono::seconds(60)));
    // The polls below prove nothing unless a read is already blocked inside the store, so wait
    // until one has entered.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { std::lock_guard lock(store->mutex); return store->reads == 1; },
                                         std::chrono::seconds(60)));
    for (int i = 0; i < 3; ++i)
        slow.poll();
    {
        std::lock_guard lock(store->mutex);
        // Had a poll waited on the main thread, release() could not have been reached and the read
        // would have given up after 5 s, setting this flag.
        EXPECT_FALSE(store->gaveUp) << "a poll waited for the read";
        EXPECT_EQ(store->reads, 1) << "a second read began while one was running";
    }
    EXPECT_TRUE(started.isEmpty());

    store->release();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !slow.isBusy(); }, std::chrono::seconds(60)));
    QCoreApplication::processEvents();
    EXPECT_EQ(started, QStringList{u"Sync"_s});
    // Checked again after the release, so that it also covers a read begun once the first had
    // finished.
    EXPECT_EQ(store->mostAtOnce, 1);
}

// Hostile calendars beside an ordinary one: the ordinary meeting is still offered.
TEST_F(CalendarMeetingWatcherTest, HostileCalendarsDoNotHideTheOthers)
{
    // February has no 30th, so this rule has no occurrence at all; a search for the first one must
    // stop by some limit.
    writeCalendar(u"BEGIN:VEVENT\r\nUID:x\r\nDTSTART:20260101T000000Z\r\n"
                  "RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\nEND:VEVENT\r\n"_s,
                  u"february-30.ics"_s);
    QString everySecond;
    // From 1 January to the test's clock each rule has 5,220,000 occurrences, so a thousand of
    // them cannot be stepped through one by one before settle() gives up after 60 s.
    for (int i = 0; i < 1000; ++i)
        everySecond += u"BEGIN:VEVENT\r\nUID:s%1\r\nDTSTART:20260101T000000Z\r\nRRULE:FREQ=SECONDLY\r\nEND:VEVENT\r\n"_s.arg(i);
    writeCalendar(everySecond, u"every-second.ics"_s);
    // The zone name is written as a path to a device that can be read without end; if names were
    // opened as files, the read might not come back.
    writeCalendar(u"BEGIN:VEVENT\r\nUID:t\r\nDTSTART;TZID=\"../../../../../dev/zero\":20260302T100000\r\n"
                  "DURATION:PT30M\r\nEND:VEVENT\r\n"_s,
                  u"zone-path.ics"_s);
    writeCalendar(event(u"a"_s, u"Sync"_s, 30, otherAttendee));
    start();
    EXPECT_EQ(autoStarted, QStringList{u"Sync"_s});
}

// A calendar is outside text: an event whose title and description run to a megabyte, its link
// at the description's end, is offered as a meeting, and what reaches the main thread, the
// meeting's subject, the list and the log holds its title's first line only.
TEST_F(CalendarMeetingWatcherTest, AnEventOfMegabytesArrivesCut)
{
    const QString title = u"Quarterly "_s + QString(1'000'000, u'q');
    // The user is the one attendee, so the link decides whether this is a meeting. It stands after
    // a million characters, which means the description must be searched before anything is cut.
    writeCalendar(event(u"big"_s, title, 30,
                        u"ATTENDEE:mailto:me@example.com\nDESCRIPTION:"_s + QString(1'000'000, u'd')
                            + u" https://zoom.us/j/9"_s));
    LogTail log;
    start();
    // The first 300 characters are "Quarterly " and 290 times q; with the ellipsis the title comes
    // to 301.
    const QString cut = title.first(300) + u"\u2026"_s;
    EXPECT_EQ(autoStarted, QStringList{cut});
    ASSERT_EQ(watcher->upcomingList().size(), 1);
    EXPECT_EQ(watcher->upcomingList().first().toMap().value(u"title"_s).toString(), cut);
    EXPECT_TRUE(log.contains(u"[Murmo] CalendarMeetingWatcher: meeting starting \u2014 '"_s + cut + u"'"_s));
    // Covers every line logged since the start, so the long text cannot slip in through some other
    // message either.
    for (const QString &line : log.text().split(u'\n'))
        EXPECT_LT(line.size(), 1000);
}
