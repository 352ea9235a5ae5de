// The onboarding window: from show() to its first frame on screen (goal: under 150 ms after
// the first run, which also loads the QML modules), and a step transition (goal: no dropped
// frame, that is no gap between two frames longer than 1.5 of the display's frame interval
// while the steps slide). Run it inside tests/support/test-session (the session's X server).
// It picks the renderer and render loop as the program does (the software renderer on Xvfb;
// QSG_RHI_BACKEND=opengl for OpenGL, which there runs on the basic loop). With
// ORVELLA_BENCH_GAPS=1 every late frame of a slide is printed with its time in the slide.
// BM_OnboardingFirstVisits needs a process whose QML engine has made no window yet: run it alone
// (--benchmark_filter=FirstVisits).
#include "LanguageListModel.h"
#include "OnboardingState.h"
#include "WelcomeHero.h"
#include "OnboardingWindowController.h"
#include "WindowServices.h"
#include "SceneGraphChoice.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

OnboardingWindowController::Params quietParams()
{
    OnboardingWindowController::Params params;
    params.services = WindowServices::onboarding();
    params.services.steps = {};
    params.services.runInBackground = [](std::function<void()>) {};
    params.services.keychainLoad = [](const QString &) { return std::optional<QString>(); };
    params.quit = [] {};
    return params;
}

void spin(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// Between two 5 ms ticks of the main thread, on the benchmark's clock (ns).
struct TickSpan
{
    qint64 from = 0, to = 0;
};

// Runs the event loop for `ms` as the program does, the main thread asleep while nothing comes.
// Returns the longest the main thread was kept from a 5 ms tick (its longest piece of work).
// With `spans`, every span between two ticks is kept, on `clock`.
double rest(int ms, std::vector<TickSpan> *spans = nullptr, const QElapsedTimer *clock = nullptr)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QElapsedTimer since;
    double worstMs = 0;
    qint64 last = clock ? clock->nsecsElapsed() : 0;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        worstMs = std::max(worstMs, double(since.nsecsElapsed()) / 1e6 - 5);
        since.restart();
        if (spans && clock) {
            const qint64 now = clock->nsecsElapsed();
            spans->push_back({last, now});
            last = now;
        }
    });
    since.start();
    tick.start(5);
    loop.exec();
    return worstMs;
}

// Calls `frame(gapMs, previousNs, frameNs, first)` for every frame swapped within 0.5 s of
// `startNs` (the slide: the spring settles, the old step fades), the first one's gap counted
// from the start, the others' from the frame before.
template<typename Frame>
void forEachSlideFrame(const std::vector<qint64> &frames, qint64 startNs, Frame frame)
{
    qint64 previous = startNs;
    for (qint64 at : frames) {
        if (at < startNs)
            continue;
        if (at - startNs > 500'000'000)
            break;
        frame(double(at - previous) / 1e6, previous, at, previous == startNs);
        previous = at;
    }
}

// User and system time of this process so far.
double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Set once a benchmark has made an onboarding window: the QML types it loaded stay loaded.
bool engineWarm = false;

