// Reading iCalendar files: time zones, recurrences, attendees, broken input. The tests run with
// TZ=UTC, so floating times and dates are UTC here.
#include "IcsCalendarFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QDateTime &time, std::ostream *out)
{
    *out << time.toUTC().toString(Qt::ISODate).toStdString();
}
QT_END_NAMESPACE

namespace {

QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

QByteArray calendar(const QString &body)
{
    QString text = u"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvella tests//EN\r\n"_s + body
        + u"END:VCALENDAR\r\n"_s;
    text.replace(u"\n"_s, u"\r\n"_s).replace(u"\r\r\n"_s, u"\r\n"_s);
    return text.toUtf8();
}

QString dataFile(const QString &name)
{
    return qEnvironmentVariable("ORVELLA_TEST_DATA") + u"/calendars/"_s + name;
}

std::vector<QDateTime> starts(const std::vector<CalendarEvent> &events)
{
    std::vector<QDateTime> result;
    for (const auto &event : events)
        result.push_back(event.start.toUTC());
    return result;
}

} // namespace

// A weekly Berlin meeting: the right UTC time on both sides of the spring change, the
// excluded week missing, the moved week at its new time and not at the old one.
TEST(IcsCalendarFileTest, WeeklyRecurrenceInItsTimeZone)
{
    IcsCalendarFile file(dataFile(u"weekly-standup.ics"_s));
    ASSERT_TRUE(file.refresh());
    const auto events = file.occurrences(utc("2026-03-01T00:00:00Z"), utc("2026-04-01T00:00:00Z"));
    const std::vector<QDateTime> expected{
        utc("2026-03-02T08:30:00Z"), // CET
        // 03-09 excluded; 03-16 moved to the 17th (listed by its own component, below)
        utc("2026-03-23T08:30:00Z"),
        utc("2026-03-30T07:30:00Z"), // CEST
        utc("2026-03-17T10:00:00Z"),
    };
    EXPECT_EQ(starts(events), expected);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].identifier, u"standup-1@example.com"_s);
    EXPECT_EQ(events[0].end.toUTC(), utc("2026-03-02T09:00:00Z"));
    EXPECT_EQ(events[0].location, u"https://meet.google.com/abc-defg-hij"_s);
    EXPECT_EQ(events[3].title, u"Weekly stand-up (moved)"_s);

    // A window far from the series' start still finds its week (the iterator skips ahead).
    const auto later = file.occurrences(utc("2031-06-02T07:00:00Z"), utc("2031-06-02T09:00:00Z"));
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].start.toUTC(), utc("2031-06-02T07:30:00Z"));
}

