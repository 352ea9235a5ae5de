// The Home and History pages over a long history: a stats.json of 50,000 entries (about three
// years of dictation) in a private home. Goals: the History page's model loads (its first
// screen of rows) under 100 ms, a search keystroke filters under 50 ms, the dashboard's model
// is ready under 50 ms. The whole history arrives from a task; its time is reported too.
// The pages' QML is measured too, over 50,000 and 200,000 entries: from making the History page
// to its first frame, the frame times while flicking through the list (goal: none over 16 ms at
// any size), and a search keystroke until the frame that shows its rows (goal: under 50 ms of
// the main thread at any size).
// Run by hand, inside tests/support/test-session to draw on an X server (offscreen elsewhere):
//   tests/support/test-session build/benchmarks/ui/HomePagesBench
#include "Config.h"
#include "DashboardViewModel.h"
#include "HistoryViewModel.h"
#include "MainThreadSteps.h"
#include "SceneGraphChoice.h"
#include "Stats.h"
#include "UiEngine.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QQmlEngine>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <utime.h>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace {

constexpr int kEntries = 50'000;

// Newest last, as the store appends; sentences of 5 to 60 words, over three years.
void writeLongHistory(int entries)
{
    static const char *words[] = {"meeting", "project", "deadline", "please", "send", "the", "report", "tomorrow",
                                  "customer", "thanks", "review", "budget", "schedule", "call", "design", "update"};
    QRandomGenerator random(42);
    json history = json::array();
    json daily = json::object();
    QDateTime moment = QDateTime::currentDateTimeUtc().addDays(-3 * 365);
    const qint64 stepSecs = 3 * 365 * 86400 / entries;
    for (int i = 0; i < entries; ++i) {
        moment = moment.addSecs(stepSecs);
        const int count = 5 + int(random.bounded(56));
        std::string text;
        for (int w = 0; w < count; ++w) {
            if (w)
                text += ' ';
            text += words[random.bounded(16)];
        }
        text += " " + std::to_string(i);
        history.push_back({{"entry_id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                           {"ts", moment.toString(Qt::ISODate).toStdString()}, {"words", count},
                           {"wpm", 120.5}, {"duration", count / 2.0}, {"text_preview", text.substr(0, 80)},
                           {"full_text", text}, {"synced", true}});
        auto &day = daily[Stats::dayKey(moment).toStdString()];
        if (day.is_null())
            day = json::object();
        day["words"] = day.value("words", 0) + count;
        day["sessions"] = day.value("sessions", 0) + 1;
        day["duration"] = day.value("duration", 0.0) + count / 2.0;
    }
    const json doc = {{"history", history}, {"daily", daily}, {"total_words", 1'000'000}, {"total_sessions", entries}};
    QDir().mkpath(QFileInfo(Stats::filePath()).path());
    QFile file(Stats::filePath());
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QByteArray::fromStdString(doc.dump(2)));
}

// The store holding `entries` dictations: the file written again when a benchmark asks for
// another size (the store reads a changed file afresh).
void useHistoryOf(int entries)
{
    static int written = -1;
    if (written == entries)
        return;
    writeLongHistory(entries);
    written = entries;
}

