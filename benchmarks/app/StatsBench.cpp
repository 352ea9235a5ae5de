// The statistics store on a long history: stats.json with 12,500, 50,000 and 200,000 entries
// in a private home. Goals: the first read of the file under 100 ms for 50,000 entries and
// under 400 ms for 200,000, and the store's resident memory under twice the file's size.
// Every read is "cold": the file's modification time changes before each, so the store reads
// and checks the whole file again. "/0" is a file in the layout this program writes (history
// first), "/1" one in another writer's layout (keys sorted, as the first read after a move from
// another machine sees). "store_MB" is the resident growth of the first read at that size,
// beside "file_MB". On a loaded machine read the CPU column: it is this process's own time.
//
// A recording's save ("Stats.record/N", 1,000 to 200,000 entries; goal: the same cost at every
// size): CPU and wall per recording, and "written_kB" what it writes (the bytes of its write
// calls, /proc/self/io "wchar"). A recording appends a line to the journal beside the file;
// the journal is folded into the file once it reaches an eighth of the file's size.
// "Stats.recordThroughFold/N" records until one fold has happened (at 200,000 entries some
// 20,000 recordings, about a minute for their flushes) and gives the cost per recording with the
// fold's share: what a user's dictations cost on average.
#include "ResidentMemory.h"
#include "Stats.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <array>
#include <map>

#include <malloc.h>
#include <time.h>

namespace {

enum class Layout { Ours, Other };

// The file as this program writes it (history first, four spaces a level), or as another writer
// with sorted keys would. Written as text: a parsed tree of 200,000 entries would cost gigabytes.
void writeLongHistory(const QString &path, int entries, Layout layout)
{
    const QByteArray text = "Please send the quarterly numbers to the finance team before Friday and copy Maria on the "
                            "thread so that she can check the totals against the budget we agreed last month.";
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-400);
    QByteArray history = "[";
    history.reserve(qsizetype(entries) * 560);
    std::map<QString, std::array<double, 3>> daily;
    for (int i = 0; i < entries; ++i) {
        const QDateTime ts = start.addSecs(qint64(i) * 690);
        history += i == 0 ? "\n        {" : ",\n        {";
        history += "\n            \"duration\": 12.0,\n            \"entry_id\": \"";
        history += QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
        history += "\",\n            \"full_text\": \"" + text + "\",\n            \"synced\": ";
        history += i % 3 == 0 ? "true" : "false";
        history += ",\n            \"text_preview\": \"" + text.left(80) + "\",\n            \"ts\": \"";
        history += ts.toString(Qt::ISODate).toLatin1();
        history += "\",\n            \"words\": 31,\n            \"wpm\": 155.0\n        }";
        auto &bucket = daily[Stats::dayKey(ts)];
        bucket[0] += 31;
        bucket[1] += 1;
        bucket[2] += 12.0;
    }
    history += "\n    ]";
    QByteArray days = "{";
    for (const auto &[key, bucket] : daily) {
        days += days.size() == 1 ? "\n        \"" : ",\n        \"";
        days += key.toLatin1() + "\": {\n            \"duration\": " + QByteArray::number(bucket[2], 'f', 1)
            + ",\n            \"sessions\": " + QByteArray::number(qint64(bucket[1]))
            + ",\n            \"words\": " + QByteArray::number(qint64(bucket[0])) + "\n        }";
    }
    days += "\n    }";
    const QByteArray totals = "\"total_duration_secs\": " + QByteArray::number(12.0 * entries, 'f', 1)
        + ",\n    \"total_sessions\": " + QByteArray::number(entries) + ",\n    \"total_words\": "
        + QByteArray::number(31LL * entries);
    const QByteArray doc = layout == Layout::Ours
        ? "{\n    \"history\": " + history + ",\n    \"daily\": " + days + ",\n    " + totals + "\n}\n"
        : "{\n    \"daily\": " + days + ",\n    \"history\": " + history + ",\n    " + totals + "\n}\n";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(doc) != doc.size())
        qFatal("cannot write %s", qPrintable(path));
    // Written long ago, as a real history file would have been.
    file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
}

// The size and layout of the file written last; recordings change it.
std::pair<int, int> written(-1, -1);

// Writes the file for the benchmark's size and layout when the last one differs.
void prepare(const benchmark::State &state)
{
    const std::pair<int, int> wanted(int(state.range(0)), int(state.range(1)));
    if (written == wanted)
        return;
    writeLongHistory(Stats::filePath(), wanted.first, Layout(wanted.second));
    written = wanted;
    malloc_trim(0);
}