TEST(IcsCalendarFileTest, EventShapes)
{
    IcsCalendarFile file(u"unused"_s);
    ASSERT_TRUE(file.parse(calendar(uR"(BEGIN:VEVENT
UID:all-day
SUMMARY:Holiday
DTSTART;VALUE=DATE:20260302
DTEND;VALUE=DATE:20260304
END:VEVENT
BEGIN:VEVENT
UID:floating
SUMMARY:Floating
DTSTART:20260302T100000
DURATION:PT45M
END:VEVENT
BEGIN:VEVENT
UID:no-end
DTSTART:20260302T110000Z
END:VEVENT
BEGIN:VEVENT
UID:cancelled
STATUS:CANCELLED
DTSTART:20260302T100000Z
DTEND:20260302T110000Z
END:VEVENT
BEGIN:VEVENT
UID:invite
SUMMARY:Invite
DTSTART:20260302T120000Z
DTEND:20260302T130000Z
URL:https://zoom.us/j/1
DESCRIPTION:Agenda
ATTENDEE;PARTSTAT=DECLINED:MAILTO:Me@Example.com
ATTENDEE;PARTSTAT=ACCEPTED:mailto:other@example.com
END:VEVENT
)"_s)));
    const auto events = file.occurrences(utc("2026-03-02T00:00:00Z"), utc("2026-03-03T00:00:00Z"),
                                         {u"me@example.com"_s});
    ASSERT_EQ(events.size(), 4u); // the cancelled one is left out

    EXPECT_TRUE(events[0].allDay);
    EXPECT_EQ(events[0].start.toUTC(), utc("2026-03-02T00:00:00Z"));
    EXPECT_EQ(events[0].end.toUTC(), utc("2026-03-04T00:00:00Z"));

    EXPECT_FALSE(events[1].allDay);
    EXPECT_EQ(events[1].start.toUTC(), utc("2026-03-02T10:00:00Z"));
    EXPECT_EQ(events[1].end.toUTC(), utc("2026-03-02T10:45:00Z"));
    EXPECT_FALSE(events[1].hasAttendees);

    EXPECT_FALSE(events[2].end.isValid()) << "an event without DTEND or DURATION has no end";

    const CalendarEvent &invite = events[3];
    EXPECT_EQ(invite.url, u"https://zoom.us/j/1"_s);
    EXPECT_EQ(invite.notes, u"Agenda"_s);
    ASSERT_EQ(invite.attendees.size(), 2);
    EXPECT_EQ(invite.attendees[0].email, u"Me@Example.com"_s);
    EXPECT_TRUE(invite.attendees[0].isCurrentUser);
    EXPECT_TRUE(invite.attendees[0].declined);
    EXPECT_FALSE(invite.attendees[1].isCurrentUser);
    EXPECT_FALSE(invite.attendees[1].declined);
}

TEST(IcsCalendarFileTest, BrokenAndChangedFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"cal.ics"_s);
    IcsCalendarFile file(path);
    EXPECT_FALSE(file.refresh()) << "missing file";

    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("this is not a calendar\n\0\x01\x02", 27);
    out.close();
    EXPECT_FALSE(file.refresh()) << "garbage";
    EXPECT_TRUE(file.occurrences(utc("2026-01-01T00:00:00Z"), utc("2027-01-01T00:00:00Z")).empty());

    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(calendar(u"BEGIN:VEVENT\nUID:a\nDTSTART:20260302T100000Z\nDTEND:20260302T110000Z\nEND:VEVENT\n"_s));
    out.close();
    ASSERT_TRUE(out.open(QIODevice::ReadWrite));
    out.setFileTime(QDateTime::currentDateTimeUtc().addSecs(5), QFileDevice::FileModificationTime);
    out.close();
    ASSERT_TRUE(file.refresh()) << "a repaired file is read again";
    EXPECT_EQ(file.occurrences(utc("2026-03-02T00:00:00Z"), utc("2026-03-03T00:00:00Z")).size(), 1u);

    // A truncated file (cut inside an event) keeps what libical could read and never crashes.
    IcsCalendarFile cut(u"unused"_s);
    const QByteArray whole = calendar(u"BEGIN:VEVENT\nUID:b\nDTSTART:20260302T100000Z\nEND:VEVENT\n"_s);
    cut.parse(whole.left(whole.size() / 2));
    cut.occurrences(utc("2026-03-02T00:00:00Z"), utc("2026-03-03T00:00:00Z"));
}

// Nesting is counted as libical reads lines, so that no spelling slips a deep file past the
// bound; a file nested deeper is refused before libical builds it (libical frees components
// recursively, and 300,000 levels overflow the stack), one at the bound is read.
TEST(IcsCalendarFileTest, NestingCountedAsLibicalReadsIt)
{
    const struct
    {
        const char *name;
        QByteArray text;
        int depth;
    } cases[] = {
        {"a calendar", calendar(u"BEGIN:VEVENT\nBEGIN:VALARM\nEND:VALARM\nEND:VEVENT\n"_s), 3},
        {"siblings do not add up", "BEGIN:A\nEND:A\nBEGIN:B\nEND:B\nBEGIN:C\nEND:C\n", 1},
        {"any letter case, parameters, white space", "begin:A\nBeGiN;X-P=1:B\nBEGIN \t:C\n", 3},
        {"folded names", "BEG\r\n IN:A\nB\n\tEGIN:B\nBEGIN\r\n :C\n", 3},
        {"an END of any name pops", "BEGIN:A\nBEGIN:B\nEND:X\nEND:Y\nEND:Z\nBEGIN:C\n", 2},
        {"not BEGIN", "BEGINS:A\n BEGIN:B\nX-BEGIN:C\nBEGIN\nDESCRIPTION:BEGIN:D\n", 0},
        {"nothing after the first NUL", QByteArray("BEGIN:A\n\0BEGIN:B\nBEGIN:C\n", 25), 1},
        {"no line end", "BEGIN:A", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IcsCalendarFile::nestingDepth(c.text), c.depth) << c.name;

    auto nested = [](int levels) {
        QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
        text += QByteArray("BEGIN:X-NEST\r\n").repeated(levels - 1);
        text += QByteArray("END:X-NEST\r\n").repeated(levels - 1);
        return text + "BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20260302T100000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    };
    IcsCalendarFile file(u"unused"_s);
    EXPECT_TRUE(file.parse(nested(IcsCalendarFile::maxNestingDepth)));
    EXPECT_FALSE(file.nestedTooDeeply());
    EXPECT_EQ(file.occurrences(utc("2026-03-02T00:00:00Z"), utc("2026-03-03T00:00:00Z")).size(), 1u);
    EXPECT_FALSE(file.parse(nested(300'000)));
    EXPECT_TRUE(file.nestedTooDeeply());
    EXPECT_FALSE(file.readable());
}

namespace {

// Occurrences worked out without libical: `first` and then one by `next`, each kept when it
// lies in [from, to].
std::vector<QDateTime> expected(QDateTime first, const std::function<QDateTime(const QDateTime &)> &next,
                                const QDateTime &from, const QDateTime &to)
{
    std::vector<QDateTime> result;
    for (QDateTime t = first; t <= to; t = next(t)) {
        if (t >= from)
            result.push_back(t.toUTC());
    }
    return result;
}

// A local wall-clock time of `zone` on `date` as RFC 5545 reads it: with the offset in force
// just before it (a time that the spring change skips counts in winter time, a time that the
// autumn change repeats is the first, summer-time one).
QDateTime wallClock(QDate date, QTime time, const QTimeZone &zone)
{
    // The zones here change at night: the offset at noon the day before is the one in force.
    const int offsetBefore = zone.offsetFromUtc(QDateTime(date.addDays(-1), QTime(12, 0), Qt::UTC));
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetBefore);
}

} // namespace

// Recurrences far from their start and across daylight-saving changes, against occurrences
// computed here by plain date arithmetic.
TEST(IcsCalendarFileTest, RecurrencesMatchIndependentArithmetic)
{
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone newYork("America/New_York");
    auto hours = [](int n) { return [n](const QDateTime &t) { return t.addSecs(qint64(n) * 3600); }; };
    auto dailyAt = [](QTime time, QTimeZone zone) {
        return [time, zone](const QDateTime &t) { return wallClock(t.toTimeZone(zone).date().addDays(1), time, zone); };
    };
    struct Case
    {
        const char *name;
        QString properties;
        QDateTime from, to;
        std::vector<QDateTime> occurrences;
    } cases[] = {
        {"hourly every 7 hours, months after its start",
         u"DTSTART:20260101T100000Z\nDTEND:20260101T101000Z\nRRULE:FREQ=HOURLY;INTERVAL=7"_s,
         utc("2026-03-30T00:00:00Z"),
         utc("2026-03-30T12:00:00Z"),
         expected(utc("2026-01-01T10:00:00Z"), hours(7), utc("2026-03-30T00:00:00Z"), utc("2026-03-30T12:00:00Z"))},
        {"hourly every 5 hours in Berlin, across the spring change",
         u"DTSTART;TZID=Europe/Berlin:20260320T100000\nRRULE:FREQ=HOURLY;INTERVAL=5"_s, utc("2026-04-02T00:00:00Z"),
         utc("2026-04-03T00:00:00Z"),
         // On the wall clock: 10:00 + 5 h steps; after the change (summer time) one hour earlier in UTC.
         expected(QDateTime(QDate(2026, 3, 20), QTime(10, 0), berlin).addSecs(-3600), hours(5),
                  utc("2026-04-02T00:00:00Z"), utc("2026-04-03T00:00:00Z"))},
        {"every 13 minutes",
         u"DTSTART:20260101T100000Z\nRRULE:FREQ=MINUTELY;INTERVAL=13"_s, utc("2026-03-30T00:00:00Z"),
         utc("2026-03-30T03:00:00Z"),
         expected(utc("2026-01-01T10:00:00Z"), [](const QDateTime &t) { return t.addSecs(13 * 60); },
                  utc("2026-03-30T00:00:00Z"), utc("2026-03-30T03:00:00Z"))},
        {"daily at 02:30 in Berlin, across the spring change",
         u"DTSTART;TZID=Europe/Berlin:20260301T023000\nRRULE:FREQ=DAILY"_s, utc("2026-03-27T00:00:00Z"),
         utc("2026-04-01T00:00:00Z"),
         expected(wallClock(QDate(2026, 3, 1), QTime(2, 30), berlin), dailyAt(QTime(2, 30), berlin),
                  utc("2026-03-27T00:00:00Z"), utc("2026-04-01T00:00:00Z"))},
        {"the day after the spring change alone",
         u"DTSTART;TZID=Europe/Berlin:20260301T023000\nRRULE:FREQ=DAILY"_s, utc("2026-03-30T00:00:00Z"),
         utc("2026-03-30T23:00:00Z"), {utc("2026-03-30T00:30:00Z")}},
        {"daily at 02:30 in Berlin, across the autumn change (the first 02:30)",
         u"DTSTART;TZID=Europe/Berlin:20260301T023000\nRRULE:FREQ=DAILY"_s, utc("2026-10-24T00:00:00Z"),
         utc("2026-10-27T00:00:00Z"),
         {utc("2026-10-24T00:30:00Z"), utc("2026-10-25T00:30:00Z"), utc("2026-10-26T01:30:00Z")}},
        {"every third day since 2020",
         u"DTSTART:20200101T090000Z\nRRULE:FREQ=DAILY;INTERVAL=3"_s, utc("2026-03-30T00:00:00Z"),
         utc("2026-04-10T00:00:00Z"),
         expected(utc("2020-01-01T09:00:00Z"), hours(72), utc("2026-03-30T00:00:00Z"), utc("2026-04-10T00:00:00Z"))},
        {"every other week on Tuesday and Thursday in New York, across its spring change",
         u"DTSTART;TZID=America/New_York:20250107T090000\nRRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH"_s,
         utc("2026-03-01T00:00:00Z"), utc("2026-03-31T00:00:00Z"),
         [&] {
             std::vector<QDateTime> result;
             const QDate monday(2025, 1, 6);
             for (QDate d(2026, 3, 1); d < QDate(2026, 3, 31); d = d.addDays(1)) {
                 if ((monday.daysTo(d) / 7) % 2 == 0 && (d.dayOfWeek() == 2 || d.dayOfWeek() == 4))
                     result.push_back(QDateTime(d, QTime(9, 0), newYork).toUTC());
             }
             return result;
         }()},
        {"monthly from the 31st skips shorter months",
         u"DTSTART:20260131T120000Z\nRRULE:FREQ=MONTHLY"_s, utc("2026-01-01T00:00:00Z"), utc("2026-12-31T23:00:00Z"),
         {utc("2026-01-31T12:00:00Z"), utc("2026-03-31T12:00:00Z"), utc("2026-05-31T12:00:00Z"),
          utc("2026-07-31T12:00:00Z"), utc("2026-08-31T12:00:00Z"), utc("2026-10-31T12:00:00Z"),
          utc("2026-12-31T12:00:00Z")}},
        {"hourly until a UTC time, in Berlin",
         u"DTSTART;TZID=Europe/Berlin:20260310T080000\nRRULE:FREQ=HOURLY;INTERVAL=2;UNTIL=20260312T100000Z"_s,
         utc("2026-03-12T05:00:00Z"), utc("2026-03-13T00:00:00Z"),
         {utc("2026-03-12T05:00:00Z"), utc("2026-03-12T07:00:00Z"), utc("2026-03-12T09:00:00Z")}},
        {"February 29th yearly, in a leap year",
         u"DTSTART:20240229T100000Z\nRRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29"_s, utc("2028-02-01T00:00:00Z"),
         utc("2028-03-31T00:00:00Z"), {utc("2028-02-29T10:00:00Z")}},
    };
    for (const auto &c : cases) {
        IcsCalendarFile file(u"unused"_s);
        ASSERT_TRUE(file.parse(calendar(u"BEGIN:VEVENT\nUID:r\n"_s + c.properties + u"\nEND:VEVENT\n"_s))) << c.name;
        EXPECT_EQ(starts(file.occurrences(c.from, c.to)), c.occurrences) << c.name;
        EXPECT_FALSE(c.occurrences.empty()) << c.name;
    }
}

namespace {

// Runs `work` on a thread of its own and waits for it at most `bound`; false when it had not
// finished by then (the thread is then left behind: libical may never return).
bool finishesWithin(std::function<void()> work, std::chrono::seconds bound)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([work = std::move(work), done] {
        work();
        done->set_value();
    }).detach();
    return finished.wait_for(bound) == std::future_status::ready;
}

} // namespace

// A TZID names a zone; only names of zones the system knows are looked up in its zone
// database, which libical reads from /usr/share/zoneinfo/ + the name. Anything else is the
// file's own VTIMEZONE of that TZID, or floating time (UTC in these tests).
TEST(IcsCalendarFileTest, OnlyKnownZoneNamesAreLookedUp)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(u"zone"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString oddZone = uR"(BEGIN:VTIMEZONE
TZID:../odd
BEGIN:STANDARD
DTSTART:19700101T000000
TZOFFSETFROM:+0300
TZOFFSETTO:+0300
END:STANDARD
END:VTIMEZONE
)"_s;
    struct Case
    {
        const char *name;
        QString tzid;
        QDateTime start;
    } cases[] = {
        {"a zone name", u"Europe/Berlin"_s, utc("2026-03-02T09:00:00Z")},
        {"Evolution's spelling", u"/freeassociation.sourceforge.net/Europe/Berlin"_s, utc("2026-03-02T09:00:00Z")},
        {"Evolution's older spelling", u"/freeassociation.sourceforge.net/Tzfile/Europe/Berlin"_s,
         utc("2026-03-02T09:00:00Z")},
        {"a FIFO by a relative path", u"../../.."_s + fifo, utc("2026-03-02T10:00:00Z")},
        {"another file", u"../../../etc/passwd"_s, utc("2026-03-02T10:00:00Z")},
        {"a detour to a real zone", u"Europe/../Europe/Berlin"_s, utc("2026-03-02T10:00:00Z")},
        {"an absolute path", u"/usr/share/zoneinfo/Europe/Berlin"_s, utc("2026-03-02T10:00:00Z")},
        {"a folder of zones", u"Europe"_s, utc("2026-03-02T10:00:00Z")},
        {"no such zone", u"Mars/Olympus_Mons"_s, utc("2026-03-02T10:00:00Z")},
        {"the file's own zone, whatever its name", u"../odd"_s, utc("2026-03-02T07:00:00Z")},
    };
    for (const auto &c : cases) {
        IcsCalendarFile file(u"unused"_s);
        std::vector<CalendarEvent> events;
        const bool finished = finishesWithin([&] {
            // Every time of the event names the zone: its start, its excluded day, its end.
            const QString zone = u";TZID=\""_s + c.tzid + u"\":"_s;
            file.parse(calendar(oddZone + u"BEGIN:VEVENT\nUID:z\nDTSTART"_s + zone + u"20260302T100000\nDTEND"_s
                                + zone + u"20260302T103000\nRRULE:FREQ=DAILY;COUNT=3\nEXDATE"_s + zone
                                + u"20260303T100000\nEND:VEVENT\n"_s));
            events = file.occurrences(utc("2026-03-02T00:00:00Z"), utc("2026-03-04T00:00:00Z"));
        }, std::chrono::seconds(30));
        if (!finished) {
            ADD_FAILURE() << c.name << ": blocked opening " << c.tzid.toStdString();
            // A writer that comes and goes lets the blocked reader see the end of the file.
            QFile writer(fifo);
            if (writer.open(QIODevice::WriteOnly))
                writer.close();
            finishesWithin([] {}, std::chrono::seconds(1));
            continue;
        }
        ASSERT_EQ(events.size(), 1u) << c.name << ": the second day is excluded";
        EXPECT_EQ(events[0].start.toUTC(), c.start) << c.name;
        EXPECT_EQ(events[0].end.toUTC(), c.start.addSecs(1800)) << c.name;
    }
}

namespace {

QString manyEvents(int count, const QString &rule)
{
    QString body;
    for (int i = 0; i < count; ++i)
        body += u"BEGIN:VEVENT\nUID:e%1\nDTSTART:20260101T000000Z\n"_s.arg(i) + rule + u"\nEND:VEVENT\n"_s;
    return body;
}

QString manyRules(int count)
{
    QString body = u"BEGIN:VEVENT\nUID:rules\nDTSTART:20260101T000000Z\n"_s;
    for (int i = 0; i < count; ++i)
        body += u"RRULE:FREQ=SECONDLY;INTERVAL=%1\n"_s.arg(i + 1);
    return body + u"END:VEVENT\n"_s;
}

const QString ordinaryMeeting = u"BEGIN:VEVENT\nUID:meeting\nSUMMARY:Sync\nDTSTART:20260302T100000Z\n"
                                "DTEND:20260302T103000Z\nEND:VEVENT\n"_s;

} // namespace

// A rule that cannot occur in the window is never expanded (February 30th every second would
// keep libical searching for ever), and a file whose rules cost more than the budget lists
// nothing rather than stalling its reader.
TEST(IcsCalendarFileTest, ImpossibleRulesAndTheBudget)
{
    struct Case
    {
        const char *name;
        QString body;
        bool overBudget;
        std::vector<QDateTime> starts;
    } cases[] = {
        {"February 30th, every second",
         u"BEGIN:VEVENT\nUID:feb30\nDTSTART:20260101T000000Z\nRRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\n"
         "END:VEVENT\n"_s + ordinaryMeeting,
         false, {utc("2026-03-02T10:00:00Z")}},
        {"April 31st, yearly", u"BEGIN:VEVENT\nUID:apr31\nDTSTART:20260101T000000Z\nRRULE:FREQ=YEARLY;BYMONTH=4;"
                               "BYMONTHDAY=31\nEND:VEVENT\n"_s + ordinaryMeeting,
         false, {utc("2026-03-02T10:00:00Z")}},
        {"every second in February only, in March",
         u"BEGIN:VEVENT\nUID:feb\nDTSTART:20250101T000000Z\nRRULE:FREQ=SECONDLY;BYMONTH=2\nEND:VEVENT\n"_s
             + ordinaryMeeting,
         false, {utc("2026-03-02T10:00:00Z")}},
        {"over before the window", u"BEGIN:VEVENT\nUID:old\nDTSTART:20200101T000000Z\nRRULE:FREQ=SECONDLY;"
                                   "UNTIL=20200102T000000Z\nEND:VEVENT\n"_s + ordinaryMeeting,
         false, {utc("2026-03-02T10:00:00Z")}},
        {"a time zone that changes every second of February 30th",
         u"BEGIN:VTIMEZONE\nTZID:Bad\nBEGIN:STANDARD\nDTSTART:19700101T000000\n"
         "RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\nTZOFFSETFROM:+0300\nTZOFFSETTO:+0200\nEND:STANDARD\n"
         "END:VTIMEZONE\nBEGIN:VEVENT\nUID:bad-zone\nDTSTART;TZID=Bad:20260302T110000\nDURATION:PT30M\n"
         "END:VEVENT\n"_s,
         false, {utc("2026-03-02T11:00:00Z")}},
        {"1,000 events every second", manyEvents(1000, u"RRULE:FREQ=SECONDLY"_s) + ordinaryMeeting, true, {}},
        {"one event with 1,000 rules", manyRules(1000) + ordinaryMeeting, true, {}},
    };
    for (const auto &c : cases) {
        IcsCalendarFile file(u"unused"_s);
        std::vector<CalendarEvent> events;
        bool overBudget = false;
        const QByteArray text = calendar(c.body);
        // Left behind when it never finishes: the test fails and the process ends anyway.
        ASSERT_TRUE(finishesWithin([&, text] {
            file.parse(text);
            events = file.occurrences(utc("2026-03-02T09:30:00Z"), utc("2026-03-02T18:30:00Z"));
            overBudget = file.exceededBudget();
        }, std::chrono::seconds(120))) << c.name;
        EXPECT_EQ(overBudget, c.overBudget) << c.name;
        EXPECT_EQ(starts(events), c.starts) << c.name;
    }
}
