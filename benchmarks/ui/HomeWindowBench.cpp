// The main window: from HomeWindowController::show (after a close, so a new window, models and
// page are built) to the first frame on screen, and from a tab change to the next frame with
// the new page. Goals: show under 150 ms, a tab switch under 50 ms (after the first show,
// which also loads the QML modules). Run it inside tests/support/test-session (it draws on the
// session's X server with the renderer the program picks there; offscreen elsewhere). Settings, keyring and data: an empty temporary
// home and a keyring held in memory, so nothing of the user's is read.
#include "WindowServices.h"
#include "HomeServices.h"
#include "HomeWindowController.h"
#include "SceneGraphChoice.h"
#include "UiEngine.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <optional>

namespace {

// The time from start() to the next frame `window` swaps; false when none came within 10 s.
bool nextFrame(QQuickWindow *window, const std::function<void()> &start, qint64 &elapsedNs)
{
    QElapsedTimer clock;
    qint64 swappedNs = -1;
    QMetaObject::Connection connection;
    auto watch = [&](QQuickWindow *w) {
        connection = QObject::connect(w, &QQuickWindow::frameSwapped, w, [&] {
            if (swappedNs < 0)
                swappedNs = clock.nsecsElapsed();
        }, Qt::DirectConnection);
    };
    clock.start();
    if (window)
        watch(window);
    start();
    const QDeadlineTimer deadline(10'000);
    while (swappedNs < 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QObject::disconnect(connection);
    elapsedNs = swappedNs;
    return swappedNs >= 0;
}

void settle()
{
    const QDeadlineTimer deadline(200);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

HomeServices services()
{
    HomeServices s = WindowServices::home();
    s.keychainLoad = [](const QString &) { return std::optional<QString>(); };
    return s;
}

qint64 threadNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The process's first show, when nothing of the window was built before: from show() to the
// first frame, in wall time and in the main thread's CPU (`cpu_ms`; `show_cpu_ms` and
// `show_wall_ms` up to the window made and shown). Registered first, so that it is the first
// show of the run (and meaningful only so).
void BM_FirstShowToFirstFrame(benchmark::State &state)
{
    for (auto _ : state) {
        TabNavigation nav;
        HomeWindowController controller(services(), &nav);
        // Done by the program's launch (on a task) long before a window opens.
        UiEngine::warmUp();
        QElapsedTimer clock;
        clock.start();
        const qint64 startCpu = threadNs();
        controller.show(std::nullopt);
        const qint64 shownCpu = threadNs();
        const qint64 shownNs = clock.nsecsElapsed();
        qint64 rest = -1;
        if (!controller.window() || !nextFrame(controller.window(), [] {}, rest)) {
            state.SkipWithError("no frame within 10 s");
            break;
        }
        const qint64 ns = clock.nsecsElapsed();
        state.SetIterationTime(double(ns) / 1e9);
        state.counters["cpu_ms"] = double(threadNs() - startCpu) / 1e6;
        state.counters["show_cpu_ms"] = double(shownCpu - startCpu) / 1e6;
        state.counters["show_wall_ms"] = double(shownNs) / 1e6;
        controller.close();
        settle();
    }
}

void BM_ShowToFirstFrame(benchmark::State &state)
{
    TabNavigation nav;
    HomeWindowController controller(services(), &nav);
    controller.show(std::nullopt); // loads the modules
    settle();
    for (auto _ : state) {
        controller.close();
        settle();
        // The new window is made inside show(): watch every window shown.
        qint64 ns = -1;
        QElapsedTimer clock;
        clock.start();
        controller.show(std::nullopt);
        QQuickWindow *window = controller.window();
        bool drawn = false;
        if (window) {
            qint64 rest = -1;
            drawn = nextFrame(window, [] {}, rest);
            ns = clock.nsecsElapsed();
        }
        if (!drawn) {
            state.SkipWithError("no frame within 10 s");
            break;
        }
        state.SetIterationTime(double(ns) / 1e9);
    }
}

void BM_TabSwitchToFrame(benchmark::State &state)
{
    TabNavigation nav;
    HomeWindowController controller(services(), &nav);
    controller.show(HomeTab::Dashboard);
    settle();
    const HomeTab tabs[] = {HomeTab::Settings, HomeTab::History, HomeTab::Dictionary, HomeTab::Meeting,
                            HomeTab::Dashboard};
    int next = 0;
    for (auto _ : state) {
        const HomeTab tab = tabs[next++ % 5];
        qint64 ns = -1;
        if (!nextFrame(controller.window(), [&] { nav.setSelectedTab(tab); }, ns)) {
            state.SkipWithError("no frame within 10 s");
            break;
        }
        state.SetIterationTime(double(ns) / 1e9);
        settle();
    }
}

} // namespace

BENCHMARK(BM_FirstShowToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShowToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_TabSwitchToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_STATE_HOME", (home.path() + QStringLiteral("/.local/state")).toUtf8());
    // The renderer and render loop the program picks on this display (QT_QUICK_BACKEND,
    // QSG_RHI_BACKEND and QSG_RENDER_LOOP set in the environment win, as there).
    SceneGraphChoice::chooseRenderLoop();
    QGuiApplication app(argc, argv);
    SceneGraphChoice::apply();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
