// Reading a calendar of 2,000 events (goal: under 50 ms), and one watcher poll over it once
// the file is parsed. The watcher's poll over 10 ordinary calendars, alone and beside the
// hostile ones (February 30th every second, 1,000 events every second, one event with 1,000
// rules, zone names that are paths): the main thread is never held longer than 5 ms
// (counter "main_longest_ms": the longest single event the main thread handled meanwhile;
// "main_longest_cpu_ms" the processor time of the costliest, which a loaded machine does not
// inflate).
#include "CalendarMeetingWatcher.h"
#include "IcsCalendarFile.h"
#include "IcsEventStore.h"
#include "MeetingNotifier.h"
#include "MeetingPromptGate.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

#include <time.h>

using namespace Qt::StringLiterals;

namespace {

const QDateTime origin = QDateTime::fromString(u"2026-03-02T10:00:00Z"_s, Qt::ISODate);

// 1,900 single meetings spread over two years with attendees and a link, and 100 weekly
// series in a named zone with an exception each.
QByteArray twoThousandEvents()
{
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvella bench//EN\r\n";
    auto stamp = [](const QDateTime &t) { return t.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s).toLatin1(); };
    for (int i = 0; i < 1900; ++i) {
        const QDateTime start = origin.addSecs(qint64(i - 950) * 9 * 3600);
        text += "BEGIN:VEVENT\r\nUID:single-" + QByteArray::number(i) + "@example.com\r\nSUMMARY:Meeting "
            + QByteArray::number(i) + "\r\nDTSTART:" + stamp(start) + "\r\nDTEND:" + stamp(start.addSecs(1800))
            + "\r\nDESCRIPTION:Agenda and notes for the meeting\\, with a link https://zoom.us/j/"
            + QByteArray::number(100000 + i) + "\r\nLOCATION:Room " + QByteArray::number(i % 40)
            + "\r\nATTENDEE;PARTSTAT=ACCEPTED;CN=Me:mailto:me@example.com\r\n"
              "ATTENDEE;PARTSTAT=NEEDS-ACTION;CN=Ana:mailto:ana@example.com\r\nEND:VEVENT\r\n";
    }
    for (int i = 0; i < 100; ++i) {
        text += "BEGIN:VEVENT\r\nUID:series-" + QByteArray::number(i)
            + "@example.com\r\nSUMMARY:Weekly " + QByteArray::number(i)
            + "\r\nDTSTART;TZID=Europe/Berlin:20240108T" + QByteArray::number(80000 + (i % 10) * 10000).rightJustified(6, '0')
            + "\r\nDTEND;TZID=Europe/Berlin:20240108T" + QByteArray::number(83000 + (i % 10) * 10000).rightJustified(6, '0')
            + "\r\nRRULE:FREQ=WEEKLY;BYDAY=" + QByteArray(i % 2 ? "MO" : "TU")
            + "\r\nEXDATE;TZID=Europe/Berlin:20250106T080000\r\nURL:https://meet.google.com/abc\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

// The calendar written to "big.ics" in `dir`; its path.
QString writeCalendar(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(u"big.ics"_s);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(twoThousandEvents());
    return path;
}

void BM_ReadCalendar(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = writeCalendar(dir);
    for (auto _ : state) {
        IcsCalendarFile calendar(path);
        calendar.refresh();
        auto events = calendar.occurrences(origin.addSecs(-1800), origin.addSecs(28800), {u"me@example.com"_s});
        benchmark::DoNotOptimize(events);
    }
}
BENCHMARK(BM_ReadCalendar)->Unit(benchmark::kMillisecond);

// The query of one poll on a parsed, unchanged file.
void BM_PollQueries(benchmark::State &state)
{
    QTemporaryDir dir;
    IcsCalendarFile calendar(writeCalendar(dir));
    calendar.refresh();
    for (auto _ : state) {
        calendar.refresh();
        auto events = calendar.occurrences(origin.addSecs(-1800), origin.addSecs(28800));
        benchmark::DoNotOptimize(events);
    }
}
BENCHMARK(BM_PollQueries)->Unit(benchmark::kMillisecond);

// The application, timing every event it delivers on the main thread.
class TimedApplication final : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuBefore = threadCpuNs();
        const bool handled = QCoreApplication::notify(receiver, event);
        longestNs = std::max(longestNs, timer.nsecsElapsed());
        longestCpuNs = std::max(longestCpuNs, threadCpuNs() - cpuBefore);
        return handled;
    }
    // On a loaded machine the wall time also holds the moments the thread waited for a core.
    static qint64 threadCpuNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }
    qint64 longestNs = 0;
    qint64 longestCpuNs = 0;
};

