// The cost of stopping a recording (the 0.25 s wait excluded): the checks, resampling,
// normalising and writing of 60 s and 240 s of 48 kHz audio. And the recorder's CPU use while
// it records from the real sound server.

#include "AudioRecorder.h"
#include "FakeAudio.h"
#include "PulseAudioBackend.h"
#include "SoundServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <ctime>

namespace {

constexpr std::size_t kBuffer = 4096;

void BM_StopRecording(benchmark::State &state)
{
    const auto seconds = state.range(0);
    // 240 s is the longest tail a stop can see: one buffer more and a chunk is cut instead.
    const std::size_t buffers = std::min<std::size_t>(std::size_t(seconds) * 48000 / kBuffer, 2812);
    FakeAudio fake;
    AudioRecorder::Environment environment = fake.environment();
    environment.runBufferPreparation = &Tasks::run; // on the task pool, as in the program
    AudioRecorder recorder(environment);
    recorder.prepareEngine();
    std::vector<float> buffer(kBuffer);
    for (std::size_t i = 0; i < kBuffer; ++i)
        buffer[i] = 0.3f * float(std::sin(double(i) * 0.0575));

    for (auto _ : state) {
        state.PauseTiming();
        recorder.startRecording();
        for (std::size_t b = 0; b < buffers; ++b)
            fake.devices->lastEngine().feed(buffer);
        fake.time.advance(std::chrono::seconds(seconds));
        state.ResumeTiming();

        const QStringList files = recorder.stopRecording();

        state.PauseTiming();
        if (files.size() != 1)
            state.SkipWithError("the stop wrote no file");
        for (const QString &file : files)
            QFile::remove(file);
        state.ResumeTiming();
    }
    state.counters["audio_seconds"] = double(buffers * kBuffer) / 48000.0;
}
BENCHMARK(BM_StopRecording)->Arg(60)->Arg(240)->Unit(benchmark::kMillisecond);

void runEventLoop(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_RecordingCpu(benchmark::State &state)
{
    AudioRecorder recorder({.devices = SoundServer::backend()->inputDevices()});
    recorder.prepareEngine();
    if (!recorder.hasEngine()) {
        state.SkipWithError("no sound server or input device");
        return;
    }
    for (auto _ : state) {
        recorder.startRecording();
        // Settle until the stream delivers in real time (the first seconds of a new stream
        // can come in bursts), then measure.
        runEventLoop(std::chrono::seconds(2));
        recorder.drainSamples();
        const std::clock_t cpuStart = std::clock();
        const auto wallStart = std::chrono::steady_clock::now();
        runEventLoop(std::chrono::seconds(5));
        const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        const auto samples = recorder.drainSamples();
        recorder.stopStreaming();
        state.SetIterationTime(wallSeconds);
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpuSeconds / wallSeconds;
        state.counters["captured_seconds_per_second"] =
            samples ? double(samples->size()) / recorder.hwSampleRate() / wallSeconds : 0.0;
    }
}
BENCHMARK(BM_RecordingCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The calling thread's scheduler figures (/proc/thread-self/schedstat): time run on a core and
// time spent runnable but waiting for one, both in nanoseconds. The rest of a stretch of wall
// time the thread was blocked (a lock, a file, a pipe).
struct SchedStat {
    double runMs = 0;
    double queuedMs = 0;
};

SchedStat schedStat()
{
    SchedStat stat;
    if (std::FILE *file = std::fopen("/proc/thread-self/schedstat", "r")) {
        unsigned long long run = 0, queued = 0;
        if (std::fscanf(file, "%llu %llu", &run, &queued) == 2)
            stat = {double(run) / 1e6, double(queued) / 1e6};
        std::fclose(file);
    }
    return stat;
}

// Why a warm start was slow, from what the start saw, what the sound server did to the capture
// since the previous start, and where the main thread's time went.
QString slowStartCause(const AudioRecorder::StartFacts &facts, const AudioInputEngine::Activity &before,
                       std::chrono::steady_clock::time_point startedAt, double startRecordingMs, double totalMs,
                       const SchedStat &used)
{
    QStringList causes;
    const AudioInputEngine::Activity &now = facts.activity;
    if (!facts.engineWasRunning)
        causes << QStringLiteral("the engine had stopped: a new stream was connected (reconnect)");
    if (now.streams > before.streams && facts.engineWasRunning)
        causes << QStringLiteral("the stream was connected again");
    if (now.suspensions > before.suspensions)
        causes << QStringLiteral("the server suspended the source");
    if (now.corkRequests > before.corkRequests)
        causes << QStringLiteral("the server corked the stream");
    if (now.moves > before.moves)
        causes << QStringLiteral("the stream was moved");
    if (now.overflows > before.overflows)
        causes << QStringLiteral("data dropped: the client read late (overflow)");
    if (facts.engineWasRunning && facts.preRollFrames == 0) {
        const double quietMs = now.lastData.time_since_epoch().count() == 0
            ? -1
            : std::chrono::duration<double, std::milli>(startedAt - now.lastData).count();
        causes << QStringLiteral("no pre-roll: the last data came %1 ms before the start (client or server not scheduled)")
                      .arg(quietMs, 0, 'f', 0);
    }
    if (causes.isEmpty())
        causes << QStringLiteral("pre-roll of %1 frames waiting, stream untouched").arg(facts.preRollFrames);
    const double blockedMs = std::max(0.0, totalMs - used.runMs - used.queuedMs);
    causes << QStringLiteral("startRecording() took %1 ms; the main thread ran %2 ms, waited %3 ms for a core "
                             "(not scheduled: the machine's load) and was blocked %4 ms (a lock, a file or a pipe)")
                  .arg(startRecordingMs, 0, 'f', 1)
                  .arg(used.runMs, 0, 'f', 1)
                  .arg(used.queuedMs, 0, 'f', 1)
                  .arg(blockedMs, 0, 'f', 1);
    return causes.join(QStringLiteral("; "));
}

// From startRecording() to the first sample the recorder keeps, over 50 starts, on a warm
// engine (delivering into the pre-roll, as after a dictation until the idle stop: the samples
// are there at once) and on a cold one (the start waits for the stream to deliver). Goal on a
// warm engine: every start under 20 ms, so "worst_ms" counts, not the mean. Every warm start
// over 20 ms is printed with its cause and where the main thread's time went; set
// ORVELLA_BENCH_VERBOSE to print every start so.
void BM_StartToFirstSample(benchmark::State &state)
{
    const bool warm = state.range(0) == 1;
    const bool verbose = qEnvironmentVariableIsSet("ORVELLA_BENCH_VERBOSE");
    std::vector<double> startsMs;
    int slowStarts = 0;
    AudioInputEngine::Activity before;
    AudioRecorder recorder({.devices = SoundServer::backend()->inputDevices()});
    recorder.prepareEngine();
    if (!recorder.hasEngine()) {
        state.SkipWithError("no sound server or input device");
        return;
    }
    if (warm) {
        // One dictation first, untimed, as the program's first one after its warm-up: a new
        // stream on a virtual source (the test session's null-sink monitor) may take a moment
        // before it delivers steadily, which is the cold start's business, not the warm one's.
        recorder.startRecording();
        for (int i = 0; i < 500 && !recorder.drainSamples(); ++i)
            runEventLoop(std::chrono::milliseconds(10));
        for (const QString &file : recorder.stopRecording())
            QFile::remove(file);
        before = recorder.lastStartFacts().activity;
    }
    for (auto _ : state) {
        if (warm) {
            runEventLoop(std::chrono::milliseconds(500)); // the pre-roll fills
        } else {
            recorder.stopStreaming(); // the engine is stopped: the next start is cold
        }
        const SchedStat schedBefore = schedStat();
        const auto start = std::chrono::steady_clock::now();
        recorder.startRecording();
        const double startRecordingMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // The drained samples are freed after the clock is read: the probe's own cost.
        std::optional<std::vector<float>> drained;
        while (!(drained = recorder.drainSamples())) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) {
                state.SkipWithError("no samples within 5 s");
                return;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        drained.reset();
        const SchedStat schedAfter = schedStat();
        state.SetIterationTime(seconds);
        startsMs.push_back(seconds * 1000.0);
        const AudioRecorder::StartFacts facts = recorder.lastStartFacts();
        const bool slow = warm && seconds * 1000.0 >= 20.0;
        if (slow)
            ++slowStarts;
        if (slow || verbose) {
            const SchedStat used{schedAfter.runMs - schedBefore.runMs, schedAfter.queuedMs - schedBefore.queuedMs};
            std::fprintf(stderr, "%s start %zu: %.1f ms: %s\n", slow ? "slow warm" : "warm", startsMs.size(),
                         seconds * 1000.0,
                         qPrintable(slowStartCause(facts, before, start, startRecordingMs, seconds * 1000.0, used)));
        }
        before = facts.activity;
        if (warm) {
            // As after a dictation: the engine goes on running until the idle stop.
            for (const QString &file : recorder.stopRecording())
                QFile::remove(file);
        } else {
            recorder.stopStreaming();
        }
    }
    std::sort(startsMs.begin(), startsMs.end());
    if (!startsMs.empty()) {
        state.counters["median_ms"] = startsMs[startsMs.size() / 2];
        state.counters["worst_ms"] = startsMs.back();
    }
    if (warm)
        state.counters["slow_starts"] = slowStarts;
    if (verbose)
        for (double ms : startsMs)
            std::fprintf(stderr, "%.1f ", ms);
    state.SetLabel(warm ? "warm engine" : "cold engine");
}
BENCHMARK(BM_StartToFirstSample)->Arg(1)->Arg(0)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Keep the benchmark's log lines and chunk files out of the user's own folders.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    QCoreApplication app(argc, argv);
    SoundServer::install(std::make_shared<PulseAudioBackend>()); // as the program does
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
