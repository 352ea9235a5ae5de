// From the hotkey's press to the start sound. Needs the test session:
//   tests/support/test-session build/benchmarks/dictation/PressToStartSoundBench
//
// BM_PressToStartSoundBesideASlowApplication: beside a focused application that answers its
// accessibility slowly: a window of the tests (orvella-test-window) whose event loop is busy
// 100 ms at a time, as a loaded browser's or office program's is, holding 2,000 characters.
// The real controller reads the real context (X11, AT-SPI, the clipboard) through the shell's
// adapter; the recorder is a fake whose first buffer comes at once, so the sound is due at the
// hold's confirmation (DictationController::holdConfirmationMs). Each press is cancelled by a
// chord once the context has come back. Goal: "late_ms" (press to start sound, less the hold
// delay) under 50 ms, worst of 20; "context_ms" is how long the context took to come back
// meanwhile.
//
// BM_ShortcutsAndHoldsAtAPersonsPace: the real hotkey listener (Left Control) on the session's
// X server and the real controller, keys from the tests' key tool as a person presses them:
// Ctrl+C, V, A, S and Z with Control down 300 and 450 ms before the letter, then Control held
// 1.2 s alone. Goals: "shortcut_sounds" and "shortcut_pills" 0 (nothing heard or seen of a
// shortcut); "hold_late_ms" (the listener's press to the start sound, less the hold delay)
// under 50 ms. Run it beside load too (stress-ng --cpu 16): the letter must count however
// late the program reads it.
#include "ContextDictationAdapter.h"
#include "ContextReader.h"
#include "DictationController.h"
#include "DictationStores.h"
#include "FakeDictationPorts.h"
#include "HotkeyListener.h"
#include "PersonKeys.h"
#include "TestWindow.h"
#include "XInputKeyListener.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Notes when the start sound was asked for.
class TimedSounds final : public DictationSounds
{
public:
    void playStart() override { startedAtNs = timer.nsecsElapsed(); }
    void playEnd() override {}
    void beep() override {}
    QElapsedTimer timer;
    qint64 startedAtNs = -1;
};

QString fieldText()
{
    QString text;
    while (text.size() < 2000)
        text += QStringLiteral("The quarterly numbers go to the finance team before Friday. ");
    return text.left(2000);
}

bool waitUntil(const std::function<bool()> &done, int boundMs = 30'000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < boundMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    return done();
}

// The controller's surroundings: stores in a folder of their own, the recorder and sounds the
// benchmark drives and times, and fakes for the other ports but the context source.
struct Surroundings {
    QTemporaryDir folder;
    DictationStores stores{folder.path(), {QStringLiteral("the")}};
    EventLog events;
    std::shared_ptr<FakeRecorder> recorder = std::make_shared<FakeRecorder>(events);
    std::shared_ptr<TimedSounds> sounds = std::make_shared<TimedSounds>();

    DictationController::Ports ports(std::shared_ptr<DictationContextSource> context)
    {
        return {recorder,
                std::make_shared<FakeTranscriber>(events),
                std::make_shared<FakeRewriter>(events),
                std::move(context),
                std::make_shared<FakeInsertion>(events),
                std::make_shared<FakeOverlay>(events),
                sounds,
                std::make_shared<FakeMenu>(events)};
    }
};

void BM_PressToStartSoundBesideASlowApplication(benchmark::State &state)
{
    if (qEnvironmentVariable("ORVELLA_TEST_SESSION") != QLatin1String("1")) {
        state.SkipWithError("needs tests/support/test-session");
        return;
    }
    TestWindow window;
    if (!window.start() || !window.setText(TestWindow::Text, fieldText()) || !window.focus(TestWindow::Text)) {
        state.SkipWithError(qPrintable(window.error()));
        return;
    }
    // Until the window's accessibility is up, then it turns slow.
    if (!waitUntil([] { return !ContextReader::read().existingText.isEmpty(); }) || !window.busy(int(state.range(0)))) {
        state.SkipWithError("the window's text could not be read");
        return;
    }

    Surroundings around;
    DictationController controller(around.ports(std::make_shared<ContextDictationAdapter>()),
                                   around.stores.environment());

    std::vector<double> late;
    std::vector<double> context;
    for (auto _ : state) {
        around.sounds->startedAtNs = -1;
        around.sounds->timer.start();
        controller.hotkeyPressed();
        around.recorder->onReady(); // a warm stream's first buffer
        if (!waitUntil([&] { return around.sounds->startedAtNs >= 0; })) {
            state.SkipWithError("no start sound");
            break;
        }
        const double lateMs = double(around.sounds->startedAtNs) / 1e6 - DictationController::holdConfirmationMs;
        state.SetIterationTime(double(around.sounds->startedAtNs) / 1e9);
        state.PauseTiming();
        late.push_back(lateMs);
        waitUntil([&] { return !controller.isReadingContext(); });
        context.push_back(double(around.sounds->timer.nsecsElapsed()) / 1e6);
        controller.chordDetected();
        state.ResumeTiming();
    }
    std::sort(late.begin(), late.end());
    std::sort(context.begin(), context.end());
    if (!late.empty()) {
        state.counters["late_median_ms"] = late[late.size() / 2];
        state.counters["late_worst_ms"] = late.back();
        state.counters["context_median_ms"] = context[context.size() / 2];
    }
}

