// A search keystroke on the History page over a long history: stats.json with 50,000 and 200,000
// entries in a private home, the page's model over the real store. Goal: under 50 ms of the main
// thread's processor time per keystroke at any length of history. For each keystroke of
// "meeting deadline" typed and taken back ("m", "me", ..., and back), at a person's pace (the
// rows of one keystroke shown before the next), it gives the main thread's processor time from
// the keystroke until its rows are shown ("main_cpu_ms", mean; "main_cpu_worst_ms") and the wall
// time until then ("rows_ms"). "BM_FastTyping" types the eight letters of "meeting" back to back
// and counts the main thread's time until the last one's rows are shown, per keystroke.
// Run by hand:
//   build/benchmarks/ui/HistorySearchBench
#include "HistoryViewModel.h"
#include "MainThreadSteps.h"
#include "Stats.h"
#include "Tasks.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <time.h>

using namespace Qt::StringLiterals;

namespace {

// Newest last, as the store appends; sentences of 5 to 60 words. Written as text: a parsed
// tree of 200,000 entries would take gigabytes.
void writeLongHistory(int entries)
{
    static const char *words[] = {"meeting", "project", "deadline", "please", "send", "the", "report", "tomorrow",
                                  "customer", "thanks", "review", "budget", "schedule", "call", "design", "update"};
    QRandomGenerator random(42);
    QByteArray history = "[";
    history.reserve(qsizetype(entries) * 600);
    QDateTime moment = QDateTime::currentDateTimeUtc().addDays(-3 * 365);
    const qint64 stepSecs = 3 * 365 * 86400 / entries;
    for (int i = 0; i < entries; ++i) {
        moment = moment.addSecs(stepSecs);
        const int count = 5 + int(random.bounded(56));
        QByteArray text;
        for (int w = 0; w < count; ++w) {
            if (w)
                text += ' ';
            text += words[random.bounded(16)];
        }
        text += ' ' + QByteArray::number(i);
        history += i == 0 ? "\n        {" : ",\n        {";
        history += "\n            \"duration\": " + QByteArray::number(count / 2.0) + ",\n            \"entry_id\": \""
            + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1() + "\",\n            \"full_text\": \""
            + text + "\",\n            \"synced\": true,\n            \"text_preview\": \"" + text.left(80)
            + "\",\n            \"ts\": \"" + moment.toString(Qt::ISODate).toLatin1() + "\",\n            \"words\": "
            + QByteArray::number(count) + ",\n            \"wpm\": 120.5\n        }";
    }
    history += "\n    ]";
    QDir().mkpath(QFileInfo(Stats::filePath()).path());
    QFile file(Stats::filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(file.fileName()));
    file.write("{\n    \"history\": " + history + ",\n    \"daily\": {},\n    \"total_sessions\": "
               + QByteArray::number(entries) + "\n}\n");
}

// The page's model over the store, loaded whole, and a count of the times its rows changed.
struct Page {
    HistoryViewModel model{{.historyEnabled = [] { return true; },
                            .setHistoryEnabled = [](bool) {},
                            .history = [](size_t limit) { return Stats::history(limit); },
                            .copyToClipboard = [](const QString &) {}}};
    int shown = 0;

    explicit Page(int entries)
    {
        static int written = 0;
        if (written != entries) {
            writeLongHistory(entries);
            written = entries;
        }
        QObject::connect(model.entries(), &HistoryListModel::rowsChosen, &model, [this] { ++shown; });
        model.load();
        if (!waitSleeping([this] { return !model.loading(); }))
            qFatal("the history did not arrive");
        Tasks::waitForAll();
        QCoreApplication::processEvents();
    }
};

void BM_SearchKeystroke(benchmark::State &state)
{
    Page page(int(state.range(0)));
    TypedAndTakenBack typing{u"meeting deadline"_s};
    double cpuSum = 0, cpuWorst = 0, wallSum = 0;
    for (auto _ : state) {
        const QString query = typing.next();
        const int before = page.shown;
        const double cpu = threadCpuMs();
        QElapsedTimer wall;
        wall.start();
        page.model.setQuery(query);
        if (!waitSleeping([&] { return page.shown > before; })) {
            state.SkipWithError("the rows never came");
            break;
        }
        const double used = threadCpuMs() - cpu;
        cpuSum += used;
        cpuWorst = std::max(cpuWorst, used);
        wallSum += double(wall.nsecsElapsed()) / 1e6;
    }
    state.counters["main_cpu_ms"] = cpuSum / double(state.iterations());
    state.counters["main_cpu_worst_ms"] = cpuWorst;
    state.counters["rows_ms"] = wallSum / double(state.iterations());
}

void BM_FastTyping(benchmark::State &state)
{
    Page page(int(state.range(0)));
    const QString word = u"meeting"_s;
    double cpuSum = 0;
    for (auto _ : state) {
        page.model.setQuery(QString());
        Tasks::waitForAll();
        waitSleeping([&] { return page.model.entries()->rowCount() == page.model.entries()->entryCount(); });
        const double cpu = threadCpuMs();
        for (qsizetype length = 1; length <= word.size(); ++length) {
            page.model.setQuery(word.left(length));
            QCoreApplication::processEvents();
        }
        Tasks::waitForAll();
        QCoreApplication::processEvents();
        cpuSum += (threadCpuMs() - cpu) / double(word.size());
    }
    state.counters["main_cpu_ms"] = cpuSum / double(state.iterations());
}

} // namespace

BENCHMARK(BM_SearchKeystroke)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_FastTyping)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(5);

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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
