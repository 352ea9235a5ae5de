// A 60-minute meeting's chunking and bookkeeping, without the transcription itself: 108,000
// clock ticks, two voices on a 48 kHz microphone with pauses and a 48 kHz call stream, the cut
// rules, draining, resampling, speaker identification with the real voice features, the chunk
// files, the echo test and the segment list (the transcriber answers at once). Reported as the
// share of one core over the meeting's hour ("core_percent"; the goal is under 1).
#include "../../tests/meetings/MeetingFakes.h"
#include "MeetingModeControllerAdapters.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

constexpr double kRate = 48000;

// One second of a voice on `f0` (a few harmonics), or of silence.
std::vector<float> voiceSecond(double f0, float amplitude)
{
    std::vector<float> samples(static_cast<size_t>(kRate));
    for (size_t n = 0; n < samples.size(); ++n) {
        double v = 0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin(2 * std::numbers::pi * h * f0 * double(n) / kRate) / h;
        samples[n] = float(amplitude * v);
    }
    return samples;
}

class InstantTranscriber final : public ChunkTranscriber
{
public:
    int calls = 0;
    QString transcribe(const QString &) override
    {
        ++calls;
        return u"we went through the numbers again and agreed on the next release number %1"_s.arg(calls);
    }
};

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_SixtyMinuteMeeting(benchmark::State &state)
{
    const std::vector<float> alice = voiceSecond(120, 0.1f);
    const std::vector<float> bob = voiceSecond(220, 0.1f);
    const std::vector<float> caller = voiceSecond(180, 0.08f);
    const std::vector<float> quiet(static_cast<size_t>(kRate), 0.0f);
    for (auto _ : state) {
        QTemporaryDir dir;
        auto clock = std::make_shared<FakeClock>();
        auto transcriber = std::make_shared<InstantTranscriber>();
        auto callAudio = std::make_shared<FakeCallAudio>();
        callAudio->running[CallApp::zoom] = {1};
        auto mic = std::make_shared<FakeMicrophone>();
        mic->rate = kRate;
        MeetingModeController::Ports ports = inPersonPorts(dir, clock, transcriber, callAudio);
        ports.segmentFeatures = voiceProfileFeatures();
        MeetingModeController controller(std::move(ports));

        const double cpuBefore = processCpuSeconds();
        controller.start(mic, std::nullopt);
        // The first half is in person (speakers told apart), then a call joins.
        constexpr int kTicksPerSecond = 30;
        const size_t perTick = size_t(kRate) / kTicksPerSecond;
        for (int second = 0; second < 3600; ++second) {
            if (second == 1800)
                controller.handleCallAppDetected(CallApp::zoom);
            const bool pause = second % 13 == 12;
            const std::vector<float> &voice = pause ? quiet : ((second / 7) % 2 ? bob : alice);
            FakeSource *source = callAudio->made.empty() ? nullptr : callAudio->made.back().get();
            for (int tick = 0; tick < kTicksPerSecond; ++tick) {
                mic->buffer.insert(mic->buffer.end(), voice.begin() + tick * perTick, voice.begin() + (tick + 1) * perTick);
                mic->level = pause ? 0.0f : 0.05f;
                if (source) {
                    const bool callPause = second % 9 == 8;
                    const std::vector<float> &call = callPause ? quiet : caller;
                    source->buffer.insert(source->buffer.end(), call.begin() + tick * perTick,
                                          call.begin() + (tick + 1) * perTick);
                    source->level = callPause ? 0.0f : 0.04f;
                }
                clock->advance(1.0 / kTicksPerSecond);
            }
            clock->settle(); // the transcriptions answer at once
        }
        controller.stop();
        clock->settle();
        const double cpu = processCpuSeconds() - cpuBefore;
        state.counters["core_percent"] = cpu / 3600.0 * 100.0;
        state.counters["chunks"] = double(controller.segmentIndex());
        state.counters["segments"] = double(controller.segments().size());
    }
}
BENCHMARK(BM_SixtyMinuteMeeting)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
