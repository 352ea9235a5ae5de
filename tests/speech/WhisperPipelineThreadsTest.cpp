// One loaded recogniser used from several threads at once, as the dictation pipeline and
// meeting mode do. whisper.cpp's context holds one decoding state: runs must take turns.
#include "LocalTranscriber.h"
#include "TinyWhisperModel.h"
#include "WhisperPipeline.h"

#include "TestEnvironment.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::StringLiterals;

TEST(WhisperPipelineThreads, ConcurrentTranscriptionsTakeTurnsOnTheContext)
{
    // A model that stops decoding at once keeps the runs short, also under ThreadSanitizer.
    TinyWhisperModel steered;
    steered.steerToLanguage = u"fr"_s;
    const QByteArray model = steered.bytes();
    const QString folder = TestEnvironment::home() + u"/models-threads"_s;
    TestEnvironment::writeFile(WhisperPipeline::modelPath(folder, u"small"_s), model);
    const QString wav = TestEnvironment::home() + u"/threads.wav"_s;
    TestEnvironment::writeFile(wav, makeWav(testSignal(1.0)));

    std::shared_ptr<SpeechPipeline> pipeline = WhisperPipeline::create(
        {.downloadBase = folder, .download = false, .prewarm = false,
         .expectedSha1 = QCryptographicHash::hash(model, QCryptographicHash::Sha1).toHex()});

    // Each thread asks for its own language: a shared state would mix them up.
    const QString languages[] = {u"de"_s, u"auto"_s};
    QString decoded[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
        threads[i] = std::thread([&, i] {
            const QList<WhisperResult> results = pipeline->transcribe(wav, LocalTranscriber::decodingOptions(languages[i]));
            decoded[i] = results.isEmpty() ? QString() : results[0].language;
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(decoded[0], u"de"_s);
    EXPECT_EQ(decoded[1], u"fr"_s) << "\"auto\" detects the language the model favours";
}