bool waitFor(const std::function<bool()> &condition, int ms = 30'000)
{
    const QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

// The History page's environment over the store, as the program fills it (app/WindowServices):
// an empty member would be an absent history, and the page would show none.
HistoryEnvironment storeHistory()
{
    return {.historyEnabled = [] { return true; },
            .setHistoryEnabled = [](bool) {},
            .history = [](size_t limit) { return Stats::history(limit); },
            .copyToClipboard = [](const QString &) {}};
}

// The page coming on screen: the model made and loaded, up to its first screen of rows.
void BM_HistoryPageLoad(benchmark::State &state)
{
    useHistoryOf(kEntries);
    for (auto _ : state) {
        HistoryViewModel model(storeHistory());
        model.load();
        benchmark::DoNotOptimize(model.entries()->rowCount());
        state.PauseTiming();
        waitFor([&] { return !model.loading(); });   // the task must not outlive its round
        state.ResumeTiming();
    }
}

// The same after another process changed the file: the store scans it again.
void BM_HistoryPageLoadAfterChange(benchmark::State &state)
{
    useHistoryOf(kEntries);
    for (auto _ : state) {
        state.PauseTiming();
        ::utime(QFile::encodeName(Stats::filePath()).constData(), nullptr);
        state.ResumeTiming();
        HistoryViewModel model(storeHistory());
        model.load();
        benchmark::DoNotOptimize(model.entries()->rowCount());
        state.PauseTiming();
        waitFor([&] { return !model.loading(); });
        state.ResumeTiming();
    }
}

// Until the whole history is searchable (on a task; the page is usable meanwhile).
void BM_HistoryWholeLoad(benchmark::State &state)
{
    useHistoryOf(kEntries);
    for (auto _ : state) {
        HistoryViewModel model(storeHistory());
        model.load();
        if (!waitFor([&] { return !model.loading(); }))
            state.SkipWithError("the history did not arrive within 30 s");
    }
}

// One keystroke of a search in the whole history: "m", "me", "mee", ... and back.
void BM_HistorySearchKeystroke(benchmark::State &state)
{
    useHistoryOf(kEntries);
    HistoryViewModel model(storeHistory());
    model.load();
    waitFor([&] { return !model.loading(); });
    const QString word = u"meeting deadline"_s;
    qsizetype length = 0;
    for (auto _ : state) {
        length = length % word.size() + 1;
        model.setQuery(word.left(length));
        benchmark::DoNotOptimize(model.entries()->rowCount());
    }
}

void BM_HistoryFilterWeek(benchmark::State &state)
{
    useHistoryOf(kEntries);
    HistoryViewModel model(storeHistory());
    model.load();
    waitFor([&] { return !model.loading(); });
    int filter = 0;
    for (auto _ : state) {
        filter = filter == 2 ? 0 : 2;
        model.setFilter(filter);
        benchmark::DoNotOptimize(model.entries()->rowCount());
    }
}

// The Home page's model: the week, the streak, the four newest entries (read on a task, shown
// when it has them), the learned terms.
void BM_DashboardAppear(benchmark::State &state)
{
    useHistoryOf(kEntries);
    for (auto _ : state) {
        DashboardViewModel model({.userName = [] { return QString(); }, .syncStats = [] {}});
        bool shown = false;
        QObject::connect(&model, &DashboardViewModel::reloaded, &model, [&shown] { shown = true; });
        model.reload();
        waitFor([&] { return shown; });
        benchmark::DoNotOptimize(model.recent()->rowCount());
        state.PauseTiming();
        waitFor([&] { return true; });
        state.ResumeTiming();
    }
}

// A page's QML in a window of the page area's size.
struct PageWindow {
    PageWindow(const QString &file, QObject *page)
    {
        QQmlComponent component(UiEngine::shared().engine(), UiEngine::qmlUrl(file));
        root.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{u"host"_s, QVariant::fromValue<QObject *>(nullptr)}, {u"page"_s, QVariant::fromValue(page)}})));
        window.resize(670, 600);
        // Rows made ahead between frames, as in the program's windows (whose window gives the
        // engine its incubation controller).
        if (!UiEngine::shared().engine()->incubationController())
            UiEngine::shared().engine()->setIncubationController(window.incubationController());
        if (root) {
            root->setParentItem(window.contentItem());
            root->setSize(QSizeF(670, 600));
        }
    }
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