void BM_ShortcutsAndHoldsAtAPersonsPace(benchmark::State &state)
{
    if (qEnvironmentVariable("ORVELLA_TEST_SESSION") != QLatin1String("1")) {
        state.SkipWithError("needs tests/support/test-session");
        return;
    }
    Surroundings around;
    DictationController::Environment env = around.stores.environment();
    env.readKeysSoFar = [] { XInputKeyListener::readRunningSoFar(); };
    DictationController controller(around.ports(std::make_shared<FakeContextSource>(around.events)),
                                   std::move(env));
    HotkeyListener listener(QStringLiteral("ctrl_l"));
    listener.onPress = [&] {
        around.sounds->startedAtNs = -1;
        around.sounds->timer.start();
        controller.hotkeyPressed();
        if (around.recorder->onReady)
            around.recorder->onReady(); // a warm stream's first buffer
    };
    listener.onRelease = [&] { controller.hotkeyReleased(); };
    listener.onChordDetected = [&] { controller.chordDetected(); };
    listener.start();
    if (!listener.isRunning()) {
        state.SkipWithError("no XInput2");
        return;
    }

    int shortcutSounds = 0, shortcutPills = 0, shortcuts = 0;
    std::vector<double> late;
    for (auto _ : state) {
        for (const auto lead : {std::chrono::milliseconds(300), std::chrono::milliseconds(450)}) {
            for (const char *letter : {"c", "v", "a", "s", "z"}) {
                around.events.clear();
                around.sounds->startedAtNs = -1;
                PersonKeys::chord(QStringLiteral("Control_L"), QString::fromLatin1(letter), lead);
                // What a shown hold would have done comes within the delay; wait it out.
                PersonKeys::rest(std::chrono::milliseconds(DictationController::holdConfirmationMs + 200));
                ++shortcuts;
                shortcutSounds += around.sounds->startedAtNs >= 0 ? 1 : 0;
                // (A hold's pill going away after its stop is no show.)
                const bool shown = !around.events.matching(QStringLiteral("pill.recording")).isEmpty()
                                   || !around.events.matching(QStringLiteral("pill.warmingUp")).isEmpty();
                shortcutPills += shown ? 1 : 0;
                waitUntil([&] { return !controller.isProcessing(); });
            }
        }
        PersonKeys::hold(QStringLiteral("Control_L"), std::chrono::milliseconds(1200));
        if (around.sounds->startedAtNs < 0) {
            state.SkipWithError("no start sound for a hold");
            break;
        }
        late.push_back(double(around.sounds->startedAtNs) / 1e6 - DictationController::holdConfirmationMs);
        state.SetIterationTime(double(around.sounds->startedAtNs) / 1e9);
        waitUntil([&] { return !controller.isProcessing(); });
    }
    listener.stop();
    std::sort(late.begin(), late.end());
    state.counters["shortcuts"] = shortcuts;
    state.counters["shortcut_sounds"] = shortcutSounds;
    state.counters["shortcut_pills"] = shortcutPills;
    if (!late.empty()) {
        state.counters["hold_late_median_ms"] = late[late.size() / 2];
        state.counters["hold_late_worst_ms"] = late.back();
    }
}

} // namespace

BENCHMARK(BM_ShortcutsAndHoldsAtAPersonsPace)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PressToStartSoundBesideASlowApplication)
    ->Arg(100)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
