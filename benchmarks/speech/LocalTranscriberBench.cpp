// LocalTranscriber::transcribe against whisper.cpp's own whisper_full on the same model,
// audio and thread count. Our path adds reading the WAV file, the per-token log-probability
// pass, the segment filter and two log lines; the goal is a ratio of at most 1.05.
//
// The model is generated (tiny Whisper dimensions, random weights) unless
// ORVELLA_BENCH_MODEL names a real ggml model file.
//
// BM_SetUpBesideLoad: LocalTranscriber::setup() of a model already downloaded, from the call to
// "Ready" (what the launch's warm-up and the settings wait for), beside whisper.cpp's own load of
// the same file, in pairs, on a model of the "small" dimensions the program uses (generated,
// about 480 MB, read from the page cache; or ORVELLA_BENCH_SETUP_MODEL). Goal: set-up within twice
// the load. Run by hand:
//   build/benchmarks/speech/LocalTranscriberBench
#include "LocalTranscriber.h"
#include "ModelDownloader.h"
#include "Tasks.h"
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

#include <time.h>

namespace {

struct ModelDimensions {
    int state;
    int heads;
    int layers;   // of the encoder and of the decoder each
};

// The model file at `path`: the one the environment variable names, else one generated with
// random weights and these dimensions.
void placeModel(const QString &path, const char *variable, ModelDimensions dimensions)
{
    const QString given = qEnvironmentVariable(variable);
    if (!given.isEmpty()) {
        if (!QFile::copy(given, path))
            qFatal("cannot copy %s", qPrintable(given));
        return;
    }
    TinyWhisperModel model;
    model.state = dimensions.state;
    model.heads = dimensions.heads;
    model.audioLayers = dimensions.layers;
    model.textLayers = dimensions.layers;
    model.write(path);
}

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

        placeModel(modelPath, "ORVELLA_BENCH_MODEL", {.state = 384, .heads = 6, .layers = 4}); // the published "tiny"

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

// A folder holding a model of the "small" dimensions, checked and loaded once before the pairs.
struct SetUpFixture {
    QTemporaryDir dir;
    QString models = dir.filePath(QStringLiteral("models"));
    QString modelPath = WhisperPipeline::modelPath(models, QStringLiteral("small"));
    QByteArray sha1;

    SetUpFixture()
    {
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir.path()));
        QDir().mkpath(models);
        placeModel(modelPath, "ORVELLA_BENCH_SETUP_MODEL", {.state = 768, .heads = 12, .layers = 12}); // "small"
        sha1 = ModelDownloader::fileSha1(modelPath);
        // The first set-up after the download is the one that checks the file.
        setUp();
        Tasks::waitForAll();
    }

    // Both give back what they made, released outside the timing.
    std::unique_ptr<LocalTranscriber> setUp() const
    {
        auto transcriber = std::make_unique<LocalTranscriber>(LocalTranscriber::Options{.modelFolder = models, .expectedSha1 = sha1});
        transcriber->setup();
        if (!transcriber->pipeline())
            qFatal("the set-up failed");
        return transcriber;
    }

    whisper_context *load() const
    {
        whisper_context_params params = whisper_context_default_params();
        params.use_gpu = false;
        whisper_context *context = whisper_init_from_file_with_params(QFile::encodeName(modelPath).constData(), params);
        if (!context)
            qFatal("whisper.cpp cannot load %s", qPrintable(modelPath));
        return context;
    }
};

void BM_SetUpBesideLoad(benchmark::State &state)
{
    static SetUpFixture f;
    using Clock = std::chrono::steady_clock;
    // Wall time, and the processor time of the whole process meanwhile (the file's reading may
    // wait for the disk on a busy machine).
    auto processCpuMs = [] {
        timespec t = {};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    std::vector<double> setUpCpus, loadCpus;
    auto timed = [&](auto &&run, std::vector<double> &cpus) {
        const double cpu = processCpuMs();
        const auto start = Clock::now();
        run();
        cpus.push_back(processCpuMs() - cpu);
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    std::vector<double> setUps, loads, ratios;
    bool loadFirst = true;
    for (auto _ : state) {
        double setUp = 0, load = 0;
        // What a set-up leaves running (its warm-up, on a task) ends, and what each made is
        // released, before the next timing.
        const auto setUpAlone = [&] {
            std::unique_ptr<LocalTranscriber> transcriber;
            setUp = timed([&] { transcriber = f.setUp(); }, setUpCpus);
            state.PauseTiming();
            Tasks::waitForAll();
            transcriber.reset();
            state.ResumeTiming();
        };
        const auto loadAlone = [&] {
            whisper_context *context = nullptr;
            load = timed([&] { context = f.load(); }, loadCpus);
            state.PauseTiming();
            whisper_free(context);
            state.ResumeTiming();
        };
        if (loadFirst) {
            loadAlone();
            setUpAlone();
        } else {
            setUpAlone();
            loadAlone();
        }
        loadFirst = !loadFirst;
        setUps.push_back(setUp);
        loads.push_back(load);
        ratios.push_back(setUp / load);
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    };
    state.counters["setup_ms"] = median(setUps);
    state.counters["load_ms"] = median(loads);
    state.counters["median_ratio"] = median(ratios);
    state.counters["setup_cpu_ms"] = median(setUpCpus);
    state.counters["load_cpu_ms"] = median(loadCpus);
}

} // namespace

BENCHMARK(BM_SetUpBesideLoad)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_WhisperFull)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LocalTranscriberTranscribe)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Ratio)->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
