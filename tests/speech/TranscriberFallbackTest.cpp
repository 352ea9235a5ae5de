// Transcriber::transcribe end to end against the fake HTTP server: provider choice, the key
// order of each provider, the echo retry, the on-device fallback (a scripted recogniser and
// the generated tiny Whisper model), rejected keys, hallucinations, and configure().

#include "Transcriber.h"

#include "BackendClient.h"
#include "Config.h"
#include "DataFolder.h"
#include "ProfessionData.h"
#include "FakeHttpServer.h"
#include "HttpClient.h"
#include "LocalTranscriber.h"
#include "LogTail.h"
#include "TestEnvironment.h"
#include "TinyWhisperModel.h"
#include "WhisperPipeline.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <map>

using namespace Qt::StringLiterals;

namespace {

// One fake server plays all the services, so the path alone tells which of them was called.
const std::string kGroq = "/openai/v1/audio/transcriptions";
const std::string kXAI = "/v1/stt";
const std::string kDeepgram = "/v1/listen";
const std::string kConfig = "/api/v1/config";

std::string textReply(const std::string &text)
{
    return nlohmann::json{{"text", text}}.dump();
}

std::string deepgramReply(const std::string &text)
{
    // The additional brace level around "alternatives" and "transcript" makes each an array
    // holding one object; without it nlohmann::json would build a plain object. The text ends up
    // at results.channels[0].alternatives[0].transcript.
    return nlohmann::json{{"results", {{"channels", {{{"alternatives", {{{"transcript", text}, {"confidence", 0.9}}}}}}}}}}
        .dump();
}

// The recogniser as LocalTranscriber sees it: answers with a fixed text, or fails.
class ScriptedPipeline final : public SpeechPipeline
{
public:
    explicit ScriptedPipeline(QString text, bool fails = false) : text_(std::move(text)), fails_(fails) {}
    // The audio and the options are ignored, so what a test gets back depends only on how the
    // pipeline was constructed.
    QList<WhisperResult> transcribe(const QString &, const DecodingOptions &) override
    {
        ++calls;
        if (fails_)
            throw WhisperError("scripted recogniser failure");
        return {WhisperResult{{WhisperSegment{text_, -0.1f}}, u"en"_s}};
    }
    std::atomic<int> calls{0};

private:
    QString text_;
    bool fails_;
};

// Gives each test a fresh server, model folder and keychain. A test scripts the server's replies,
// calls make() for a transcriber, runs transcribe() and then looks at the requests the server
// recorded. The environment and Config::shared() belong to the whole process, so SetUp puts them
// into a known state and tests that change them further put them back.
class TranscriberFallbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A key from the developer's own environment would win over the keys that a test hands out
        // through the backend or the keychain.
        for (const char *name : {"GROQ_API_KEY", "DEEPGRAM_API_KEY", "XAI_API_KEY", "ORVELLA_XAI_FALLBACK_KEY"})
            qunsetenv(name);
        qputenv("ORVELLA_GROQ_URL", server.origin().c_str());
        qputenv("ORVELLA_XAI_URL", server.origin().c_str());
        qputenv("ORVELLA_DEEPGRAM_URL", server.origin().c_str());
        Config &config = Config::shared();
        config.setOfflineMode(false);
        config.setSttEngine(u"stt80"_s);
        config.setLanguage(u"en"_s);
        // Vocabulary and profession both add terms to the prompt, so what an earlier test left
        // there would show up in the uploads.
        config.setCustomVocabulary({});
        config.setProfession({});
        config.setSmartRewrite(false);