// A tab switch to History: from making the page (model and QML) inside the shown window to the
// first frame that draws it. With an empty history too (state.range(0) == 0), which shows what
// the page costs by itself.
void BM_HistoryPageFirstFrame(benchmark::State &state)
{
    HistoryEnvironment env = storeHistory();
    if (state.range(0) == 0)
        env.history = [](size_t) { return std::vector<HistoryEntry>(); };
    else
        useHistoryOf(int(state.range(0)));
    QQuickWindow window;
    window.resize(670, 600);
    window.show();
    bool swapped = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { swapped = true; }, Qt::DirectConnection);
    waitFor([&] { return swapped; });
    for (auto _ : state) {
        swapped = false;
        QElapsedTimer clock;
        clock.start();
        HistoryViewModel model(env);
        QQmlComponent component(UiEngine::shared().engine(), UiEngine::qmlUrl(u"home/history/HistoryPage.qml"_s));
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{u"host"_s, QVariant::fromValue<QObject *>(nullptr)}, {u"page"_s, QVariant::fromValue(&model)}})));
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(670, 600));
        if (!waitFor([&] { return swapped; })) {
            state.SkipWithError("no frame");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        waitFor([&] { return !model.loading(); });
        root.reset();
    }
}

// The History page on screen over a stored history of `entries` entries once it holds them all
// (read on a task, longer than 30 s at 200,000 on a busy machine, its rows then made on
// another), and looked at for a moment, as a person does before using it. `swapped` is set by
// each frame the window swaps.
struct HistoryOnScreen {
    explicit HistoryOnScreen(int entries)
        : entries(entries), model(storedHistoryOf(entries)), page(u"home/history/HistoryPage.qml"_s, &model)
    {
        page.window.show();
        waitFor([&] { return !model.loading() && whole(); }, 180'000);
        QObject::connect(&page.window, &QQuickWindow::frameSwapped, &page.window, [this] { swapped = true; },
                         Qt::DirectConnection);
        const QDeadlineTimer look(500);
        waitFor([&] { return look.hasExpired(); });
    }
    bool whole() { return model.entries()->rowCount() == entries; }

    static HistoryEnvironment storedHistoryOf(int entries)
    {
        useHistoryOf(entries);
        return storeHistory();
    }

    const int entries;
    HistoryViewModel model;
    PageWindow page;
    bool swapped = false;
};

// Flicking down the whole history, a screen per frame at 60 frames a second (a fast flick;
// back to the top at the end). A frame's cost is the main thread's processor time between the
// scroll and the swap (making rows, laying out sections, drawing: the software renderer draws
// on the main thread), so neither the wait for the display's refresh nor other processes of a
// busy machine count.
// Reports the worst frame and how many took longer than 16 ms.
void BM_HistoryFlickFrames(benchmark::State &state)
{
    HistoryOnScreen screen(int(state.range(0)));
    std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *item) -> QQuickItem * {
        if (item->objectName() == u"list")
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = find(child))
                return found;
        return nullptr;
    };
    QQuickItem *list = find(screen.page.root.get());
    if (!list || !list->isVisible() || !screen.whole()) {
        state.SkipWithError("no list of the whole history on screen");
        return;
    }
    // With ORVELLA_BENCH_VERBOSE set, each frame over 10 ms or making rows is printed.
    const bool verbose = qEnvironmentVariableIsSet("ORVELLA_BENCH_VERBOSE");
    QQuickItem *rows = list->property("contentItem").value<QQuickItem *>();
    QSet<QQuickItem *> made;
    const auto newRows = [&] {
        int count = 0;
        for (QQuickItem *row : rows->childItems())
            count += made.contains(row) ? 0 : (made.insert(row), 1);
        return count;
    };
    newRows();
    double worstMs = 0;
    int slow = 0;
    int frame = 0;
    QElapsedTimer pace;
    pace.start();
    for (auto _ : state) {
        // A frame every 16.7 ms, as the display asks for them: what the window does between
        // frames (rows made ahead) happens in the rest of each interval.
        waitFor([&] { return pace.nsecsElapsed() >= 16'666'667; });
        pace.restart();
        screen.swapped = false;
        const double startMs = threadCpuMs();
        const double y = list->property("contentY").toDouble() + 560;
        list->setProperty("contentY", y + 600 > list->property("contentHeight").toDouble() ? 0.0 : y);
        const double scrolledMs = threadCpuMs();
        screen.page.window.update();
        waitFor([&] { return screen.swapped; });
        const double ms = threadCpuMs() - startMs;
        state.SetIterationTime(ms / 1e3);
        worstMs = std::max(worstMs, ms);
        slow += ms > 16 ? 1 : 0;
        const int newCount = verbose ? newRows() : 0;
        if (verbose && (ms > 10 || newCount > 0))
            std::fprintf(stderr, "frame %d at y %.0f: %.1f ms (scroll %.1f), %d rows made\n", frame, y, ms,
                         scrolledMs - startMs, newCount);
        ++frame;
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["frames_over_16ms"] = slow;
}

