// The onboarding window: from show() to its first frame on screen (goal: under 150 ms after
// the first run, which also loads the QML modules), and a step transition (goal: no dropped
// frame, that is no gap between two frames longer than 1.5 of the display's frame interval
// while the steps slide). Run it inside tests/support/test-session (the session's X server).
#include "LanguageListModel.h"
#include "OnboardingState.h"
#include "WelcomeHero.h"
#include "OnboardingWindowController.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

OnboardingWindowController::Params quietParams()
{
    OnboardingWindowController::Params params;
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

void BM_OnboardingShowToFirstFrame(benchmark::State &state)
{
    for (auto _ : state) {
        OnboardingWindowController controller(quietParams());
        QElapsedTimer clock;
        qint64 firstNs = -1;
        clock.start();
        controller.show(8, false, true, {}, [] {});
        QObject::connect(controller.window(), &QQuickWindow::frameSwapped, controller.window(), [&] {
            if (firstNs < 0)
                firstNs = clock.nsecsElapsed();
        }, Qt::DirectConnection);
        const QDeadlineTimer deadline(10'000);
        while (firstNs < 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        state.SetIterationTime(double(firstNs) / 1e9);
        controller.model()->state()->finish();
        spin(100);
    }
}
BENCHMARK(BM_OnboardingShowToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OnboardingStepTransition(benchmark::State &state)
{
    OnboardingWindowController controller(quietParams());
    controller.show(8, false, true, {}, [] {});
    QQuickWindow *window = controller.window();
    spin(1500);
    std::vector<qint64> frames;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { frames.push_back(clock.nsecsElapsed()); },
                     Qt::DirectConnection);
    const double intervalMs = 1000.0 / std::max(1.0, window->screen()->refreshRate());
    double worstGapMs = 0;
    int dropped = 0;
    bool forward = true;
    for (auto _ : state) {
        frames.clear();
        controller.model()->state()->setStep(forward ? 10 : 8);
        forward = !forward;
        spin(600);
        // The transition runs in the first 0.5 s (the spring settles, the old step fades).
        for (size_t i = 1; i < frames.size() && frames[i] < 500'000'000; ++i) {
            const double gap = double(frames[i] - frames[i - 1]) / 1e6;
            worstGapMs = std::max(worstGapMs, gap);
            if (gap > 1.5 * intervalMs)
                ++dropped;
        }
    }
    state.counters["worst_gap_ms"] = worstGapMs;
    state.counters["frame_interval_ms"] = intervalMs;
    state.counters["dropped_frames"] = dropped;
}
BENCHMARK(BM_OnboardingStepTransition)->Unit(benchmark::kMillisecond)->Iterations(6);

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
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
