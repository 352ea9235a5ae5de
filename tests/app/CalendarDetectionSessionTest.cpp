// Calendar detection turned on in the real program before any calendar exists: the Meetings
// page says that none was found, and a calendar the user adds afterwards (as Settings → General
// says) shows its meeting without a restart; taken away again, the page says so again.
#include "DataFolder.h"
#include "RunningProgram.h"
#include "SessionTools.h"
#include "TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kNoCalendar =
    u"No calendar found. Put .ics files in ~/.murmo/calendars or use your desktop's local calendar."_s;

void press(const QStringList &names)
{
    QString error;
    ASSERT_TRUE(RunningProgram::press(names, &error)) << qPrintable(error);
}

// Whether the program's tree (read once the page's heading is there) holds an element on
// screen whose name begins with `prefix` (a hidden one stays on the bus, unseen).
bool heard(const QString &prefix)
{
    const QList<RunningProgram::Element> elements = RunningProgram::tree(u"Meetings"_s);
    return std::ranges::any_of(elements, [&](const RunningProgram::Element &e) {
        return e.name.startsWith(prefix) && e.has(u"showing"_s);
    });
}

} // namespace

TEST(CalendarDetectionSessionTest, ACalendarAddedAfterTurnOnShowsItsMeeting)
{
    ORVELLA_REQUIRE_SESSION_DISPLAY();
    RunningProgram::seedOnboardedGuest();
    const QString calendars = DataFolder::filePath(u"calendars"_s);
    ASSERT_FALSE(QFileInfo::exists(calendars));

    RunningProgram program;
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
    ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s)) << qPrintable(program.log());
    press({u"Meetings"_s});
    press({u"Turn on"_s});
    ASSERT_TRUE(program.waitForLog(u"[Murmo] CalendarMeetingWatcher: calendar access not granted"_s))
        << qPrintable(program.log());
    EXPECT_TRUE(TestEnvironment::waitFor([] { return heard(kNoCalendar); }, 90s)) << "the page says none was found";

    // The user adds a calendar: a meeting with a video-call link in ten minutes.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(600);
    const QString stamp = u"yyyyMMdd'T'HHmmss'Z'"_s;
    TestEnvironment::writeFile(calendars + u"/work.ics"_s,
                               (u"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvella tests//EN\r\nBEGIN:VEVENT\r\n"
                                "UID:later-1@example.com\r\nSUMMARY:Design review\r\nDTSTART:"_s
                                + start.toString(stamp) + u"\r\nDTEND:"_s + start.addSecs(1800).toString(stamp)
                                + u"\r\nLOCATION:https://meet.google.com/abc-defg-hij\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"_s)
                                   .toUtf8());
    EXPECT_TRUE(TestEnvironment::waitFor([] { return heard(u"Up next: Design review, "_s); }, 90s))
        << qPrintable(program.log());
    EXPECT_FALSE(heard(kNoCalendar));
    EXPECT_EQ(program.logCount(u"[Murmo] CalendarMeetingWatcher: polling started"_s), 1);

    // Taken away again: the meeting goes (at the next read, within 30 s) and the page says so.
    ASSERT_TRUE(QFile::remove(calendars + u"/work.ics"_s));
    EXPECT_TRUE(TestEnvironment::waitFor([] { return heard(kNoCalendar) && !heard(u"Up next"_s); }, 120s))
        << qPrintable(program.log());
    EXPECT_TRUE(program.stop());
}
