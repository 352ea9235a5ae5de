// LocalTranscriber::transcribe against whisper.cpp's own whisper_full on the same model,
// audio and thread count. Our path adds reading the WAV file, the per-token log-probability
// pass, the segment filter and two log lines; the goal is a ratio of at most 1.05.
//
// The model is generated (tiny Whisper dimensions, random weights) unless
// ORVELLA_BENCH_MODEL names a real ggml model file. Run by hand:
//   build/benchmarks/speech/LocalTranscriberBench
#include "LocalTranscriber.h"
#include "ModelDownloader.h"
#include "TinyWhisperModel.h"
#include "WavReader.h"
#include "WhisperPipeline.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <whisper.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString wavPath;
    std::vector<float> samples;
    std::unique_ptr<LocalTranscriber> transcriber;
    whisper_context *reference = nullptr;

    Fixture()
    {
        // Our log lines go to a private log file, not the user's.
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir.path()));
        const QString models = dir.filePath(QStringLiteral("models"));
        const QString modelPath = WhisperPipeline::modelPath(models, QStringLiteral("small"));
        QDir().mkpath(models);

        const QString given = qEnvironmentVariable("ORVELLA_BENCH_MODEL");
        if (given.isEmpty()) {
            TinyWhisperModel model;   // the dimensions of the published "tiny" model
            model.state = 384;
            model.heads = 6;
            model.audioLayers = 4;
            model.textLayers = 4;
            model.write(modelPath);
        } else if (!QFile::copy(given, modelPath)) {
            qFatal("cannot copy %s", qPrintable(given));
        }

        wavPath = dir.filePath(QStringLiteral("speech.wav"));
        QFile wav(wavPath);
        if (!wav.open(QIODevice::WriteOnly) || wav.write(makeWav(testSignal(5.0))) < 0)
            qFatal("cannot write %s", qPrintable(wavPath));
        wav.close();
        samples = readWavMono16k(wavPath);

        transcriber = std::make_unique<LocalTranscriber>(
            LocalTranscriber::Options{.modelFolder = models, .expectedSha1 = ModelDownloader::fileSha1(modelPath)});
        transcriber->setup();

        whisper_context_params params = whisper_context_default_params();
        params.use_gpu = false;
        reference = whisper_init_from_file_with_params(QFile::encodeName(modelPath).constData(), params);
        if (!reference)
            qFatal("whisper.cpp cannot load %s", qPrintable(modelPath));
    }

    ~Fixture() { whisper_free(reference); }

    // The call LocalTranscriber makes, with the same settings, on samples already in memory.
    void runReference() const
    {
        const DecodingOptions options = LocalTranscriber::decodingOptions(QStringLiteral("en"));
        whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
        params.n_threads = WhisperPipeline::threadCount();
        params.print_progress = false;
        params.print_realtime = false;
        params.print_timestamps = false;
        params.print_special = !options.skipSpecialTokens;
        params.language = "en";
        params.temperature = options.temperature;
        params.suppress_blank = options.suppressBlank;
        params.entropy_thold = options.entropyThreshold;
        params.logprob_thold = options.logProbThreshold;
        params.no_speech_thold = options.noSpeechThreshold;
        if (whisper_full(reference, params, samples.data(), int(samples.size())) != 0)
            qFatal("whisper_full failed");
        benchmark::DoNotOptimize(whisper_full_n_segments(reference));
    }

    void runOurs() const { benchmark::DoNotOptimize(transcriber->transcribe(wavPath, QStringLiteral("en"))); }
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

void BM_LocalTranscriberTranscribe(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        f.runOurs();
}

void BM_WhisperFull(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        f.runReference();
}

// Both paths in every iteration, so that both see the same machine load, and the one that
// runs first alternates (the second of a pair finds warmer caches). The ratio is the median
// of the per-pair ratios: single pairs swing by ten per cent either way.
void BM_Ratio(benchmark::State &state)
{
    Fixture &f = fixture();
    using Clock = std::chrono::steady_clock;
    auto timed = [](auto &&run) {
        const auto start = Clock::now();
        run();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    double ours = 0.0, reference = 0.0;
    std::vector<double> ratios;
    bool referenceFirst = true;
    for (auto _ : state) {
        double o = 0.0, r = 0.0;
        if (referenceFirst) {
            r = timed([&] { f.runReference(); });
            o = timed([&] { f.runOurs(); });
        } else {
            o = timed([&] { f.runOurs(); });
            r = timed([&] { f.runReference(); });
        }
        referenceFirst = !referenceFirst;
        ours += o;
        reference += r;
        if (r > 0.0)
            ratios.push_back(o / r);
    }
    std::sort(ratios.begin(), ratios.end());
    const std::size_t n = ratios.size();
    const double median = n == 0 ? 0.0 : n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    state.counters["ours_s"] = benchmark::Counter(ours, benchmark::Counter::kAvgIterations);
    state.counters["whisper_full_s"] = benchmark::Counter(reference, benchmark::Counter::kAvgIterations);
    state.counters["median_ratio"] = median;
}

} // namespace

BENCHMARK(BM_WhisperFull)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LocalTranscriberTranscribe)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Ratio)->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