void BM_OnboardingShowToFirstFrame(benchmark::State &state)
{
    engineWarm = true;
    std::vector<double> times, calls;
    for (auto _ : state) {
        OnboardingWindowController controller(quietParams());
        QElapsedTimer clock;
        qint64 firstNs = -1;
        clock.start();
        controller.show(8, false, true, {}, [] {});
        calls.push_back(double(clock.nsecsElapsed()) / 1e6);
        QObject::connect(controller.window(), &QQuickWindow::frameSwapped, controller.window(), [&] {
            if (firstNs < 0)
                firstNs = clock.nsecsElapsed();
        }, Qt::DirectConnection);
        const QDeadlineTimer deadline(10'000);
        while (firstNs < 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        state.SetIterationTime(double(firstNs) / 1e9);
        times.push_back(double(firstNs) / 1e6);
        controller.model()->state()->finish();
        spin(100);
    }
    // The first run loads the QML modules and the graphics driver; the later ones show what a
    // window of a warm program costs (show() itself, then the wait for the first frame).
    const auto median = [](std::vector<double> v) {
        if (v.empty())
            return -1.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["first_run_ms"] = times.empty() ? -1 : times.front();
    state.counters["first_run_show_call_ms"] = calls.empty() ? -1 : calls.front();
    state.counters["later_median_ms"] = median(std::vector<double>(times.begin() + std::min<size_t>(1, times.size()), times.end()));
    state.counters["later_show_call_median_ms"] = median(std::vector<double>(calls.begin() + std::min<size_t>(1, calls.size()), calls.end()));
}
BENCHMARK(BM_OnboardingShowToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A first run as a user walks it, in a process that has shown no onboarding step yet: every
// step from the login to the last, resting 1.5 s on each (the time to read it). For each move:
// the time from the move to the new step's first frame (the screen is still between the two:
// goal under 1.5 frame intervals) and the late frames of the slide's first 0.5 s after it, each
// with the longest the main thread was kept from its 5 ms tick within it (`worst_busy_in_gap_ms`:
// small when the main thread sat idle through the gap).
void BM_OnboardingFirstVisits(benchmark::State &state)
{
    if (engineWarm) {
        state.SkipWithError("run alone (--benchmark_filter=FirstVisits): the steps were loaded already");
        return;
    }
    engineWarm = true;
    constexpr int walk[] = {0, 1, 2, 4, 5, 6, 7, 8, 10, 11};
    OnboardingWindowController controller(quietParams());
    std::mutex lock;
    std::vector<qint64> frames;
    QElapsedTimer clock;
    clock.start();
    controller.show(0, false, false, {}, [] {});
    QQuickWindow *window = controller.window();
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        const std::lock_guard<std::mutex> hold(lock);
        frames.push_back(clock.nsecsElapsed());
    }, Qt::DirectConnection);
    const double intervalMs = 1000.0 / std::max(1.0, window->screen()->refreshRate());
    const bool printGaps = qEnvironmentVariableIsSet("ORVELLA_BENCH_GAPS");
    for (auto _ : state) {
        rest(600);
        double restStallMs = rest(900);
        double worstFirstMs = 0, worstGapMs = 0;
        double worstBusyInGapMs = 0;
        int lateFirst = 0, dropped = 0;
        std::vector<TickSpan> spans;
        for (int step : walk) {
            if (step == walk[0])
                continue;
            {
                const std::lock_guard<std::mutex> hold(lock);
                frames.clear();
            }
            const qint64 movedNs = clock.nsecsElapsed();
            controller.model()->state()->setStep(step);
            const qint64 builtNs = clock.nsecsElapsed();
            spans.clear();
            rest(600, &spans, &clock);
            // The step rests (the view loads the next steps ahead meanwhile).
            restStallMs = std::max(restStallMs, rest(900));
            const std::lock_guard<std::mutex> hold(lock);
            double firstMs = -1;
            forEachSlideFrame(frames, movedNs, [&](double gap, qint64 previous, qint64 frame, bool first) {
                if (first) {
                    firstMs = gap;
                    if (gap > 1.5 * intervalMs)
                        ++lateFirst;
                } else if (gap > 1.5 * intervalMs) {
                    ++dropped;
                    worstGapMs = std::max(worstGapMs, gap);
                    double busyMs = 0;
                    for (const TickSpan &span : spans) {
                        if (span.to > previous && span.from < frame)
                            busyMs = std::max(busyMs, double(span.to - span.from) / 1e6 - 5);
                    }
                    worstBusyInGapMs = std::max(worstBusyInGapMs, busyMs);
                    if (printGaps)
                        std::fprintf(stderr, "  gap %.1f ms ending at %.1f ms after the move, main thread held up to %.1f ms in it\n",
                                     gap, double(frame - movedNs) / 1e6, busyMs);
                }
            });
            worstFirstMs = std::max(worstFirstMs, firstMs);
            std::fprintf(stderr, "to step %2d: built in %.1f ms, first frame %.1f ms after the move\n", step,
                         double(builtNs - movedNs) / 1e6, firstMs);
            state.counters["first_frame_ms_" + std::to_string(step)] = firstMs;
        }
        state.counters["late_first_frames"] = lateFirst;
        state.counters["worst_first_frame_ms"] = worstFirstMs;
        state.counters["dropped_frames"] = dropped;
        state.counters["worst_gap_ms"] = worstGapMs;
        state.counters["worst_busy_in_gap_ms"] = worstBusyInGapMs;
        state.counters["frame_interval_ms"] = intervalMs;
        // The longest stretch of main-thread work while a step rested.
        state.counters["worst_rest_stall_ms"] = restStallMs;
    }
    controller.model()->state()->finish();
    spin(100);
}
// Once: the second walk of a process would visit loaded steps.
BENCHMARK(BM_OnboardingFirstVisits)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OnboardingStepTransition(benchmark::State &state)
{
    engineWarm = true;
    OnboardingWindowController controller(quietParams());
    controller.show(8, false, true, {}, [] {});
    QQuickWindow *window = controller.window();
    QQuickItem *view = window->findChild<QQuickItem *>(u"onboardingView"_s);
    spin(1500);
    // Swap times, written on the render thread.
    std::mutex lock;
    std::vector<qint64> frames;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        const std::lock_guard<std::mutex> hold(lock);
        frames.push_back(clock.nsecsElapsed());
    }, Qt::DirectConnection);
    const double intervalMs = 1000.0 / std::max(1.0, window->screen()->refreshRate());
    double worstGapMs = 0, latencyMs = 0, worstFirstMs = 0;
    int dropped = 0, droppedFirst = 0, slides = 0;
    bool forward = true;
    for (auto _ : state) {
        {
            const std::lock_guard<std::mutex> hold(lock);
            frames.clear();
        }
        QObject *before = view->property("currentStepItem").value<QObject *>();
        const qint64 movedNs = clock.nsecsElapsed();
        const int target = forward ? 10 : 8;
        controller.model()->state()->setStep(target);
        forward = !forward;
        // The slide starts when the new step becomes the current one (at once when the step is
        // made in the move, after its build and one frame when it is built ahead).
        qint64 slideNs = -1;
        const QDeadlineTimer deadline(2000);
        while (!deadline.hasExpired()) {
            if (slideNs < 0 && view->property("currentStepItem").value<QObject *>() != before)
                slideNs = clock.nsecsElapsed();
            if (slideNs >= 0 && clock.nsecsElapsed() - slideNs > 700'000'000)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        if (slideNs < 0)
            continue;
        ++slides;
        latencyMs += double(slideNs - movedNs) / 1e6;
        const std::lock_guard<std::mutex> hold(lock);
        forEachSlideFrame(frames, slideNs, [&](double gap, qint64, qint64 frame, bool first) {
            worstGapMs = std::max(worstGapMs, gap);
            if (gap > 1.5 * intervalMs) {
                if (qEnvironmentVariableIsSet("ORVELLA_BENCH_GAPS"))
                    std::fprintf(stderr, "gap %.1f ms ending at %.1f ms (to step %d)\n", gap, double(frame - slideNs) / 1e6, target);
                ++dropped;
                if (first)
                    ++droppedFirst;
            }
            if (first)
                worstFirstMs = std::max(worstFirstMs, gap);
        });
    }
    state.counters["worst_gap_ms"] = worstGapMs;
    state.counters["frame_interval_ms"] = intervalMs;
    state.counters["dropped_frames"] = dropped;
    // Of those, the slide's first frame (the new step drawn for the first time).
    state.counters["dropped_first_frames"] = droppedFirst;
    state.counters["worst_first_frame_ms"] = worstFirstMs;
    state.counters["move_to_slide_ms"] = slides ? latencyMs / slides : -1;
}
BENCHMARK(BM_OnboardingStepTransition)->Unit(benchmark::kMillisecond)->Iterations(6);

// The login step at rest, its illustration running: the share of one core the process spends
// (user and system time over wall time) and the frames it draws a second, over 6 s after the
// step has come in (goal: under 10 % of a core with the program's renderer). The X server's own
// time for putting the frames on screen is not counted.
void BM_LoginStepAtRest(benchmark::State &state)
{
    engineWarm = true;
    OnboardingWindowController controller(quietParams());
    controller.show(0, false, false, {}, [] {});
    QQuickWindow *window = controller.window();
    std::atomic<int> frames{0};
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; }, Qt::DirectConnection);
    rest(1500);
    for (auto _ : state) {
        frames = 0;
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        // The event loop alone, as in the program: no tick of the benchmark's own.
        QEventLoop loop;
        QTimer::singleShot(6000, &loop, &QEventLoop::quit);
        loop.exec();
        const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
        state.counters["core_percent"] = 100 * (processCpuSeconds() - cpuBefore) / wallSeconds;
        state.counters["frames_per_s"] = frames / wallSeconds;
    }
    controller.model()->state()->finish();
    spin(100);
}
BENCHMARK(BM_LoginStepAtRest)->Unit(benchmark::kMillisecond)->Iterations(3);