        // The counter is static and grows across tests, so a model file written by one test never
        // counts as downloaded in the next.
        modelFolder = TestEnvironment::home() + u"/models-"_s + QString::number(++instances);
        QDir().mkpath(modelFolder);
        audio = TestEnvironment::home() + u"/chunk.wav"_s;
        TestEnvironment::writeFile(audio, makeWav(testSignal(1.0)));
    }

    void TearDown() override
    {
        // The server goes away with the fixture, and later tests in the same process should not be
        // pointed at its old address.
        for (const char *name : {"ORVELLA_GROQ_URL", "ORVELLA_XAI_URL", "ORVELLA_DEEPGRAM_URL"})
            qunsetenv(name);
    }

    // Backend replies: the configuration that GET /config hands out.
    void backendConfig(nlohmann::json config)
    {
        server.reply("GET", kConfig, {.status = 200, .body = config.dump()});
    }

    void keychain(std::map<QString, QString> items) { keychainItems = std::move(items); }

    // A transcriber whose on-device recogniser is `pipeline` (made on set-up, or loaded at
    // once when `loaded`); "downloaded" when the model folder holds a model file.
    Transcriber &make(std::shared_ptr<SpeechPipeline> pipeline = nullptr, bool downloaded = false, bool loaded = false)
    {
        setUps = 0;
        // Only the presence of the file matters to these tests; its content is never parsed
        // because createPipeline is replaced below.
        if (downloaded || loaded)
            TestEnvironment::writeFile(modelFolder + u"/ggml-small.bin"_s, "model");
        local = std::make_shared<LocalTranscriber>(LocalTranscriber::Options{
            .modelFolder = modelFolder,
            .createPipeline = [this, pipeline](const WhisperPipelineConfig &) -> std::shared_ptr<SpeechPipeline> {
                // Counted before the failure below, so an attempt to load a broken model counts as
                // well.
                ++setUps;
                // A null pipeline stands for a model that is there but cannot be loaded.
                if (!pipeline)
                    throw WhisperError("no model here");
                return pipeline;
            }});
        if (loaded)
            local->setup();
        // Forgets the load done just above for `loaded`, so that tests count only the set-ups that
        // transcribe() itself causes.
        setUps = 0;
        // The clock stands still and the token is always at hand, so neither passing time nor a
        // missing token plays a part in the results.
        backend = std::make_shared<BackendClient>(BackendClient::Params{
            .origin = QString::fromStdString(server.origin()),
            .nowSecs = [] { return 0.0; },
            .loadToken = [] { return std::optional<QString>(u"device-token"_s); },
            .saveToken = [](const QString &) {}});
        transcriber = std::make_unique<Transcriber>(Transcriber::Params{
            .termFrequencyPath = TestEnvironment::home() + u"/term_frequency.json"_s,
            .local = local,
            .isModelDownloaded = [this] { return LocalTranscriber::isModelDownloaded(modelFolder); },
            .backend = backend,
            .loadKeychain = [this](const QString &item) -> std::optional<QString> {
                // Looked up at the time of the call, so keychain() takes effect whether it is
                // called before or after make().
                const auto it = keychainItems.find(item);
                return it == keychainItems.end() ? std::nullopt : std::optional(it->second);
            }});
        // The next make() destroys this transcriber, so a reference kept from an earlier call must
        // not be used after it.
        return *transcriber;
    }

    // The default ratio of 0.9 stands for a recording that is nearly all speech; the hallucination
    // test passes low values to have the text dropped.
    QString transcribe(float speechRatio = 0.9f)
    {
        return transcriber->transcribe(audio, u"TextEdit"_s, std::nullopt, {}, speechRatio, 1.0);
    }

    // Counts uploads only: the backend's configuration is fetched with GET and does not show up
    // here.
    std::size_t count(const std::string &path) const { return server.requests("POST", path).size(); }
    std::string authorization(const std::string &path, std::size_t index = 0) const
    {
        // at() throws when there was no such request, so check the count with an ASSERT first.
        return server.requests("POST", path).at(index).header("Authorization");
    }

    // Members are destroyed in reverse order: the transcriber goes before the backend client, the
    // recogniser and the server that it uses.
    FakeHttpServer server;
    QString modelFolder;
    QString audio;
    std::map<QString, QString> keychainItems;
    std::shared_ptr<LocalTranscriber> local;
    std::shared_ptr<BackendClient> backend;
    std::unique_ptr<Transcriber> transcriber;
    std::atomic<int> setUps{0};
    static inline int instances = 0;
};