void touch()
{
    static qint64 tick = 0;
    QFile file(Stats::filePath());
    file.open(QIODevice::ReadWrite);
    file.setFileTime(QDateTime::currentDateTime().addSecs(-7200 - ++tick), QFileDevice::FileModificationTime);
}

void coldRead(benchmark::State &state)
{
    prepare(state);
    touch();
    malloc_trim(0);
    const double before = residentMegabytes();
    benchmark::DoNotOptimize(Stats::summary());
    state.counters["store_MB"] = residentMegabytes() - before;
    for (auto _ : state) {
        state.PauseTiming();
        touch();
        state.ResumeTiming();
        benchmark::DoNotOptimize(Stats::summary());
    }
    state.counters["file_MB"] = double(QFileInfo(Stats::filePath()).size()) / (1024.0 * 1024.0);
}

void today(benchmark::State &state)
{
    prepare(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(Stats::today());
}

void history(benchmark::State &state)
{
    prepare(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(Stats::history());
}

// Bytes this process has handed to write calls so far.
qint64 bytesWritten()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = io.readAll();
    const qsizetype at = text.indexOf("wchar: ");
    return at < 0 ? 0 : text.mid(at + 7, text.indexOf('\n', at) - at - 7).toLongLong();
}

// This thread's processor time so far.
double threadCpuMs()
{
    timespec t = {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void recordOnce()
{
    Stats::record(QStringLiteral("Let us meet on Thursday at ten to go through the open points."), 4.2);
}

void record(benchmark::State &state)
{
    prepare(state);
    // The first recording after the file was read loads what it needs once.
    Stats::record(QStringLiteral("warm-up"), 1);
    const qint64 before = bytesWritten();
    for (auto _ : state)
        recordOnce();
    state.counters["written_kB"] = double(bytesWritten() - before) / 1024.0 / double(state.iterations());
    // The next benchmark starts from a file of its own.
    written = {-1, -1};
}

#ifdef ORVELLA_STATS_JOURNAL
// Recordings until the journal has been folded into the file once, from a file just written
// whole: the average cost of a recording, the fold's share included.
void recordThroughFold(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        written = {-1, -1};
        prepare(state);
        Stats::record(QStringLiteral("warm-up"), 1);
        Stats::foldJournal();
        const QString journal = Stats::filePath() + QStringLiteral(".journal");
        const qint64 before = bytesWritten();
        const double cpuBefore = threadCpuMs();
        QElapsedTimer wall;
        wall.start();
        state.ResumeTiming();
        qint64 recordings = 0;
        bool started = false;
        for (;;) {
            recordOnce();
            ++recordings;
            const bool exists = QFile::exists(journal);
            if (started && !exists)
                break;
            started |= exists;
        }
        state.PauseTiming();
        state.counters["recordings"] = double(recordings);
        state.counters["written_kB"] = double(bytesWritten() - before) / 1024.0 / double(recordings);
        state.counters["cpu_ms"] = (threadCpuMs() - cpuBefore) / double(recordings);
        state.counters["wall_ms"] = double(wall.nsecsElapsed()) / 1e6 / double(recordings);
        state.ResumeTiming();
    }
    written = {-1, -1};
}
#endif

} // namespace

int main(int argc, char **argv)
{
    // A private home before anything computes a path from it.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.path() + "/state"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
    QCoreApplication app(argc, argv);
    QDir().mkpath(QFileInfo(Stats::filePath()).absolutePath());

    const auto sizes = [](benchmark::internal::Benchmark *b) {
        for (const int layout : {0, 1})
            for (const int entries : {12'500, 50'000, 200'000})
                b->Args({entries, layout});
    };
    const auto ourLayout = [](benchmark::internal::Benchmark *b) {
        for (const int entries : {12'500, 50'000, 200'000})
            b->Args({entries, 0});
    };
    benchmark::RegisterBenchmark("Stats.coldRead", coldRead)->Apply(sizes)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Stats.today", today)->Apply(ourLayout)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Stats.history", history)->Apply(ourLayout)->Unit(benchmark::kMillisecond);
    const auto recordSizes = [](benchmark::internal::Benchmark *b) {
        for (const int entries : {1'000, 12'500, 50'000, 200'000})
            b->Args({entries, 0});
    };
    benchmark::RegisterBenchmark("Stats.record", record)->Apply(recordSizes)->Unit(benchmark::kMillisecond)->Iterations(40);
#ifdef ORVELLA_STATS_JOURNAL
    benchmark::RegisterBenchmark("Stats.recordThroughFold", recordThroughFold)->Apply(recordSizes)->Unit(benchmark::kSecond)->Iterations(1);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
