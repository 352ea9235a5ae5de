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

double mainCpuMs()
{
    timespec t = {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs the event loop until `condition` holds, sleeping between events: a waiting loop that
// spun would count its own turns as the main thread's time.
bool waitFor(const std::function<bool()> &condition)
{
    const QDeadlineTimer deadline(60'000);
    QTimer tick;   // wakes the loop now and then, should no event come
    tick.start(50);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return condition();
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
        if (!waitFor([this] { return !model.loading(); }))
            qFatal("the history did not arrive");
        Tasks::waitForAll();
        QCoreApplication::processEvents();
    }
};

void BM_SearchKeystroke(benchmark::State &state)
{
    Page page(int(state.range(0)));
    const QString word = u"meeting deadline"_s;
    qsizetype length = 0;
    bool growing = true;
    double cpuSum = 0, cpuWorst = 0, wallSum = 0;
    for (auto _ : state) {
        length += growing ? 1 : -1;
        if (length == word.size())
            growing = false;
        else if (length == 1)
            growing = true;
        const int before = page.shown;
        const double cpu = mainCpuMs();
        QElapsedTimer wall;
        wall.start();
        page.model.setQuery(word.left(length));
        if (!waitFor([&] { return page.shown > before; })) {
            state.SkipWithError("the rows never came");
            break;
        }
        const double used = mainCpuMs() - cpu;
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
        waitFor([&] { return page.model.entries()->rowCount() == page.model.entries()->entryCount(); });
        const double cpu = mainCpuMs();
        for (qsizetype length = 1; length <= word.size(); ++length) {
            page.model.setQuery(word.left(length));
            QCoreApplication::processEvents();
        }
        Tasks::waitForAll();
        QCoreApplication::processEvents();
        cpuSum += (mainCpuMs() - cpu) / double(word.size());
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