// Every provider has a key and a working answer in each case, so the choice can only come from the
// engine setting and the provider the backend names.
TEST_F(TranscriberFallbackTest, ProviderChoice)
{
    struct Case {
        const char *name;
        QString sttEngine;
        const char *backendProvider;
        std::string path;
    };
    // The stt81 engine means xAI whatever the backend says. With stt80 the backend's provider
    // decides, and Groq stands in for a missing or unknown name.
    const Case cases[] = {
        {"stt81 wins over deepgram", u"stt81"_s, "deepgram", kXAI},
        {"deepgram", u"stt80"_s, "deepgram", kDeepgram},
        {"groq", u"stt80"_s, "groq", kGroq},
        {"an unknown provider is Groq", u"stt80"_s, "whisperx", kGroq},
        {"no provider named", u"stt80"_s, nullptr, kGroq},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.reset();
        nlohmann::json config{{"groq_api_key", "g"}, {"deepgram_api_key", "d"}, {"xai_api_key", "x"}};
        // With a null pointer the field is left out altogether, which is not the same as an empty
        // name.
        if (c.backendProvider)
            config["transcription_provider"] = c.backendProvider;
        backendConfig(config);
        server.reply("POST", kGroq, {.body = textReply("from groq")});
        server.reply("POST", kXAI, {.body = textReply("from xai")});
        server.reply("POST", kDeepgram, {.body = deepgramReply("from deepgram")});
        Config::shared().setSttEngine(c.sttEngine);
        Transcriber &t = make();
        t.configure();
        EXPECT_EQ(transcribe().isEmpty(), false);
        // The sum shows that no second provider was tried, and the next line that the one request
        // went to the right place.
        EXPECT_EQ(count(kGroq) + count(kXAI) + count(kDeepgram), 1u);
        EXPECT_EQ(count(c.path), 1u);
    }
}

