// From asking for a window to its first frame on screen, for the floating windows that must
// appear at once: the pill, the answer card, the call prompt and the welcome-back card. Each
// is made on the program's one QML engine, the way the program makes it. Goal: under 100 ms
// each (after the first, which also loads the QML modules). Run it inside
// tests/support/test-session (it draws on the session's X server; offscreen elsewhere).
#include "Config.h"
#include "CallPromptWindow.h"
#include "EngineServices.h"
#include "OverlayWindow.h"
#include "SceneGraphChoice.h"
#include "UiEngine.h"
#include "WelcomeBack.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Notes the first frame any Qt Quick window swaps after it starts. A window is hooked when it
// is shown (an application-wide event filter), before it can draw.
class FirstFrame final : public QObject
{
public:
    FirstFrame()
    {
        qApp->installEventFilter(this);
        clock.start();
    }
    ~FirstFrame() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *window = qobject_cast<QQuickWindow *>(watched)) {
                connect(window, &QQuickWindow::frameSwapped, this, [this] {
                    qint64 none = -1;
                    firstNs.compare_exchange_strong(none, clock.nsecsElapsed());
                }, Qt::DirectConnection);
            }
        }
        return false;
    }

    // Runs the event loop until the frame came (true) or 10 s passed.
    bool wait()
    {
        const QDeadlineTimer deadline(10'000);
        while (firstNs < 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return firstNs >= 0;
    }

    QElapsedTimer clock;
    std::atomic<qint64> firstNs{-1};
};

void settle()
{
    const QDeadlineTimer deadline(300);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// `open` shows the window and gives back what closes it.
void firstFrame(benchmark::State &state, const std::function<std::function<void()>()> &open)
{
    for (auto _ : state) {
        std::function<void()> close;
        bool drawn = false;
        {
            FirstFrame probe;
            close = open();
            drawn = probe.wait();
            if (drawn) {
                state.SetIterationTime(double(probe.firstNs) / 1e9);
                // The process's first show (run alone: --benchmark_filter) loads what later shows reuse.
                if (!state.counters.contains("first_ms"))
                    state.counters["first_ms"] = double(probe.firstNs) / 1e6;
            }
        }
        close();
        settle();
        if (!drawn) {
            state.SkipWithError("no frame within 10 s");
            break;
        }
    }
}

void BM_Pill(benchmark::State &state)
{
    OverlayWindow overlay;
    firstFrame(state, [&] {
        overlay.showRecording(false, u"Firefox"_s);
        return [&] { overlay.hide(); };
    });
}

void BM_AnswerCard(benchmark::State &state)
{
    OverlayWindow overlay;
    firstFrame(state, [&] {
        overlay.showResult(u"The capital of Australia is Canberra. More: https://en.wikipedia.org/wiki/Canberra"_s);
        return [&] { overlay.hide(); };
    });
}

void BM_CallPrompt(benchmark::State &state)
{
    CallPromptWindow prompt;
    prompt.timings.fadeOutMs = 1;
    firstFrame(state, [&] {
        prompt.showCallStarted(CallApp::zoom, [] {});
        return [&] { prompt.hide(); };
    });
}

void BM_WelcomeBack(benchmark::State &state)
{
    firstFrame(state, [] {
        auto window = std::make_shared<QPointer<QWindow>>();
        WelcomeBack::show(EngineServices::welcomeBack(), {.shown = [window](QWindow *shown) { *window = shown; }}, Config::shared().hotkey());
        return [window] { delete window->data(); };
    });
}

} // namespace

BENCHMARK(BM_Pill)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AnswerCard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CallPrompt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_WelcomeBack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // No fades: a window's first frame is what counts, and closing must be quick.
    qputenv("ORVELLA_REDUCE_MOTION", "1");
    // The welcome-back card reads the settings and statistics: an empty home, not the user's.
    const QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    // The renderer and render loop the program picks on this display (QT_QUICK_BACKEND,
    // QSG_RHI_BACKEND and QSG_RENDER_LOOP set in the environment win, as there).
    SceneGraphChoice::chooseRenderLoop();
    QApplication app(argc, argv);
    SceneGraphChoice::apply();
    // The launch's warm-up, on a task beside the first window, as the program starts it.
    QThreadPool::globalInstance()->start(&UiEngine::warmUp);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
