// Interface sounds: synthesis of the longest built-in list (goal: under 2 ms), and the time
// from asking for a sound until its samples are queued on the sound server and the stream
// starts (goal: under 30 ms), with a new connection and with an open one. The playback
// benchmarks need a sound server (run them in tests/support/test-session).
#include "PulsePlayback.h"
#include "Sounds.h"

#include <benchmark/benchmark.h>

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

// Every later sound: synthesis, a new stream on the open connection, the old one cut.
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

} // namespace

BENCHMARK_MAIN();
