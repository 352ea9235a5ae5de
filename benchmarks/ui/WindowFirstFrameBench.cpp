// From asking for a window to its first frame on screen, for the floating windows that must
// appear at once: the pill, the answer card, the call prompt and the welcome-back card. Each
// is made on the program's one QML engine, the way the program makes it. Goal: under 100 ms
// each (after the first, which also loads the QML modules). Also the answer card with long
// answers, to its end and back: no main-thread step over 50 ms. Run it inside
// tests/support/test-session (it draws on the session's X server; offscreen elsewhere).
#include "Config.h"
#include "CallPromptWindow.h"
#include "EngineServices.h"
#include "MainThreadSteps.h"
#include "OverlayWindow.h"
#include "SceneGraphChoice.h"
#include "Tasks.h"
#include "UiEngine.h"
#include "WelcomeBack.h"

#include <QApplication>
#include <QQuickItem>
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

    // Runs the event loop until the frame came (true) or `boundMs` passed.
    bool wait(int boundMs = 10'000)
    {
        const QDeadlineTimer deadline(boundMs);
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

// The answers of the card's benchmark: 0 a link and 60,000 ")" (60 KB), 1 "See
// https://e.com/a " 20,000 times (400 KB), 2 "word " 200,000 times (1 MB), 3 "word " for
// 8 MiB, the most a reply may hold.
QString longAnswer(int kind)
{
    switch (kind) {
    case 0: return u"See https://e.com/a"_s + QString(60'000, u')');
    case 1: return u"See https://e.com/a "_s.repeated(20'000);
    case 2: return u"word "_s.repeated(200'000);
    default: return u"word "_s.repeated(8 * 1024 * 1024 / 5);
    }
}

// The answer's scrolling area in the card.
QQuickItem *answerArea(QQuickWindow *card)
{
    const QList<QQuickItem *> items = card ? card->contentItem()->findChildren<QQuickItem *>() : QList<QQuickItem *>();
    const auto found = std::find_if(items.begin(), items.end(), [](QQuickItem *item) { return item->inherits("QQuickFlickable"); });
    return found == items.end() ? nullptr : *found;
}

// A long answer shown in the card as a command's answer comes (OverlayWindow::showResult) until
// it is drawn with its links, then scrolled to its end and back a frame at a time: the longest
// main-thread step on the way (wall time and that step's processor time; `most_step_cpu_ms` the
// most processor time one step took), the time until the card is drawn, and the resident
// memory's growth over the run (`rss_growth_mb`).
void BM_LongAnswerCard(benchmark::State &state)
{
    const QString text = longAnswer(int(state.range(0)));
    OverlayWindow overlay;
    // The process's first card loads the card's QML types: shown once, untimed.
    overlay.showResult(u"Canberra."_s);
    settle();
    overlay.hide();
    settle();
    const double rssBefore = residentMb();
    qint64 longestNs = 0;
    double longestCpuMs = 0;
    double mostCpuMs = 0;
    for (auto _ : state) {
        timedApp().reset();
        StepTimingApplication::longestNs = 0;
        StepTimingApplication::recording = true;
        FirstFrame probe;
        overlay.showResult(text);
        // The code before this card's blocks laid a long answer out whole, for minutes.
        const bool drawn = probe.wait(600'000);
        state.SetIterationTime(double(probe.firstNs) / 1e9);
        Tasks::waitForAll(); // the links found
        settle();
        if (QQuickItem *area = answerArea(overlay.window())) {
            for (const bool toEnd : {true, false}) {
                const QQuickItem *content = area->property("contentItem").value<QQuickItem *>();
                const qreal end = content ? content->height() - area->height() : 0;
                area->setProperty("contentY", toEnd ? std::max<qreal>(0, end) : 0);
                settle();
            }
        }
        StepTimingApplication::recording = false;
        mostCpuMs = std::max(mostCpuMs, timedApp().longestCpuMs);
        if (StepTimingApplication::longestNs > longestNs) {
            longestNs = StepTimingApplication::longestNs;
            longestCpuMs = StepTimingApplication::longestCpuMs;
        }
        overlay.hide();
        settle();
        if (!drawn) {
            state.SkipWithError("no frame within 10 min");
            break;
        }
    }
    state.counters["longest_main_step_ms"] = double(longestNs) / 1e6;
    state.counters["longest_step_cpu_ms"] = longestCpuMs;
    state.counters["most_step_cpu_ms"] = mostCpuMs; // the step that worked longest
    state.counters["rss_growth_mb"] = residentMb() - rssBefore;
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
BENCHMARK(BM_LongAnswerCard)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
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
    StepTimingApplication app(argc, argv);
    SceneGraphChoice::apply();
    // The launch's warm-up, on a task beside the first window, as the program starts it.
    QThreadPool::globalInstance()->start(&UiEngine::warmUp);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