// A search keystroke on the page on screen, over the whole history: each letter of "meeting
// deadline" typed and taken back ("m", "me", ..., and back), at a person's pace (a keystroke's
// rows drawn before the next). "main_cpu_ms" (mean) and "main_cpu_worst_ms": the main thread's
// processor time from the keystroke to the frame that shows its rows, the list view's work on
// them and the drawing included (goal: under 50 ms at any size); "rows_ms" and "rows_worst_ms":
// the wall time until that frame (the search itself runs on a task).
void BM_HistorySearchOnScreen(benchmark::State &state)
{
    HistoryOnScreen screen(int(state.range(0)));
    if (!screen.whole()) {
        state.SkipWithError("the whole history did not arrive");
        return;
    }
    int chosen = 0;
    QObject::connect(screen.model.entries(), &HistoryListModel::rowsChosen, &screen.model, [&] { ++chosen; });
    TypedAndTakenBack typing{u"meeting deadline"_s};
    double cpuSum = 0, cpuWorst = 0, wallSum = 0, wallWorst = 0;
    for (auto _ : state) {
        const QString query = typing.next();
        const int before = chosen;
        const double cpu = threadCpuMs();
        QElapsedTimer wall;
        wall.start();
        screen.model.setQuery(query);
        if (!waitSleeping([&] { return chosen > before; })) {
            state.SkipWithError("the rows never came");
            break;
        }
        screen.swapped = false;
        screen.page.window.update();
        waitSleeping([&] { return screen.swapped; });
        const double used = threadCpuMs() - cpu;
        const double ms = double(wall.nsecsElapsed()) / 1e6;
        state.SetIterationTime(used / 1e3);
        cpuSum += used;
        cpuWorst = std::max(cpuWorst, used);
        wallSum += ms;
        wallWorst = std::max(wallWorst, ms);
    }
    state.counters["main_cpu_ms"] = cpuSum / double(state.iterations());
    state.counters["main_cpu_worst_ms"] = cpuWorst;
    state.counters["rows_ms"] = wallSum / double(state.iterations());
    state.counters["rows_worst_ms"] = wallWorst;
}

} // namespace

BENCHMARK(BM_HistorySearchOnScreen)->Arg(kEntries)->Arg(200'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_HistoryPageFirstFrame)->Arg(0)->Arg(kEntries)->Arg(200'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HistoryFlickFrames)->Arg(kEntries)->Arg(200'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_HistoryPageLoad)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_HistoryPageLoadAfterChange)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HistoryWholeLoad)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HistorySearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(64);
BENCHMARK(BM_HistoryFilterWeek)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DashboardAppear)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ORVELLA_REDUCE_MOTION", "1");
    const QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    // The renderer and render loop the program picks on this display (QT_QUICK_BACKEND,
    // QSG_RHI_BACKEND and QSG_RENDER_LOOP set in the environment win, as there).
    SceneGraphChoice::chooseRenderLoop();
    QApplication app(argc, argv);
    SceneGraphChoice::apply();
    Config::shared().setHistoryEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