struct SilentNotifier final : MeetingNotifier
{
    void registerCategory(const QString &, const QString &, const QString &) override {}
    void add(const Notification &) override {}
    void setResponseHandler(std::function<void(const Response &)>) override {}
};

QByteArray calendarText(const QByteArray &events)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvella bench//EN\r\n" + events + "END:VCALENDAR\r\n";
}

void writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(contents);
}

// Ten calendars of 200 events each (a few of them in the poll's window), and with `hostile`
// the files that stalled the poll before.
void writeCalendars(const QString &folder, bool hostile)
{
    const QByteArray all = twoThousandEvents();
    const QByteArray body = all.mid(all.indexOf("BEGIN:VEVENT"), all.lastIndexOf("END:VCALENDAR") - all.indexOf("BEGIN:VEVENT"));
    const QList<QByteArray> events = body.split('\n');
    for (int f = 0; f < 10; ++f) {
        // Every tenth event of the big calendar, whole events only.
        QByteArray mine;
        int index = -1;
        for (const QByteArray &line : events) {
            if (line.startsWith("BEGIN:VEVENT"))
                ++index;
            if (index % 10 == f)
                mine += line + '\n';
        }
        writeFile(folder + u"/calendar-%1.ics"_s.arg(f), calendarText(mine));
    }
    if (!hostile)
        return;
    writeFile(folder + u"/february-30.ics"_s,
              calendarText("BEGIN:VEVENT\r\nUID:x\r\nDTSTART:20260101T000000Z\r\n"
                           "RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\nEND:VEVENT\r\n"));
    QByteArray everySecond, rules = "BEGIN:VEVENT\r\nUID:rules\r\nDTSTART:20260101T000000Z\r\n";
    for (int i = 0; i < 1000; ++i) {
        everySecond += "BEGIN:VEVENT\r\nUID:s" + QByteArray::number(i)
            + "\r\nDTSTART:20260101T000000Z\r\nRRULE:FREQ=SECONDLY\r\nEND:VEVENT\r\n";
        rules += "RRULE:FREQ=SECONDLY;INTERVAL=" + QByteArray::number(i + 1) + "\r\n";
    }
    writeFile(folder + u"/every-second.ics"_s, calendarText(everySecond));
    writeFile(folder + u"/rules.ics"_s, calendarText(rules + "END:VEVENT\r\n"));
    writeFile(folder + u"/zone-path.ics"_s,
              calendarText("BEGIN:VEVENT\r\nUID:t\r\nDTSTART;TZID=\"../../../etc/passwd\":20260302T100000\r\n"
                           "DURATION:PT30M\r\nEND:VEVENT\r\n"));
    writeFile(folder + u"/bad-zone.ics"_s,
              calendarText("BEGIN:VTIMEZONE\r\nTZID:Bad\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                           "RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\nTZOFFSETFROM:+0300\r\n"
                           "TZOFFSETTO:+0200\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:o\r\n"
                           "DTSTART;TZID=Bad:20260302T100000\r\nDURATION:PT30M\r\nEND:VEVENT\r\n"));
}

// One iteration: a poll and its read to the end, the main thread's events timed meanwhile.
// Range 0: ten ordinary calendars; 1: the same beside the hostile ones.
void BM_WatcherPollMainThread(benchmark::State &state)
{
    auto *app = static_cast<TimedApplication *>(QCoreApplication::instance());
    QTemporaryDir dir;
    writeCalendars(dir.path(), state.range(0) == 1);
    MeetingPromptGate gate;
    CalendarMeetingWatcher::Environment environment;
    environment.store = std::make_shared<IcsEventStore>(
        IcsEventStore::Environment{.folders = {dir.path()}, .userEmails = [] { return QStringList{u"me@example.com"_s}; }});
    environment.notifier = std::make_shared<SilentNotifier>();
    environment.now = [] { return origin; };
    environment.promptGate = &gate;
    environment.detectionEnabled = [] { return true; };
    environment.autoStart = [] { return true; };
    CalendarMeetingWatcher watcher(environment);
    auto settle = [&] {
        while (watcher.isBusy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    };
    // The first read (the files are new to the store, the hostile ones expanded until their
    // budget or deadline) counts too.
    app->longestNs = 0;
    app->longestCpuNs = 0;
    watcher.start();
    settle();
    for (auto _ : state) {
        watcher.poll();
        settle();
    }
    state.counters["main_longest_ms"] = double(app->longestNs) / 1e6;
    state.counters["main_longest_cpu_ms"] = double(app->longestCpuNs) / 1e6;
    state.counters["upcoming"] = double(watcher.upcoming().size());
}
BENCHMARK(BM_WatcherPollMainThread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
