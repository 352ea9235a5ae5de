// The cloud transcriber's local work before an upload. Goals: preparing the upload copy of a
// 240 s recording chunk (the longest a dictation cuts) under 30 ms; building the Groq prompt
// from 500 vocabulary terms and a context under 1 ms. Run by hand:
//   build/benchmarks/speech/TranscriberBench
#include "Transcriber.h"
#include "TinyWhisperModel.h"
#include "TranscriptionPrompt.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// 240 s of 32-bit float audio at 16000 Hz: room noise with speech from 20 s to 220 s.
QString writeChunk(const QTemporaryDir &dir)
{
    std::vector<float> samples(240 * 16000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / 16000;
        const double level = t >= 20 && t < 220 ? 0.2 : 0.0005;
        samples[i] = float(level * std::sin(2 * M_PI * 180 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t)));
    }
    const QString path = dir.filePath(QStringLiteral("chunk.wav"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(makeWav(samples));
    return path;
}

void BM_PreprocessLongestChunk(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString input = writeChunk(dir);
    for (auto _ : state) {
        const QString copy = Transcriber::preprocessAudio(input);
        state.PauseTiming();
        if (copy == input)
            state.SkipWithError("no upload copy was made");
        Transcriber::deletePreparedAudio(copy, input);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PreprocessLongestChunk)->Unit(benchmark::kMillisecond);

void BM_BuildPromptFrom500Terms(benchmark::State &state)
{
    QStringList custom, screen, learned, profession;
    for (int i = 0; i < 300; ++i)
        custom.append(QStringLiteral("Term%1 k\u00fcbernetes").arg(i));
    for (int i = 0; i < 100; ++i)
        screen.append(QStringLiteral("screenWord%1").arg(i));
    for (int i = 0; i < 50; ++i)
        learned.append(QStringLiteral("learned%1").arg(i));
    for (int i = 0; i < 50; ++i)
        profession.append(QStringLiteral("caf\u00e9 term %1").arg(i));
    const QList<QStringList> lists{custom, screen, learned, profession};
    QString context;
    for (int i = 0; i < 100; ++i)
        context += QStringLiteral("the text before the cursor, ");
    for (auto _ : state)
        benchmark::DoNotOptimize(TranscriptionPrompt::build(lists, context));
}
BENCHMARK(BM_BuildPromptFrom500Terms)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