TEST_F(TranscriberFallbackTest, KeyOrder)
{
    // Which source each provider's loader takes when several hold a key.
    struct Case {
        const char *name;
        QString sttEngine;
        const char *provider;
        const char *environment;     // variable name, or nullptr
        bool backendHasKey;
        bool keychainHasKey;
        bool fallbackSetting;
        std::string path;
        std::string expected;        // Authorization header
    };
    // Groq and Deepgram take the environment, then the backend, then the keychain. For xAI the
    // keychain comes before the backend, and the fallback setting is last. Each source holds its
    // own name as the key, so "Bearer keychain" in the header tells where the key came from.
    const Case cases[] = {
        {"groq: environment first", u"stt80"_s, "groq", "GROQ_API_KEY", true, true, false, kGroq, "Bearer env"},
        {"groq: backend before keychain", u"stt80"_s, "groq", nullptr, true, true, false, kGroq, "Bearer backend"},
        {"groq: keychain last", u"stt80"_s, "groq", nullptr, false, true, false, kGroq, "Bearer keychain"},
        {"deepgram: environment first", u"stt80"_s, "deepgram", "DEEPGRAM_API_KEY", true, true, false, kDeepgram, "Token env"},
        {"deepgram: backend before keychain", u"stt80"_s, "deepgram", nullptr, true, true, false, kDeepgram, "Token backend"},
        {"deepgram: keychain last", u"stt80"_s, "deepgram", nullptr, false, true, false, kDeepgram, "Token keychain"},
        {"xai: environment first", u"stt81"_s, "groq", "XAI_API_KEY", true, true, true, kXAI, "Bearer env"},
        {"xai: keychain before backend", u"stt81"_s, "groq", nullptr, true, true, true, kXAI, "Bearer keychain"},
        {"xai: backend before the fallback", u"stt81"_s, "groq", nullptr, true, false, true, kXAI, "Bearer backend"},
        {"xai: the fallback setting last", u"stt81"_s, "groq", nullptr, false, false, true, kXAI, "Bearer fallback"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.reset();
        const bool deepgram = std::string(c.provider) == "deepgram";
        // The backend's configuration field and the keychain item share this name.
        const std::string keyName = c.path == kGroq ? "groq_api_key" : c.path == kXAI ? "xai_api_key" : "deepgram_api_key";
        // The backend's configuration counts only with a Groq key in it; for the other providers
        // that key is one they never use.
        nlohmann::json config{{"groq_api_key", c.path != kGroq ? "backend-groq" : c.backendHasKey ? "backend" : ""},
                              {"transcription_provider", c.provider}};
        // Groq's entry is already filled in above. For the others, a loader that took the wrong
        // field would send "backend-groq" and fail the comparison.
        if (c.backendHasKey && c.path != kGroq)
            config[keyName] = "backend";
        backendConfig(config);
        // Drops the item of the case before, which would otherwise still be found.
        keychain({});
        if (c.keychainHasKey)
            keychain({{QString::fromStdString(keyName), u"keychain"_s}});
        if (c.environment)
            qputenv(c.environment, "env");
        if (c.fallbackSetting)
            qputenv("ORVELLA_XAI_FALLBACK_KEY", "fallback");
        server.reply("POST", c.path, {.body = c.path == kDeepgram ? deepgramReply("words") : textReply("words")});
        Config::shared().setSttEngine(c.sttEngine);

        Transcriber &t = make();
        // configure() is not called here, so the provider is set by hand and the key is loaded
        // during transcribe(). The xAI cases need no such call, as their engine setting decides.
        if (deepgram)
            t.setTranscriptionProvider(u"deepgram"_s);
        // The transcriber capitalises the first letter, so "words" comes back as "Words".
        EXPECT_EQ(transcribe(), u"Words"_s);
        ASSERT_EQ(count(c.path), 1u);
        EXPECT_EQ(authorization(c.path), c.expected);

        // The environment comes first in the order, so a variable left set would decide the cases
        // that follow.
        for (const char *name : {"GROQ_API_KEY", "DEEPGRAM_API_KEY", "XAI_API_KEY", "ORVELLA_XAI_FALLBACK_KEY"})
            qunsetenv(name);
    }
}

// Every engine choice: without its key the error names the key that engine needs (what the
// card, its Copy command and the log tell), whatever other key is there.
TEST_F(TranscriberFallbackTest, NoKeyAnywhere)
{
    struct Case {
        const char *name;
        QString sttEngine;
        const char *provider; // the backend's transcription_provider
        SpeechKey key;
        const char *otherKey; // a key that is set and does not help
    };
    // The other key belongs to a different provider than the one chosen. It shows that the
    // transcriber neither switches provider to suit the key it has nor names the wrong key in its
    // error.
    const Case cases[] = {
        {"Algo 8.0 on Groq", u"stt80"_s, "groq", SpeechKey::Groq, "XAI_API_KEY"},
        {"Algo 8.0 on Deepgram", u"stt80"_s, "deepgram", SpeechKey::Deepgram, "GROQ_API_KEY"},
        {"Algo 8.1 on xAI", u"stt81"_s, "groq", SpeechKey::XAI, "GROQ_API_KEY"},
        {"Algo 8.1 whatever the backend chose", u"stt81"_s, "deepgram", SpeechKey::XAI, "DEEPGRAM_API_KEY"},
        {"an unknown engine value is Algo 8.0", u"stt99"_s, "groq", SpeechKey::Groq, "XAI_API_KEY"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backendConfig({{"groq_api_key", ""}, {"transcription_provider", c.provider}});
        Config::shared().setSttEngine(c.sttEngine);
        qputenv(c.otherKey, "not-this-one");
        {
            // No model: the caller gets noAPIKey for the engine's key and nothing is uploaded.
            Transcriber &t = make();
            t.setTranscriptionProvider(QString::fromLatin1(c.provider));
            // Caught by hand rather than with EXPECT_THROW, because the kind of error and the
            // missing key have to be looked at.
            try {
                transcribe();
                ADD_FAILURE() << "no error";
            } catch (const TranscriberError &error) {
                EXPECT_EQ(error.kind(), TranscriberError::Kind::noAPIKey);
                EXPECT_EQ(error.missingKey(), c.key);
                EXPECT_EQ(error.describe(), u"noAPIKey"_s);
            }
            EXPECT_EQ(count(kGroq) + count(kXAI) + count(kDeepgram), 0u);
        }
        qunsetenv(c.otherKey);
    }
    // What the user reads names that key: its service, its keyring item and the command.
    for (const SpeechKey key : {SpeechKey::Groq, SpeechKey::XAI, SpeechKey::Deepgram}) {
        const QString text = missingSpeechKeyText(key);
        EXPECT_TRUE(text.contains(u"Store your "_s + speechKeyProvider(key) + u" API key"_s)) << text.toStdString();
        EXPECT_TRUE(text.endsWith(missingSpeechKeyCommand(key))) << text.toStdString();
        EXPECT_TRUE(missingSpeechKeyCommand(key).endsWith(u" account "_s + speechKeyAccount(key)));
    }
    EXPECT_TRUE(missingSpeechKeyText(SpeechKey::XAI).contains(u"Algo 8.1"_s));
    // The full wording is pinned for Groq alone; the loop above checks the parts that differ
    // between the keys.
    EXPECT_EQ(missingSpeechKeyText(SpeechKey::Groq),
              u"A speech-to-text key is needed. Store your Groq API key in the keyring with: secret-tool store "
              "--label=\"Orvella Groq API key\" service com.murmo.zeruzodevez account groq_api_key"_s);

    backendConfig({{"groq_api_key", ""}});
    for (const QString engine : {u"stt80"_s, u"stt81"_s}) {
        SCOPED_TRACE(engine.toStdString());
        Config::shared().setSttEngine(engine);
        {
            // With the model downloaded, the on-device recogniser takes over.
            LogTail log;
            make(std::make_shared<ScriptedPipeline>(u"said on the device"_s), /*downloaded=*/true);
            EXPECT_EQ(transcribe(), u"Said on the device"_s);
            EXPECT_TRUE(log.contains(u"[Murmo] Cloud transcription failed (noAPIKey) — falling back to local model"_s));
            // The file outlives the transcriber and would count as downloaded for a later make()
            // in this test.
            QFile::remove(modelFolder + u"/ggml-small.bin"_s);
        }
    }
}

TEST_F(TranscriberFallbackTest, EchoedPromptIsRetriedExactlyOnce)
{
    qputenv("GROQ_API_KEY", "key");
    Config::shared().setCustomVocabulary({u"Kubernetes"_s, u"camelCase"_s, u"Orvella"_s});
    // This answer is a run of words straight from the prompt, so it is taken for an echo and the
    // audio is sent again without the prompt.
    server.reply("POST", kGroq, {.body = textReply("Kubernetes, camelCase.")});
    server.reply("POST", kGroq, {.body = textReply("camelCase Orvella")}); // echoes again: taken
    make();
    LogTail log;
    EXPECT_EQ(transcribe(), u"CamelCase Orvella"_s);
    const auto requests = server.requests("POST", kGroq);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].body.find("name=\"prompt\""), std::string::npos);
    EXPECT_NE(requests[0].body.find("Kubernetes, camelCase, Orvella."), std::string::npos);
    // The retry has no prompt field at all. That is why its answer is accepted even though it
    // again consists of vocabulary words.
    EXPECT_EQ(requests[1].body.find("name=\"prompt\""), std::string::npos);
    EXPECT_EQ(log.count(u"[Murmo] Transcript repeats the prompt — retrying without it"_s), 1);

    // An answer that is not a run of prompt words goes through at once.
    server.reset();
    // One vocabulary word inside an ordinary sentence is no echo, so there is a single upload.
    server.reply("POST", kGroq, {.body = textReply("deploy it to Kubernetes")});
    EXPECT_EQ(transcribe(), u"Deploy it to Kubernetes"_s);
    EXPECT_EQ(count(kGroq), 1u);

    // No upload copy is left behind.
    const QStringList left = QDir(DataFolder::privateTempDir()).entryList({u"murmo_pre_*"_s}, QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    EXPECT_TRUE(QFile::exists(audio));
    qunsetenv("GROQ_API_KEY");
}

TEST_F(TranscriberFallbackTest, PromptTermLists)
{
    qputenv("GROQ_API_KEY", "key");
    Config &config = Config::shared();
    config.setCustomVocabulary({u"Zeta"_s});
    config.setDictationMode(u"work"_s);
    server.reply("POST", kGroq, {.body = textReply("fine")});
    struct Case {
        QString mode, profession;
        bool starterTerms;
    };
    const QString developerTerm = ProfessionData::forProfession(u"developer"_s).starterVocabulary.value(0);
    // Searching for an empty string always succeeds, so without a term the check in the loop would
    // prove nothing.
    ASSERT_FALSE(developerTerm.isEmpty());
    // The profession's starter terms appear only in work mode and only for a profession that has
    // them; the other three cases each break one of these conditions.
    for (const Case &c : {Case{u"work"_s, u"developer"_s, true}, Case{u"personal"_s, u"developer"_s, false},
                          Case{u"work"_s, u"other"_s, false}, Case{u"work"_s, QString(), false}}) {
        server.reset();
        server.reply("POST", kGroq, {.body = textReply("fine")});
        config.setDictationMode(c.mode);
        config.setProfession(c.profession);
        make();
        // Called directly, since the helper passes neither preceding text nor terms from the
        // screen.
        transcriber->transcribe(audio, {}, u"the text before"_s, {u"ScreenTerm"_s}, 0.9f, 1.0);
        const std::string body = server.requests("POST", kGroq).at(0).body;
        // The user's own vocabulary comes before the terms from the screen, and the preceding text
        // follows after the full stop that ends the list.
        EXPECT_NE(body.find("Zeta, ScreenTerm"), std::string::npos) << body;
        EXPECT_NE(body.find(". the text before"), std::string::npos);
        // Compares presence with the flag, so a term that appears where it should not fails just
        // like a missing one.
        EXPECT_EQ(body.find(developerTerm.toStdString()) != std::string::npos, c.starterTerms)
            << c.mode.toStdString() << " " << c.profession.toStdString();
    }
    // SetUp does not set the dictation mode, so the test itself puts it back for the ones that
    // follow.
    config.setDictationMode(u"work"_s);
    config.setProfession({});
    qunsetenv("GROQ_API_KEY");
}

TEST_F(TranscriberFallbackTest, OfflineMode)
{
    qputenv("GROQ_API_KEY", "key");
    Config::shared().setOfflineMode(true);
    {
        SCOPED_TRACE("model downloaded, not loaded: the cloud first");
        server.reply("POST", kGroq, {.body = textReply("from the cloud")});
        LogTail log;
        make(std::make_shared<ScriptedPipeline>(u"from the device"_s), /*downloaded=*/true);
        EXPECT_EQ(transcribe(), u"From the cloud"_s);
        EXPECT_TRUE(log.contains(u"[Murmo] Offline mode enabled but model not ready yet — falling back to cloud"_s));
        EXPECT_EQ(setUps, 0) << "the recogniser is set up only as a fallback";
    }
    {
        SCOPED_TRACE("model downloaded, not loaded, cloud fails: loaded and used");
        // Drops the successful answer and the recorded requests of the block above, so the count
        // below starts from zero.
        server.reset();
        server.reply("POST", kGroq, {.status = 500, .body = "down"});
        LogTail log;
        make(std::make_shared<ScriptedPipeline>(u"from the device"_s), /*downloaded=*/true);
        EXPECT_EQ(transcribe(), u"From the device"_s);
        EXPECT_EQ(count(kGroq), 1u);
        // The model was only on disk; the failed request caused the one load.
        EXPECT_EQ(setUps, 1);
        EXPECT_TRUE(log.contains(u"[Murmo] Cloud transcription failed (networkError(\"Groq API error 500: down\")) — "
                                 u"falling back to local model"_s))
            << log.text().toStdString();
        // A result from the device leaves no metadata behind.
        EXPECT_FALSE(transcriber->lastMeta());
    }
    {
        SCOPED_TRACE("loaded: on the device, no upload");
        server.reset();
        make(std::make_shared<ScriptedPipeline>(u"from the device"_s), false, /*loaded=*/true);
        EXPECT_EQ(transcribe(), u"From the device"_s);
        EXPECT_EQ(count(kGroq), 0u);
    }
    {
        SCOPED_TRACE("loaded and failing: the error, no cloud request");
        server.reset();
        // A recogniser that is already loaded is the first choice in offline mode, so its error
        // goes straight to the caller and the audio is not uploaded instead.
        make(std::make_shared<ScriptedPipeline>(QString(), /*fails=*/true), false, /*loaded=*/true);
        EXPECT_THROW(transcribe(), WhisperError);
        EXPECT_EQ(count(kGroq), 0u);
    }
    Config::shared().setOfflineMode(false);
    qunsetenv("GROQ_API_KEY");
}

TEST_F(TranscriberFallbackTest, CloudFailureFallback)
{
    qputenv("GROQ_API_KEY", "key");
    server.reply("POST", kGroq, {.status = 500, .body = "down"});
    {
        SCOPED_TRACE("no model: the cloud error");
        // A pipeline is on offer but no model file exists, so it is never created. This block has
        // to stay first: the ones below write the file into the same folder and leave it there.
        make(std::make_shared<ScriptedPipeline>(u"x"_s));
        try {
            transcribe();
            ADD_FAILURE() << "no error";
        } catch (const TranscriberError &error) {
            EXPECT_EQ(error.describe(), u"networkError(\"Groq API error 500: down\")"_s);
        }
        EXPECT_EQ(setUps, 0);
    }
    {
        SCOPED_TRACE("a model that cannot be loaded: the cloud error");
        // createPipeline throws a WhisperError, but the caller gets the cloud's error, which is
        // the reason the model was needed at all. The count shows that loading was tried once.
        make(nullptr, /*downloaded=*/true);
        EXPECT_THROW(transcribe(), TranscriberError);
        EXPECT_EQ(setUps, 1);
    }
    {
        SCOPED_TRACE("the device fails too: its error");
        // Here the model loads and then fails on the audio, so the recogniser's error replaces the
        // one from the cloud.
        make(std::make_shared<ScriptedPipeline>(QString(), true), /*downloaded=*/true);
        EXPECT_THROW(transcribe(), WhisperError);
    }
    {
        SCOPED_TRACE("a request the dictation's cancel aborted: no fallback");
        make(std::make_shared<ScriptedPipeline>(u"device"_s), /*downloaded=*/true);
        // The flag is already true when the request starts. The scope holds until the end of the
        // block, so the next block is not cancelled.
        const Http::CancelScope scope(std::make_shared<std::atomic<bool>>(true));
        const LogTail log;
        // The cancelled request comes out as a TransportError. Falling back here would carry on
        // with work the user has just stopped.
        EXPECT_THROW(transcribe(), TransportError);
        EXPECT_EQ(setUps, 0);
        EXPECT_FALSE(log.contains(u"falling back to local model"_s));
    }
    {
        SCOPED_TRACE("an empty cloud transcript is a success");
        server.reset();
        // Silence can rightly give an empty text, so the fallback depends on an error and not on
        // an empty result.
        server.reply("POST", kGroq, {.body = textReply("")});
        make(std::make_shared<ScriptedPipeline>(u"device"_s), /*downloaded=*/true);
        EXPECT_EQ(transcribe(), QString());
        EXPECT_EQ(setUps, 0);
    }
    qunsetenv("GROQ_API_KEY");
}

TEST_F(TranscriberFallbackTest, GeneratedModelServesAsTheFallback)
{
    // The real recogniser on the generated tiny model, found downloaded but not loaded.
    TinyWhisperModel model;
    model.steerToLanguage = u"en"_s;
    // The path comes from WhisperPipeline so that the download check and the loader find the file
    // under the name they expect.
    const QString path = WhisperPipeline::modelPath(modelFolder, u"small"_s);
    model.write(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The generated bytes match no published model, so their own checksum is handed over as the
    // expected one.
    const QByteArray sha1 = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
    local = std::make_shared<LocalTranscriber>(LocalTranscriber::Options{.modelFolder = modelFolder, .expectedSha1 = sha1});
    // With no backend address, no keychain item and no key in the environment, the cloud attempt
    // ends for lack of a key and the device takes over.
    backend = std::make_shared<BackendClient>(BackendClient::Params{.origin = {}});
    transcriber = std::make_unique<Transcriber>(Transcriber::Params{
        .termFrequencyPath = TestEnvironment::home() + u"/tf.json"_s,
        .local = local,
        .isModelDownloaded = [this] { return LocalTranscriber::isModelDownloaded(modelFolder); },
        .backend = backend,
        .loadKeychain = [](const QString &) { return std::optional<QString>(); }});
    LogTail log;
    EXPECT_EQ(transcribe(), QString()); // the steered model stops at once
    // An empty transcript alone would not show that the model ran, so the log and the loaded
    // pipeline are checked too.
    EXPECT_TRUE(log.contains(u"falling back to local model"_s));
    EXPECT_TRUE(log.contains(u"[Murmo] LocalTranscriber: Ready (small)"_s));
    EXPECT_TRUE(local->pipeline());
}

TEST_F(TranscriberFallbackTest, RejectedKeyIsReloadedOnce)
{
    backendConfig({{"groq_api_key", "old"}});
    Transcriber &t = make();
    t.configure();
    EXPECT_EQ(t.groqKey(), u"old"_s);

    // The key was rotated on the backend.
    server.reset();
    backendConfig({{"groq_api_key", "new"}});
    // The answers are given in this order: the old key is refused, and the upload with the
    // reloaded key succeeds.
    server.reply("POST", kGroq, {.status = 401, .body = R"({"error":"invalid key"})"});
    server.reply("POST", kGroq, {.body = textReply("hello again")});
    EXPECT_EQ(transcribe(), u"Hello again"_s);
    ASSERT_EQ(count(kGroq), 2u);
    EXPECT_EQ(authorization(kGroq, 0), "Bearer old");
    EXPECT_EQ(authorization(kGroq, 1), "Bearer new");
    EXPECT_EQ(server.requests("GET", kConfig).size(), 1u) << "the cached configuration was dropped";
    EXPECT_EQ(t.groqKey(), u"new"_s);

    // A key that is rejected and not replaced: one request, the error.
    server.reset();
    // The backend still hands out the key that was just refused, so sending the audio again could
    // only fail the same way.
    backendConfig({{"groq_api_key", "new"}});
    server.reply("POST", kGroq, {.status = 403, .body = "forbidden"});
    EXPECT_THROW(transcribe(), TranscriberError);
    EXPECT_EQ(count(kGroq), 1u);

    // Other statuses are not a reason to reload.
    server.reset();
    // A rate limit says nothing about the key, so the configuration is not fetched again.
    server.reply("POST", kGroq, {.status = 429, .body = "slow down"});
    EXPECT_THROW(transcribe(), TranscriberError);
    EXPECT_EQ(server.requests("GET", kConfig).size(), 0u);
}

TEST_F(TranscriberFallbackTest, HallucinationsGiveNothing)
{
    qputenv("GROQ_API_KEY", "key");
    server.reply("POST", kGroq, {.body = textReply("Thank you.")});
    make(std::make_shared<ScriptedPipeline>(u"Thank you."_s), false, false);
    LogTail log;
    // Both the stock phrase and the low speech ratio matter: the filter is there for text that a
    // recogniser makes up when there is hardly any speech.
    EXPECT_EQ(transcribe(0.1f), QString());
    EXPECT_TRUE(log.contains(u"[Murmo] Filtered hallucination: 'Thank you.' (speech ratio: 10%)"_s)) << log.text().toStdString();

    // Offline, the same on the device, with its own line.
    Config::shared().setOfflineMode(true);
    make(std::make_shared<ScriptedPipeline>(u"Thank you."_s), false, /*loaded=*/true);
    // The logged percentage is cut off, not rounded: 0.257 shows as 25%.
    EXPECT_EQ(transcribe(0.257f), QString());
    EXPECT_TRUE(log.contains(u"[Murmo] Filtered hallucination (local): 'Thank you.' (speech ratio: 25%)"_s));
    Config::shared().setOfflineMode(false);
    qunsetenv("GROQ_API_KEY");
}

TEST_F(TranscriberFallbackTest, ConfigureReadsTheBackend)
{
    backendConfig({{"groq_api_key", "g"}, {"deepgram_api_key", "d"}, {"transcription_provider", "deepgram"}});
    Transcriber &t = make();
    // Before configure() the provider is Groq, whatever the backend would say.
    EXPECT_EQ(t.transcriptionProvider(), u"groq"_s);
    LogTail log;
    t.configure();
    EXPECT_EQ(t.transcriptionProvider(), u"deepgram"_s);
    EXPECT_EQ(t.deepgramKey(), u"d"_s);
    EXPECT_EQ(t.groqKey(), u"g"_s);
    EXPECT_TRUE(log.contains(u"[Murmo] Transcriber ready (provider: deepgram)"_s));

    // Without any Groq key: nothing logged.
    server.reset();
    // A number instead of a string counts as no key and must not make configure() fail.
    backendConfig({{"groq_api_key", 5}});
    // This replaces the transcriber behind `t`, which must not be used from here on.
    Transcriber &u = make();
    // A new tail, because the first one already holds the ready line from above.
    LogTail quiet;
    u.configure();
    EXPECT_FALSE(u.groqKey());
    EXPECT_FALSE(quiet.contains(u"Transcriber ready"_s));
}

} // namespace