// One frame of the login illustration, maths and painting, at the login step's size (goal:
// under 4 ms, so the step keeps 60 frames a second).
void BM_HeroFrame(benchmark::State &state)
{
    WelcomeHero hero;
    hero.setSize(QSizeF(480, 300));
    QImage target(480 * 2, 300 * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    double time = 2.0;
    for (auto _ : state) {
        hero.setTime(time);
        QPainter painter(&target);
        hero.paint(&painter);
        time += 1.0 / 60;
    }
}
BENCHMARK(BM_HeroFrame)->Unit(benchmark::kMillisecond);

// One keystroke in the language search: the new filter applied to the list model (goal: under
// 10 ms).
void BM_LanguageFilterKeystroke(benchmark::State &state)
{
    LanguageListModel model(nullptr);
    const QString queries[] = {u"s"_qs, u"sv"_qs, u"s"_qs, QString()};
    int i = 0;
    for (auto _ : state)
        model.setQuery(queries[i++ % 4]);
}
BENCHMARK(BM_LanguageFilterKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The renderer and render loop the program picks on this display (QT_QUICK_BACKEND,
    // QSG_RHI_BACKEND and QSG_RENDER_LOOP set in the environment win, as there).
    SceneGraphChoice::chooseRenderLoop();
    QApplication app(argc, argv);
    SceneGraphChoice::apply();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
