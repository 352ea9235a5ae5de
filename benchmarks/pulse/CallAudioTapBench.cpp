// What recording a call application's audio costs this process: a running tap on two playing
// streams of one program, drained every 2 s with its level read 30 times a second, as meeting
// mode does (goal: under 1 % of one core); and the mixing of two streams' buffers alone.
//
// Run it inside a sound session, e.g.: tests/support/test-session build/benchmarks/pulse/CallAudioTapBench

#include "AudioProcessList.h"
#include "CallAudioMixer.h"
#include "ProcessTapSource.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A program that says it is Zoom playing a tone, with the low latency a call application asks for.
std::unique_ptr<QProcess> playAsZoom(const QString &folder, double hz)
{
    const QString file = folder + u"/tone-%1.wav"_s.arg(hz);
    QProcess::execute(u"sox"_s, {u"-n"_s, u"-r"_s, u"48000"_s, u"-c"_s, u"2"_s, file, u"synth"_s, u"60"_s,
                                 u"sine"_s, QString::number(hz), u"vol"_s, u"0.3"_s});
    auto player = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"PULSE_PROP"_s, u"application.process.binary=zoom"_s);
    player->setProcessEnvironment(environment);
    player->start(u"paplay"_s, {u"--latency-msec=100"_s, file});
    player->waitForStarted(5000);
    return player;
}

void BM_TapOnTwoStreamsCpu(benchmark::State &state)
{
    QTemporaryDir folder;
    auto first = playAsZoom(folder.path(), 440);
    auto second = playAsZoom(folder.path(), 660);
    std::vector<std::uint32_t> ids;
    for (int tries = 0; tries < 50 && ids.size() < 2; ++tries) {
        QThread::msleep(100);
        ids = AudioProcessList::processes(CallApp::zoom, {});
    }
    if (ids.size() < 2) {
        state.SkipWithError("the two players did not appear (no sound server?)");
        return;
    }
    for (auto _ : state) {
        ProcessTapSource tap(ids);
        if (tap.start()) {
            state.SkipWithError("the tap did not start");
            return;
        }
        // Settle until both streams deliver in real time (a null sink renders ahead at first).
        QThread::sleep(3);
        tap.drainSamples();
        const std::clock_t cpuStart = std::clock();
        const auto wallStart = std::chrono::steady_clock::now();
        std::size_t captured = 0;
        for (int tick = 1; tick <= 300; ++tick) { // 10 s of 30 Hz clock ticks
            QThread::usleep(33'333);
            benchmark::DoNotOptimize(tap.currentRMS());
            if (tick % 60 == 0) {
                if (auto samples = tap.drainSamples())
                    captured += samples->size();
            }
        }
        const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        tap.stop();
        state.SetIterationTime(wallSeconds);
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpuSeconds / wallSeconds;
        state.counters["captured_seconds_per_second"] = double(captured) / tap.sampleRate() / wallSeconds;
    }
    first->kill();
    second->kill();
    first->waitForFinished();
    second->waitForFinished();
}
BENCHMARK(BM_TapOnTwoStreamsCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The same 10 s of clock ticks with no tap: the floor to subtract from the figure above.
void BM_ClockTicksOnlyCpu(benchmark::State &state)
{
    for (auto _ : state) {
        const std::clock_t cpuStart = std::clock();
        const auto wallStart = std::chrono::steady_clock::now();
        for (int tick = 1; tick <= 300; ++tick)
            QThread::usleep(33'333);
        const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        state.SetIterationTime(wallSeconds);
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpuSeconds / wallSeconds;
    }
}
BENCHMARK(BM_ClockTicksOnlyCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Two stereo streams delivering 10 ms buffers for 2 s, then one drain.
void BM_MixTwoStreams(benchmark::State &state)
{
    std::vector<float> buffer(2 * 480);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = 0.3f * float(std::sin(double(i) * 0.05));
    CallAudioMixer mixer;
    auto now = CallAudioMixer::Clock::now();
    for (auto _ : state) {
        for (int b = 0; b < 200; ++b) {
            now += std::chrono::milliseconds(10);
            mixer.push(1, buffer.data(), 480, 2, now);
            mixer.push(2, buffer.data(), 480, 2, now);
        }
        benchmark::DoNotOptimize(mixer.drain(now));
    }
    state.counters["audio_seconds"] = 2.0;
}
BENCHMARK(BM_MixTwoStreams)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir stateFolder;
    qputenv("XDG_STATE_HOME", stateFolder.path().toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
