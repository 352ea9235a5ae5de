// The dictation's adapters over the real services: what a transcription's outcome becomes for
// the pipeline (its retry and failure ends depend on the kind, the backend's error event on the
// reason), against a fake Groq.
#include "BackendClient.h"
#include "Config.h"
#include "FakeHttpServer.h"
#include "LocalTranscriber.h"
#include "RewriteDictationAdapter.h"
#include "SmartRewrite.h"
#include "TestEnvironment.h"
#include "Transcriber.h"
#include "TranscriberDictationAdapter.h"
#include "VoiceIsolation.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;
using Kind = DictationTranscriber::Failure::Kind;

namespace {

// The path is kept apart from the origin: the tests hand the service the origin alone, and the
// fake is told which path to answer on.
const std::string kGroq = "/openai/v1/audio/transcriptions";
const std::string kGroqChat = "/openai/v1/chat/completions";

// One transcriber and adapter serve every row. A row changes the fake's reply, the origin and the
// key through the environment, so these have to take effect after the transcriber was built.
TEST(DictationAdaptersTest, TranscriptionOutcomesBecomeThePipelinesResults)
{
    FakeHttpServer server;
    Config::shared().setOfflineMode(false);
    Config::shared().setSttEngine(u"stt80"_s);
    const QString audio = TestEnvironment::home() + u"/chunk.wav"_s;
    // The WAV has to exist before any row runs, since each row passes its path. Its 16000 samples
    // are one second at 16 kHz, in line with the durationSeconds of 1.0 given below.
    ASSERT_TRUE(VoiceIsolation::writeWAV(std::vector<float>(16000, 0.1f), audio));
    const QString modelFolder = TestEnvironment::home() + u"/no-models"_s;
    auto backend = std::make_shared<BackendClient>(BackendClient::Params{.origin = {}});
    // Nothing on the machine may supply a result: the model folder is the test's own, the model
    // counts as not downloaded, and the keychain loader finds no key.
    Transcriber transcriber(Transcriber::Params{
        .termFrequencyPath = TestEnvironment::home() + u"/term_frequency.json"_s,
        .local = std::make_shared<LocalTranscriber>(LocalTranscriber::Options{.modelFolder = modelFolder}),
        .isModelDownloaded = [] { return false; },
        .backend = backend,
        .loadKeychain = [](const QString &) { return std::optional<QString>(); }});
    TranscriberDictationAdapter adapter(transcriber);

    struct Case {
        const char *name;
        const char *origin; // null: the fake's
        bool withKey;
        FakeHttpServer::Reply reply;
        // Without a value the row expects a failure; kind, reason and logged are compared only
        // then, so the first row leaves them empty.
        std::optional<QString> text;
        Kind kind;
        QString reason;
        // An empty value matches any text, as every string starts with the empty one. The "no
        // connection" row therefore checks only that the text is not empty.
        QString logged; // the start of the failure's text
    } cases[] = {
        {"a transcript", nullptr, true, {.body = R"({"text":"hello there"})"}, u"Hello there"_s, {}, {}, {}},
        {"a status other than 200", nullptr, true, {.status = 500, .body = "down"}, std::nullopt,
         Kind::NetworkError, u"TranscriberError:0"_s, u"networkError(\"Groq API error 500: down\")"_s},
        {"no key", nullptr, false, {}, std::nullopt, Kind::NoAPIKey, u"TranscriberError:1"_s, u"noAPIKey"_s},
        {"a reply that is not JSON", nullptr, true, {.body = "<html>"}, std::nullopt, Kind::InvalidResponse,
         u"TranscriberError:2"_s, u"invalidResponse"_s},
        {"no connection", "http://127.0.0.1:1", true, {}, std::nullopt, Kind::Other, u"TransportError:0"_s, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.reset();
        server.reply("POST", kGroq, c.reply);
        // A row with an origin of its own bypasses the fake, so the empty reply registered for "no
        // connection" is not what decides its result.
        qputenv("ORVELLA_GROQ_URL", c.origin ? QByteArray(c.origin) : QByteArray::fromStdString(server.origin()));
        if (c.withKey)
            qputenv("GROQ_API_KEY", "key");
        else
            qunsetenv("GROQ_API_KEY");
        // With no key set directly and none in the keychain, the environment variable set or
        // removed just above decides whether the row has a key.
        transcriber.setGroqKey(std::nullopt);

        const DictationTranscriber::Result result = adapter.transcribe(
            {.audioPath = audio, .appName = u"Editor"_s, .contextText = {}, .contextTerms = {}, .speechRatio = 0.9f,
             .durationSeconds = 1.0});
        EXPECT_EQ(result.text, c.text);
        if (!c.text) {
            // Kind and reason are checked apart because neither gives the other: a 500 reply is
            // NetworkError with "TranscriberError:0", a refused connection is Other with
            // "TransportError:0".
            EXPECT_EQ(result.failure.kind, c.kind);
            EXPECT_EQ(result.failure.reason, c.reason);
            EXPECT_TRUE(result.failure.text.startsWith(c.logged)) << result.failure.text.toStdString();
            EXPECT_FALSE(result.failure.text.isEmpty());
        }
    }
    // The environment belongs to the whole process, so both variables are removed before another
    // test runs.
    qunsetenv("GROQ_API_KEY");
    qunsetenv("ORVELLA_GROQ_URL");
}

TEST(DictationAdaptersTest, RewriteGetsTheUncertainWordsAndSaysWhetherTheModelAnswered)
{
    FakeHttpServer server;
    Config::shared().setSmartRewriteModel(u"groq"_s);
    Config::shared().setOutputMode(u"transcribe"_s);
    qputenv("GROQ_API_KEY", "key");
    SmartRewrite::Params params = SmartRewrite::defaultParams();
    params.groqOrigin = QString::fromStdString(server.origin());
    // The remote configuration and the stored secret come back empty, and sleepMs returns at once,
    // so waits requested through it cost the test no time.
    params.fetchConfig = [] { return std::optional<nlohmann::json>(); };
    params.loadSecret = [](const QString &) { return std::optional<QString>(); };
    params.sleepMs = [](int) {};
    SmartRewrite service(params);
    RewriteDictationAdapter adapter(service);
    ContextReader::Context context;
    context.appName = u"Editor"_s;
    context.hasTextField = true;

    server.reply("POST", kGroqChat, {.body = R"({"choices":[{"message":{"role":"assistant","content":"I met Kathy."}}]})"});
    const DictationRewriter::Rewrite answered =
        adapter.rewrite(u"i met cathy"_s, context, u"en"_s, DictationTranscriptionMeta{-0.8, {u"cathy"_s}});
    EXPECT_EQ(answered.text, u"I met Kathy."_s);
    EXPECT_TRUE(answered.rewritten);
    // An assertion that stops the test, because the next check indexes the first request.
    ASSERT_EQ(server.requests("POST", kGroqChat).size(), 1u);
    // The body is searched as raw JSON, where quotes inside the prompt are escaped; hence the
    // backslashes around cathy in the raw string.
    EXPECT_NE(server.requests("POST", kGroqChat)[0].body.find(R"(uncertain about these parts: \"cathy\")"),
              std::string::npos)
        << server.requests("POST", kGroqChat)[0].body;

    // The model fails twice: the dictation keeps its own words.
    server.reset();
    server.reply("POST", kGroqChat, {.status = 500, .body = "down"});
    const DictationRewriter::Rewrite failed = adapter.rewrite(u"i met cathy"_s, context, u"en"_s, std::nullopt);
    // The text is the input unchanged, lower-case "i" included. Both outcomes return text, so
    // rewritten is what tells them apart.
    EXPECT_EQ(failed.text, u"i met cathy"_s);
    EXPECT_FALSE(failed.rewritten);
    qunsetenv("GROQ_API_KEY");
}

} // namespace
