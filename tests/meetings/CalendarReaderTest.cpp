// Reading calendars in a child process: a file that never finishes or kills its reader costs
// only itself, and the store skips a costly file until it changes, logging it once per change.
// Tests run with TZ=UTC.
#include "CalendarReader.h"
#include "IcsEventStore.h"
#include "LogTail.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

using namespace Qt::StringLiterals;

namespace {

QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

const QDateTime from = utc("2026-03-02T09:30:00Z");
const QDateTime to = utc("2026-03-02T18:30:00Z");

QByteArray calendar(const QString &events)
{
    return (u"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvella tests//EN\r\n"_s + events + u"END:VCALENDAR\r\n"_s)
        .toUtf8();
}

QByteArray meeting(const QString &uid, const QString &start)
{
    return calendar(u"BEGIN:VEVENT\r\nUID:"_s + uid + u"\r\nSUMMARY:Sync\r\nDTSTART:"_s + start
                    + u"\r\nDURATION:PT30M\r\nATTENDEE:mailto:ana@example.com\r\nEND:VEVENT\r\n"_s);
}

QByteArray everySecond(int events)
{
    QString body;
    for (int i = 0; i < events; ++i)
        body += u"BEGIN:VEVENT\r\nUID:s%1\r\nDTSTART:20260101T000000Z\r\nRRULE:FREQ=SECONDLY\r\nEND:VEVENT\r\n"_s.arg(i);
    return calendar(body);
}

// 300,000 nested components (6 MB): libical frees them recursively and overflows the stack.
QByteArray deeplyNested()
{
    return "BEGIN:VCALENDAR\r\n" + QByteArray("BEGIN:X-A\r\n").repeated(300'000)
        + QByteArray("END:X-A\r\n").repeated(300'000) + "END:VCALENDAR\r\n";
}

// What the child does before each file, for the test to pick: "hang" never finishes, "die"
// ends the child; every file's name is appended to `trace` (the child is another process).
CalendarReader::Params testParams(const QString &trace = {})
{
    CalendarReader::Params params;
    params.fileTimeoutMs = 5'000; // generous for a busy machine: ordinary files take milliseconds
    // The costly file runs out of steps after a few milliseconds of work; a time budget would
    // make its outcome the machine's load (over budget, or killed at the file's deadline).
    params.budget.maxSteps = 5'000;
    params.budget.maxMilliseconds = 3'600'000;
    params.inChildBeforeFile = [trace](const QString &path) {
        if (!trace.isEmpty()) {
            QFile file(trace);
            if (file.open(QIODevice::Append))
                file.write(QFile::encodeName(QFileInfo(path).fileName()) + '\n');
        }
        if (path.endsWith(u"hang.ics"_s)) {
            for (;;)
                ::pause();
        }
        if (path.endsWith(u"die.ics"_s))
            ::_exit(3);
    };
    return params;
}

QStringList traced(const QString &trace)
{
    QFile file(trace);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(CalendarReaderTest, AFileThatNeverEndsOrKillsItsReaderCostsOnlyItself)
{
    const std::vector<CalendarReader::Source> sources{
        {u"/c/first.ics"_s, meeting(u"first"_s, u"20260302T100000Z"_s)},
        {u"/c/hang.ics"_s, meeting(u"hang"_s, u"20260302T100000Z"_s)},
        {u"/c/middle.ics"_s, meeting(u"middle"_s, u"20260302T110000Z"_s)},
        {u"/c/die.ics"_s, meeting(u"die"_s, u"20260302T100000Z"_s)},
        {u"/c/garbage.ics"_s, "not a calendar"},
        {u"/c/costly.ics"_s, everySecond(1000)},
        {u"/c/last.ics"_s, meeting(u"last"_s, u"20260302T120000Z"_s)},
    };
    const auto results = CalendarReader::read(sources, from, to, {u"me@example.com"_s}, testParams());
    using Outcome = CalendarReader::Outcome;
    const std::vector<Outcome> expected{Outcome::Read,       Outcome::TimedOut,   Outcome::Read, Outcome::Failed,
                                        Outcome::NoCalendar, Outcome::OverBudget, Outcome::Read};
    ASSERT_EQ(results.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(int(results[i].outcome), int(expected[i])) << sources[i].path.toStdString();

    // The occurrences come back whole.
    ASSERT_EQ(results[2].events.size(), 1u);
    const CalendarEvent &event = results[2].events[0];
    EXPECT_EQ(event.identifier, u"middle"_s);
    EXPECT_EQ(event.title, u"Sync"_s);
    EXPECT_EQ(event.start.toUTC(), utc("2026-03-02T11:00:00Z"));
    EXPECT_EQ(event.end.toUTC(), utc("2026-03-02T11:30:00Z"));
    ASSERT_EQ(event.attendees.size(), 1);
    EXPECT_EQ(event.attendees[0].email, u"ana@example.com"_s);
    EXPECT_EQ(results[6].events.size(), 1u);
    EXPECT_TRUE(results[5].events.empty());

    EXPECT_TRUE(CalendarReader::read({}, from, to, {}).empty());
}

// A deeply nested file is refused unread: the child that reads it and the next file ends
// normally (libical frees components recursively, and that child died once its results were
// sent: only its exit status told).
TEST(CalendarReaderTest, DeeplyNestedFileIsRefusedWithoutACrash)
{
    const std::vector<CalendarReader::Source> sources{
        {u"/c/nested.ics"_s, deeplyNested()},
        {u"/c/after.ics"_s, meeting(u"after"_s, u"20260302T120000Z"_s)},
    };
    CalendarReader::Params params = testParams();
    std::vector<int> statuses;
    params.childReaped = [&](int status) { statuses.push_back(status); };
    const auto results = CalendarReader::read(sources, from, to, {}, params);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(int(results[0].outcome), int(CalendarReader::Outcome::TooDeep));
    EXPECT_EQ(int(results[1].outcome), int(CalendarReader::Outcome::Read));
    EXPECT_EQ(results[1].events.size(), 1u);
    ASSERT_EQ(statuses.size(), 1u) << "one child for both files";
    EXPECT_TRUE(WIFEXITED(statuses[0]) && WEXITSTATUS(statuses[0]) == 0)
        << (WIFSIGNALED(statuses[0]) ? "killed by signal " + std::to_string(WTERMSIG(statuses[0])) : "exit status");
}

class IcsEventStoreTest : public ::testing::Test
{
protected:
    void write(const QString &name, const QByteArray &contents)
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

    IcsEventStore makeStore()
    {
        IcsEventStore::Environment environment;
        environment.folders = {dir.path()};
        environment.userEmails = [] { return QStringList(); };
        environment.reader = testParams(trace);
        return IcsEventStore(environment);
    }

    QTemporaryDir dir, traceDir;
    const QString trace = traceDir.filePath(u"trace"_s);
};

// A costly file is skipped until it changes, with one log line per change; the others are
// still read at every query.
TEST_F(IcsEventStoreTest, CostlyFileSkippedUntilItChanges)
{
    write(u"costly.ics"_s, everySecond(1000));
    write(u"garbage.ics"_s, "not a calendar");
    write(u"work.ics"_s, meeting(u"w"_s, u"20260302T100000Z"_s));
    IcsEventStore store = makeStore();
    LogTail log;
    const QString skipped = u"[Murmo] ERROR: Calendar file skipped (its recurrences are too costly to expand): "_s
        + dir.filePath(u"costly.ics"_s);

    EXPECT_EQ(store.events(from, to).size(), 1u);
    EXPECT_EQ(store.events(from, to).size(), 1u);
    EXPECT_EQ(log.count(skipped), 1);
    EXPECT_EQ(traced(trace), (QStringList{u"costly.ics"_s, u"garbage.ics"_s, u"work.ics"_s}))
        << "neither the skipped files nor the unchanged one is parsed again";
    EXPECT_EQ(log.count(u"[Murmo] ERROR: Calendar file could not be read: "_s + dir.filePath(u"garbage.ics"_s)), 1);

    write(u"costly.ics"_s, everySecond(999));
    EXPECT_EQ(store.events(from, to).size(), 1u);
    EXPECT_EQ(log.count(skipped), 2) << "a changed file is tried again, and logged again";

    write(u"costly.ics"_s, meeting(u"c"_s, u"20260302T110000Z"_s));
    EXPECT_EQ(store.events(from, to).size(), 2u) << "mended, it is read again";
    EXPECT_EQ(log.count(skipped), 2);
}

// A file nested too deeply for libical is refused unread, with one log line per change.
// Without folders there is no calendar, whatever the program's own calendar folder holds.
TEST_F(IcsEventStoreTest, NoFoldersNoCalendar)
{
    const QDir own(QDir::homePath() + u"/.murmo/calendars"_s);
    ASSERT_TRUE(own.mkpath(u"."_s));
    QFile file(own.filePath(u"work.ics"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(meeting(u"w"_s, u"20260302T100000Z"_s));
    file.close();
    IcsEventStore store({.reader = testParams(trace)});
    EXPECT_TRUE(store.sourcePaths().isEmpty());
    EXPECT_FALSE(store.hasAccess());
    EXPECT_TRUE(store.events(QDateTime::fromString(u"2026-03-02T09:00:00Z"_s, Qt::ISODate),
                             QDateTime::fromString(u"2026-03-02T11:00:00Z"_s, Qt::ISODate))
                    .empty());
    QFile::remove(own.filePath(u"work.ics"_s));
}

TEST_F(IcsEventStoreTest, DeeplyNestedFileRefusedUntilItChanges)
{
    write(u"nested.ics"_s, deeplyNested());
    write(u"work.ics"_s, meeting(u"w"_s, u"20260302T100000Z"_s));
    IcsEventStore store = makeStore();
    LogTail log;
    const QString refused = u"[Murmo] ERROR: Calendar file skipped (its components are nested too deeply): "_s
        + dir.filePath(u"nested.ics"_s);
    EXPECT_EQ(store.events(from, to).size(), 1u);
    EXPECT_EQ(store.events(from, to).size(), 1u);
    EXPECT_EQ(log.count(refused), 1);
    EXPECT_EQ(traced(trace), (QStringList{u"nested.ics"_s, u"work.ics"_s}));
}

// A file whose reading overruns the deadline is tried once more (the first time may be the
// machine's load), then skipped until it changes.
TEST_F(IcsEventStoreTest, FileThatNeverFinishesIsSkippedAfterTwoTries)
{
    write(u"hang.ics"_s, meeting(u"h"_s, u"20260302T100000Z"_s));
    write(u"work.ics"_s, meeting(u"w"_s, u"20260302T100000Z"_s));
    IcsEventStore store = makeStore();
    LogTail log;
    const QString skipped =
        u"[Murmo] ERROR: Calendar file skipped (reading it did not finish): "_s + dir.filePath(u"hang.ics"_s);

    EXPECT_EQ(store.events(from, to).size(), 1u);
    EXPECT_EQ(log.count(skipped), 0);
    EXPECT_EQ(store.events(from, to).size(), 1u);
    EXPECT_EQ(log.count(skipped), 1);
    EXPECT_EQ(store.events(from, to).size(), 1u);
    EXPECT_EQ(traced(trace).count(u"hang.ics"_s), 2);
    EXPECT_EQ(log.count(skipped), 1);
}

// Only regular files are read: a FIFO in a calendar's place never blocks the reader.
TEST_F(IcsEventStoreTest, OnlyRegularFiles)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(u"fifo.ics"_s)).constData(), 0600), 0);
    QDir(dir.path()).mkpath(u"evolution"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(u"evolution/calendar.ics"_s)).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir.filePath(u"fifo.ics"_s), dir.filePath(u"link.ics"_s)));
    write(u"work.ics"_s, meeting(u"w"_s, u"20260302T100000Z"_s));
    IcsEventStore store = makeStore();
    EXPECT_TRUE(store.hasAccess());
    EXPECT_EQ(store.events(from, to).size(), 1u);
    EXPECT_FALSE(IcsCalendarFile::readContents(dir.filePath(u"link.ics"_s)));
    EXPECT_FALSE(IcsCalendarFile::readContents(dir.filePath(u"fifo.ics"_s)));
}

// An unchanged file is expanded once for the polls of the next hour; what they list is what a
// fresh expansion of each window lists. A changed file is expanded again.
TEST_F(IcsEventStoreTest, PollsReuseAnExpansionOfAnUnchangedFile)
{
    QString series;
    series += u"BEGIN:VEVENT\r\nUID:hourly\r\nDTSTART:20260302T093000Z\r\nDURATION:PT20M\r\n"
              "RRULE:FREQ=MINUTELY;INTERVAL=25\r\nEND:VEVENT\r\n"_s;
    series += u"BEGIN:VEVENT\r\nUID:no-end\r\nDTSTART:20260302T101500Z\r\nRRULE:FREQ=HOURLY\r\nEND:VEVENT\r\n"_s;
    series += u"BEGIN:VEVENT\r\nUID:day\r\nDTSTART;VALUE=DATE:20260302\r\nEND:VEVENT\r\n"_s;
    write(u"series.ics"_s, calendar(series));
    IcsEventStore store = makeStore();

    auto keys = [](const std::vector<CalendarEvent> &events) {
        QStringList list;
        for (const auto &event : events)
            list << event.identifier + u'@' + event.start.toUTC().toString(Qt::ISODate);
        return list;
    };
    for (int poll = 0; poll < 100; ++poll) {
        const QDateTime pollFrom = from.addSecs(poll * 30);
        const QDateTime pollTo = pollFrom.addSecs(3 * 3600);
        IcsCalendarFile fresh(dir.filePath(u"series.ics"_s));
        ASSERT_TRUE(fresh.refresh());
        EXPECT_EQ(keys(store.events(pollFrom, pollTo)), keys(fresh.occurrences(pollFrom, pollTo))) << poll;
    }
    EXPECT_EQ(traced(trace).size(), 1) << "one expansion for 50 minutes of polls";

    write(u"series.ics"_s, meeting(u"w"_s, u"20260302T100000Z"_s));
    EXPECT_EQ(store.events(from, to).size(), 1u);
    EXPECT_EQ(traced(trace).size(), 2);
}
