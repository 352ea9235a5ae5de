// Two transcriptions in flight at once (a meeting chunk while a dictation runs): neither waits
// for the other's network request, and both complete. Also run under ThreadSanitizer.

#include "Transcriber.h"

#include "BackendClient.h"
#include "Config.h"
#include "FakeHttpServer.h"
#include "LocalTranscriber.h"
#include "TestEnvironment.h"
#include "TinyWhisperModel.h"

#include <gtest/gtest.h>

#include <future>

using namespace Qt::StringLiterals;

TEST(TranscriberConcurrency, TwoTranscriptionsInFlightAtOnce)
{
    FakeHttpServer server;
    qputenv("ORVELLA_GROQ_URL", server.origin().c_str());
    qputenv("GROQ_API_KEY", "key");
    Config::shared().setOfflineMode(false);
    Config::shared().setSttEngine(u"stt80"_s);
    // Each answer is held back long enough for the other request to arrive: the server sees
    // both before it answers either only when the transcriber holds no lock across a request.
    constexpr auto hold = std::chrono::milliseconds(3000);
    server.reply("POST", "/openai/v1/audio/transcriptions",
                 {.body = R"({"text":"both arrived"})", .delay = hold});

    const QString first = TestEnvironment::home() + u"/first.wav"_s;
    const QString second = TestEnvironment::home() + u"/second.wav"_s;
    TestEnvironment::writeFile(first, makeWav(testSignal(1.0)));
    TestEnvironment::writeFile(second, makeWav(testSignal(2.0)));

    auto local = std::make_shared<LocalTranscriber>(
        LocalTranscriber::Options{.modelFolder = TestEnvironment::home() + u"/no-models"_s});
    auto backend = std::make_shared<BackendClient>(BackendClient::Params{.origin = {}});
    Transcriber transcriber({.termFrequencyPath = TestEnvironment::home() + u"/tf.json"_s,
                             .local = local,
                             .isModelDownloaded = [] { return false; },
                             .backend = backend,
                             .loadKeychain = [](const QString &) { return std::optional<QString>(); }});

    auto run = [&](const QString &path) {
        return transcriber.transcribe(path, u"Meeting"_s, std::nullopt, {}, 0.9f, 1.0);
    };
    auto a = std::async(std::launch::async, run, first);
    auto b = std::async(std::launch::async, run, second);
    EXPECT_TRUE(server.waitForRequests(2, hold - std::chrono::milliseconds(500)))
        << "the second request waited for the first";
    EXPECT_EQ(a.get(), u"Both arrived"_s);
    EXPECT_EQ(b.get(), u"Both arrived"_s);
    EXPECT_EQ(server.requests("POST", "/openai/v1/audio/transcriptions").size(), 2u);
    qunsetenv("GROQ_API_KEY");
    qunsetenv("ORVELLA_GROQ_URL");
}
