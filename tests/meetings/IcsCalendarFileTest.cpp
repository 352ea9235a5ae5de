// Reading iCalendar files: time zones, recurrences, attendees, broken input. The tests run with
// TZ=UTC, so floating times and dates are UTC here.
#include "IcsCalendarFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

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
