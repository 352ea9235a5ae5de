// The onboarding steps' main-thread costs. Goals: the permission poll under 1 ms of the main
// thread per read, one voice-profile tick under 0.5 ms, and from the practice key release to
// the transcription request (beyond the recorder's own 0.25 s stop) under 50 ms. Fakes stand
// in for the probes, recorder and transcriber, so the figures are the steps' own cost.
#include "PermissionsStepViewModel.h"
#include "PracticeStepViewModel.h"
#include "SceneGraphChoice.h"
#include "StepRecorder.h"
#include "Tasks.h"
#include "VoiceProfileStepViewModel.h"

#include "DataFolder.h"
#include "WavFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

class InstantRecorder final : public StepRecorder
{
public:
    MicrophoneError start() override { return MicrophoneError::None; }
    QStringList stop() override
    {
        // One second of audio, as the real recorder leaves it.
        const std::vector<float> samples(16000, 0.1f);
        const QString path = DataFolder::privateTempDir() + QStringLiteral("/bench-")
            + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".wav");
        WavFile::writeMonoFloat(samples, path, 16000);
        return {path};
    }
    float currentRMS() const override { return rms; }
    float rms = 0.0f;
};

void settle()
{
    Tasks::waitForAll();
    QCoreApplication::processEvents();
}

// The main thread's share of one poll: starting the read, and applying its result (which
// flips both cards every time, the dearest case).
void permissionPoll(benchmark::State &state)
{
    std::atomic<bool> granted{false};
    PermissionsStepViewModel model(
        {.microphonePresence = [&] { return granted ? MicrophonePresence::Present : MicrophonePresence::Absent; },
         .accessibilityEnabled = [&] { return granted.load(); }});
    for (auto _ : state) {
        model.refresh();
        state.PauseTiming();
        Tasks::waitForAll();
        granted = !granted;
        state.ResumeTiming();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(permissionPoll)->Unit(benchmark::kMicrosecond);

void voiceTick(benchmark::State &state)
{
    auto recorder = std::make_shared<InstantRecorder>();
    std::unique_ptr<VoiceProfileStepViewModel> model;
    auto press = [&] {
        model = std::make_unique<VoiceProfileStepViewModel>(VoiceProfileStepViewModel::Environment{
            .hotkey = QStringLiteral("ctrl_l"), .makeRecorder = [recorder] { return recorder; },
            .setTicking = [](bool) {}});
        model->appear();
        model->keyEvent(Qt::Key_Control, 37, true, false);
    };
    press();
    int i = 0;
    for (auto _ : state) {
        // Speech on and off, so the ring, the passage and the texts change as while reading;
        // a new press before the ring fills and the press stops itself.
        recorder->rms = (++i / 15) % 2 ? 0.5f : 0.0f;
        model->tick();
        if (i % 500 == 0) {
            state.PauseTiming();
            model.reset();
            settle();
            press();
            state.ResumeTiming();
        }
    }
    model.reset();
    settle();
}
BENCHMARK(voiceTick)->Unit(benchmark::kMicrosecond);

void releaseToRequest(benchmark::State &state)
{
    OnboardingState progress{OnboardingState::Params{}};
    std::atomic<qint64> sentAt{0};
    QElapsedTimer clock;
    clock.start();
    PracticeStepViewModel model(&progress, {.hotkey = QStringLiteral("ctrl_l"),
                                            .practiceSentence = QStringLiteral("The quick brown fox"),
                                            .makeRecorder = [] { return std::make_shared<InstantRecorder>(); },
                                            .transcribe = [&](const QString &) -> std::optional<QString> {
                                                sentAt = clock.nsecsElapsed();
                                                return QString(); // blank: back to idle for the next round
                                            }});
    model.appear();
    for (auto _ : state) {
        model.keyEvent(Qt::Key_Control, 37, true, false);
        sentAt = 0;
        const qint64 released = clock.nsecsElapsed();
        model.keyEvent(Qt::Key_Control, 37, false, false);
        while (sentAt == 0)
            std::this_thread::yield();
        state.SetIterationTime(double(sentAt - released) / 1e9);
        settle();
    }
    model.teardown();
    settle();
}
BENCHMARK(releaseToRequest)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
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
