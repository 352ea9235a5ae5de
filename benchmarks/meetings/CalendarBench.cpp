// Reading a calendar of 2,000 events (goal: under 50 ms), and one watcher poll over it once
// the file is parsed.
#include "IcsCalendarFile.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_MAIN();
