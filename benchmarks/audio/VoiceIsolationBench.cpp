// Voice isolation of 60 s of dictation (goal: under 300 ms, 0.5 % of the audio's duration) and
// a voice profile from 30 s of enrolment audio (goal: under 150 ms), file reading and writing
// included. Run by hand: build/benchmarks/audio/VoiceIsolationBench
#include "Config.h"
#include "VoiceIsolation.h"
#include "VoiceProfile.h"
#include "WavFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {

// A voice at `hz` with a few harmonics, its level moving like syllables.
std::vector<float> voice(double hz, double brightness, std::size_t count)
{
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = double(i) / 16000.0;
        double s = 0;
        for (int h = 1; h * hz < 4000; ++h)
            s += std::pow(brightness, h - 1) * std::sin(2 * std::numbers::pi * hz * h * t);
        out[i] = float(0.1 * s * (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 3 * t)));
    }
    return out;
}

QString write(const QString &path, const std::vector<float> &samples)
{
    WavFile::writeMonoFloat(samples, path, 16000);
    return path;
}

void BM_ProfileFrom30Seconds(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString audio = write(dir.filePath("enrol.wav"), voice(125, 0.55, 30 * 16000));
    for (auto _ : state)
        benchmark::DoNotOptimize(VoiceProfile::create(audio));
}
BENCHMARK(BM_ProfileFrom30Seconds)->Unit(benchmark::kMillisecond);

void BM_IsolationOf60Seconds(benchmark::State &state)
{
    QTemporaryDir dir;
    VoiceProfile::create(write(dir.filePath("enrol.wav"), voice(125, 0.55, 10 * 16000)));
    Config::shared().setVoiceIsolation(true);
    // Ten seconds of the user, then five of somebody else, six times over.
    std::vector<float> samples;
    for (int i = 0; i < 4; ++i) {
        const auto mine = voice(125, 0.55, 10 * 16000);
        const auto theirs = voice(250, 0.95, 5 * 16000);
        samples.insert(samples.end(), mine.begin(), mine.end());
        samples.insert(samples.end(), theirs.begin(), theirs.end());
    }
    const QString input = write(dir.filePath("dictation.wav"), samples);
    for (auto _ : state) {
        const QString output = VoiceIsolation::apply(input);
        if (output == input)
            state.SkipWithError("nothing was filtered");
        QFile::remove(output);
    }
    Config::shared().setVoiceIsolation(false);
}
BENCHMARK(BM_IsolationOf60Seconds)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The profile, settings and log of the benchmark live in a folder of their own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_STATE_HOME", (home.path() + "/state").toUtf8());
    QDir().mkpath(home.path() + "/run");
    qputenv("XDG_RUNTIME_DIR", (home.path() + "/run").toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
