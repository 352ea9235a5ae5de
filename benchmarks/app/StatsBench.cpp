// The statistics store on a long history: stats.json with 50,000 entries in a private home.
// Goals: the first read of the file (cold) under 200 ms, and the store's resident memory under
// twice the file's size. Stats.residentMemory runs first, in a process that has not read the
// file yet, and reports the resident growth of the first read ("store_MB") beside "file_MB".
// Cold reads change the file's modification time before each read, so the store reads and
// checks the whole file again; warm reads run on an unchanged file; recordings each rewrite the
// whole file.
#include "ResidentMemory.h"
#include "Stats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

constexpr int historyEntries = 50'000;

void writeLongHistory(const QString &path)
{
    using json = nlohmann::json;
    const QString text = QStringLiteral(
        "Please send the quarterly numbers to the finance team before Friday and copy Maria on the thread "
        "so that she can check the totals against the budget we agreed last month.");
    json daily = json::object();
    json history = json::array();
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-400);
    for (int i = 0; i < historyEntries; ++i) {
        const QDateTime ts = start.addSecs(qint64(i) * 690);
        history.push_back({{"entry_id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString()},
                           {"ts", ts.toString(Qt::ISODate).toStdString()},
                           {"words", 31},
                           {"wpm", 155.0},
                           {"duration", 12.0},
                           {"text_preview", text.left(80).toStdString()},
                           {"full_text", text.toStdString()},
                           {"synced", i % 3 == 0}});
        json &bucket = daily[Stats::dayKey(ts).toStdString()];
        if (bucket.is_null())
            bucket = json::object();
        bucket["words"] = bucket.value("words", 0) + 31;
        bucket["sessions"] = bucket.value("sessions", 0) + 1;
        bucket["duration"] = bucket.value("duration", 0.0) + 12.0;
    }
    const json doc = {{"total_words", 31LL * historyEntries}, {"total_sessions", historyEntries},
                      {"total_duration_secs", 12.0 * historyEntries}, {"daily", daily}, {"history", history}};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(QByteArray::fromStdString(doc.dump(4)));
    // Written long ago, as a real history file would have been.
    file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
}

void residentMemory(benchmark::State &state)
{
    for (auto _ : state) {
        const double before = residentMegabytes();
        benchmark::DoNotOptimize(Stats::summary());
        state.counters["store_MB"] = residentMegabytes() - before;
    }
    state.counters["file_MB"] = double(QFileInfo(Stats::filePath()).size()) / (1024.0 * 1024.0);
    state.counters["rss_MB"] = residentMegabytes();
}

void coldRead(benchmark::State &state)
{
    qint64 tick = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile file(Stats::filePath());
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime::currentDateTime().addSecs(-7200 - ++tick), QFileDevice::FileModificationTime);
        file.close();
        state.ResumeTiming();
        benchmark::DoNotOptimize(Stats::summary());
    }
}

void today(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Stats::today());
}

void history(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Stats::history());
}

void summary(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Stats::summary());
}

void record(benchmark::State &state)
{
    // The first save after the file was read prepares the serialised history once.
    Stats::record(QStringLiteral("warm-up"), 1);
    for (auto _ : state)
        Stats::record(QStringLiteral("Let us meet on Thursday at ten to go through the open points."), 4.2);
}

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
    writeLongHistory(Stats::filePath());
    // The generator's temporary document is gone; give its memory back before measuring.
    malloc_trim(0);

    benchmark::RegisterBenchmark("Stats.residentMemory", residentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Stats.coldRead", coldRead)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Stats.today", today)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Stats.history", history)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Stats.summary", summary)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Stats.record", record)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
