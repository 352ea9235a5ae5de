// Interface sounds: synthesis of the longest built-in list (goal: under 2 ms), and the time
// from asking for a sound until its samples are queued on the sound server and the stream
// starts (goal: under 30 ms), with a new connection and with an open one. The playback
// benchmarks need a sound server (run them in tests/support/test-session).
//  - BM_StartSoundAtTheSink: from Sounds::play() of the "gentle" start sound, as a press plays
//    it, until its first samples come out of the default sink's monitor (parec, 5 ms latency);
//    the first 30 ms of every sound are its silent lead. Goal: the sound audible at the hold,
//    under 100 ms at the worst of 40 beside a busy machine (`stress-ng --cpu 8`). Only the
//    program's public call is used, so that the same file measures an older build too.
#include "PulsePlayback.h"
#include "Sounds.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

namespace {

const std::vector<ToneNote> &longestList()
{
    for (const SoundScheme &scheme : SoundScheme::all()) {
        if (scheme.id == QLatin1String("harp"))
            return scheme.end;
    }
    std::abort();
}

void BM_RenderLongestScheme(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<float> samples = Sounds::synthesize(longestList(), 0.015, 0.09f);
        benchmark::DoNotOptimize(samples.data());
    }
}
BENCHMARK(BM_RenderLongestScheme)->Unit(benchmark::kMillisecond);

// The very first sound of a process: connecting to the server is part of it.
void BM_FirstSoundNewConnection(benchmark::State &state)
{
    for (auto _ : state) {
        auto playback = std::make_unique<PulsePlayback>();
        const std::vector<float> samples = Sounds::synthesize(longestList(), 0.015, 0.0f);
        QString error;
        if (!playback->play(samples, Sounds::sampleRate, &error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        state.PauseTiming();
        playback.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstSoundNewConnection)->Unit(benchmark::kMillisecond)->Iterations(20);

// Every later sound: synthesis and the stream kept open, the sound before cut off.
void BM_SoundOpenConnection(benchmark::State &state)
{
    PulsePlayback playback;
    for (auto _ : state) {
        const std::vector<float> samples = Sounds::synthesize(longestList(), 0.015, 0.0f);
        QString error;
        if (!playback.play(samples, Sounds::sampleRate, &error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    }
}
BENCHMARK(BM_SoundOpenConnection)->Unit(benchmark::kMillisecond)->Iterations(50);

// What the default sink plays, read as it comes: the moment the first loud sample arrived.
class SinkMonitor
{
public:
    using Clock = std::chrono::steady_clock;

    SinkMonitor()
    {
        pipe_ = ::popen("exec parec --device=@DEFAULT_MONITOR@ --format=float32le --rate=44100 --channels=1 --raw "
                        "--latency-msec=5",
                        "r");
        if (pipe_)
            reader_ = std::thread([this] { read(); });
    }
    ~SinkMonitor()
    {
        stopping_ = true;
        if (pipe_)
            ::pclose(pipe_); // parec ends; the reader sees the end of its output
        if (reader_.joinable())
            reader_.join();
    }
    bool started() const { return pipe_ != nullptr; }
    // Forgets what was heard; the next loud sample is after this call.
    void arm() { heardAt_.store(Clock::time_point{}.time_since_epoch().count()); armed_ = true; }
    // When the first loud sample after arm() came, or nothing within `bound`.
    std::optional<Clock::time_point> waitForSound(std::chrono::milliseconds bound)
    {
        const auto end = Clock::now() + bound;
        while (Clock::now() < end) {
            if (!armed_)
                return Clock::time_point(Clock::duration(heardAt_.load()));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return std::nullopt;
    }

private:
    void read()
    {
        float block[64];
        while (!stopping_) {
            const size_t n = std::fread(block, sizeof(float), 64, pipe_);
            if (n == 0)
                return;
            const auto now = Clock::now();
            if (armed_ && std::any_of(block, block + n, [](float s) { return std::fabs(s) > 0.002f; })) {
                heardAt_.store(now.time_since_epoch().count());
                armed_ = false;
            }
        }
    }

    FILE *pipe_ = nullptr;
    std::thread reader_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> armed_{false};
    std::atomic<Clock::rep> heardAt_{0};
};

const SoundScheme &gentle()
{
    for (const SoundScheme &scheme : SoundScheme::all()) {
        if (scheme.id == QLatin1String("gentle"))
            return scheme;
    }
    std::abort();
}

void BM_StartSoundAtTheSink(benchmark::State &state)
{
    SinkMonitor sink;
    if (!sink.started()) {
        state.SkipWithError("parec could not be started");
        return;
    }
    const SoundScheme &scheme = gentle();
    // The first sound of the process opens what the program opens at its set-up.
    sink.arm();
    Sounds::play(scheme.start, 0.02, scheme.startVol);
    if (!sink.waitForSound(std::chrono::seconds(10))) {
        state.SkipWithError("no sound reached the sink");
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400)); // the last sound is over
        sink.arm();
        const auto asked = SinkMonitor::Clock::now();
        Sounds::play(scheme.start, 0.02, scheme.startVol);
        const auto heard = sink.waitForSound(std::chrono::seconds(10));
        if (!heard) {
            state.SkipWithError("a sound never reached the sink");
            return;
        }
        const double ms = std::chrono::duration<double, std::milli>(*heard - asked).count();
        latencies.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["worst_ms"] = latencies.back();
    state.counters["over_100ms"] = double(std::count_if(latencies.begin(), latencies.end(), [](double ms) { return ms > 100; }));
}
BENCHMARK(BM_StartSoundAtTheSink)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

BENCHMARK_MAIN();
