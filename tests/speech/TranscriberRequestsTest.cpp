/*
 * Pins down the requests Transcriber sends to Groq, xAI and Deepgram and what it makes of their
 * replies. Request bodies, queries, time limits and reply parsers are static functions checked on
 * literal data. Whole calls go through ProviderTest: a test queues a reply on the fake server,
 * makes the call, then inspects the recorded request, the returned text, lastMeta and the log.
 * Failures come in three types: TranscriberError for a refused or unusable reply, TransportError
 * for a failed connection or time-out, and AudioFileError for an input that cannot be read.
 */
#include "Transcriber.h"

#include "Config.h"
#include "DataFolder.h"
#include "FakeHttpServer.h"
#include "LogTail.h"
#include "TestEnvironment.h"
#include "TinyWhisperModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const std::string kGroqPath = "/openai/v1/audio/transcriptions";
// Tests search the log for this text, so it must be distinctive enough not to turn up there by
// chance.
const QString kKey = u"gsk_secret_test_key_123"_s;

std::string str(const QString &text)
{
    return text.toStdString();
}

// A fake server playing one provider, the settings the requests read, and an instance with a
// fixed boundary.
class ProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_ = Config::shared().snapshot();
        // Automatic language and no vocabulary give the smallest request; a test adds only what it
        // is about.
        Config::shared().setLanguage(u"auto"_s);
        Config::shared().setCustomVocabulary({});
        // All three services share one server and are told apart by the request path.
        qputenv("ORVELLA_GROQ_URL", server_.origin().c_str());
        qputenv("ORVELLA_XAI_URL", server_.origin().c_str());
        qputenv("ORVELLA_DEEPGRAM_URL", server_.origin().c_str());
        QDir().mkpath(folder());
    }
    void TearDown() override
    {
        // Only the settings changed by SetUp are restored. A test that changes others must extend
        // this.
        Config::shared().setLanguage(saved_.language);
        Config::shared().setCustomVocabulary(saved_.customVocabulary);
        qunsetenv("ORVELLA_GROQ_URL");
        qunsetenv("ORVELLA_XAI_URL");
        qunsetenv("ORVELLA_DEEPGRAM_URL");
    }

    static QString folder() { return TestEnvironment::home() + u"/requests"_s; }
    static QString writeAudio(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder() + u"/"_s + name;
        TestEnvironment::writeFile(path, bytes);
        return path;
    }
    // Upload copies still in the private temporary folder.
    static QStringList uploadCopies()
    {
        // The pattern has to match the names given to upload copies, otherwise the list would be
        // empty whether or not they were deleted.
        return QDir(DataFolder::privateTempDir()).entryList({u"murmo_pre_*"_s}, QDir::Files);
    }

    // Declared before the instance and so destroyed after it: the server outlives its client.
    FakeHttpServer server_;
    // Built before SetUp runs, so the service addresses set there take effect only because they
    // are looked up for each request. The fixed boundary makes whole bodies comparable.
    Transcriber transcriber_{{.termFrequencyPath = folder() + u"/terms.json"_s,
                              .newBoundary = [] { return u"BOUNDARY-1"_s; }}};

private:
    Config::Values saved_;
};

} // namespace

// --- The bound on a request ---------------------------------------------------------------------

// A transcription request is bounded as a whole by its audio's length, read from the file's
// header whatever the sample format, within the service's own limit.
TEST(TranscriptionRequestBound, FollowsTheAudiosLength)
{
    // The samples' chunk header starts at byte 36, after 12 bytes of RIFF header and 24 of format
    // chunk. The inserted 14 bytes are a name, a size of 5, five bytes of content and one of
    // padding. A reader that forgot the padding would look for the next chunk one byte too early.
    // The length is given because the literal contains zeros.
    QByteArray withList = makeWav(std::vector<float>(16000 * 3), 1, 16000, WavFormat::Pcm16);
    // A LIST chunk of odd size (padded) before the samples, as some writers put one.
    withList.insert(36, QByteArray("LIST\x05\0\0\0abcde\0", 14));
    // Without a usable header the length is estimated at 32,000 bytes per second, which is 16,000
    // samples of 2 bytes: 64,000 bytes count as 2 s, and the 30 bytes of the cut header as just
    // under a millisecond.
    const struct {
        const char *name;
        QByteArray wav;
        double seconds;
    } cases[] = {
        {"16-bit upload copy", makeWav(std::vector<float>(16000 * 2), 1, 16000, WavFormat::Pcm16), 2.0},
        {"32-bit float chunk", makeWav(std::vector<float>(16000 * 2)), 2.0},
        {"48 kHz stereo", makeWav(std::vector<float>(48000 * 2 * 5), 2, 48000), 5.0},
        {"a chunk before the samples", withList, 3.0},
        {"no WAV header: its size as the upload's format", QByteArray(64'000, 'x'), 2.0},
        {"a header cut short", makeWav(std::vector<float>(16000)).left(30), 30 / 32'000.0},
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(Transcriber::wavSeconds(c.wav), c.seconds, 1e-3) << c.name;
        // The limit is a fixed margin plus two seconds for each second of audio, with fractions of
        // a millisecond cut off.
        EXPECT_EQ(Transcriber::requestBoundMs(c.wav, 600'000), int(Transcriber::requestMarginMs + 2'000 * c.seconds))
            << c.name;
    }
    // A four-minute chunk within Groq's limit; Deepgram's 30 s limit holds.
    const QByteArray chunk = makeWav(std::vector<float>(16000 * 240), 1, 16000, WavFormat::Pcm16);
    // 240 s give 480,000 ms, and the margin of 15,000 makes 495,000, still below the service's
    // 600,000. With a service limit of 30,000 the smaller value wins.
    EXPECT_EQ(Transcriber::requestBoundMs(chunk, 600'000), 495'000);
    EXPECT_EQ(Transcriber::requestBoundMs(chunk, 30'000), 30'000);
}

// A service that answers 200 and then trickles its reply a byte at a time (a stalled proxy):
// the request ends at its bound as a time-out, a transport failure like a dead network's.
TEST_F(ProviderTest, ATricklingReplyEndsAtTheRequestsBound)
{
    // The trickle goes on well past the one-second bound set below, so the body cannot be complete
    // in time.
    server_.reply("POST", kGroqPath, {.body = R"({"text":"never whole"})", .trickle = std::chrono::seconds(8)});
    qputenv("ORVELLA_REQUEST_BOUND_MS", "1000"); // the test's short bound in place of 17 s
    const QByteArray audio = makeWav(std::vector<float>(16000), 1, 16000, WavFormat::Pcm16);
    try {
        transcriber_.transcribeGroq(audio, u"a.wav"_s, kKey, std::nullopt, QString(), 1);
        // Reached only if the call returns normally, which would otherwise pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const TransportError &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(u"timeout"_s)) << error.what();
    }
    // The variable applies to the whole process and would shorten the requests of later tests.
    qunsetenv("ORVELLA_REQUEST_BOUND_MS");
    // A single request shows that a time-out is not retried inside this call.
    EXPECT_EQ(server_.requests("POST", kGroqPath).size(), 1u);
}

// --- Groq -------------------------------------------------------------------------------------

using GroqRequest = ProviderTest;

TEST_F(GroqRequest, SendsTheMultipartBodyByteForByte)
{
    Config::shared().setLanguage(u"de"_s);
    server_.reply("POST", kGroqPath, {.body = R"({"text":" Hallo Welt \n"})"});
    // Holds a zero byte and a line break with two hyphens, which is how a delimiter begins, so the
    // audio must be copied by length and left unescaped. The twelfth byte is the literal's own
    // terminating zero.
    const QByteArray audio("RIFF\x00\x01\r\n--x", 12);

    LogTail log;
    const QString text = transcriber_.transcribeGroq(audio, u"murmo_pre_A.wav"_s, kKey, u"Kubernetes, Redis."_s,
                                                     QString(), 4.0);
    EXPECT_EQ(text, u"Hallo Welt"_s);

    // Compared as one string, so the order of the parts counts as well as their content. The audio
    // is added with its size, since a plain C string would end at the first zero.
    const std::string expected = std::string("--BOUNDARY-1\r\n"
        "Content-Disposition: form-data; name=\"file\"; filename=\"murmo_pre_A.wav\"\r\n"
        "Content-Type: audio/wav\r\n\r\n") + std::string(audio.constData(), std::size_t(audio.size())) + "\r\n"
        "--BOUNDARY-1\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\nwhisper-large-v3-turbo\r\n"
        "--BOUNDARY-1\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\nde\r\n"
        "--BOUNDARY-1\r\nContent-Disposition: form-data; name=\"response_format\"\r\n\r\nverbose_json\r\n"
        "--BOUNDARY-1\r\nContent-Disposition: form-data; name=\"prompt\"\r\n\r\nKubernetes, Redis.\r\n"
        "--BOUNDARY-1\r\nContent-Disposition: form-data; name=\"temperature\"\r\n\r\n0.0\r\n"
        "--BOUNDARY-1--\r\n";
    const auto requests = server_.requests("POST", kGroqPath);
    ASSERT_EQ(requests.size(), 1u);
    const auto &request = requests[0];
    EXPECT_EQ(request.body, expected);
    EXPECT_EQ(request.bearer(), str(kKey));
    // The header has to name the same boundary that separates the parts, or the server cannot
    // split the body.
    EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=BOUNDARY-1");
    // Stops the test here on a mismatch, because the lines below index into the parts.
    ASSERT_EQ(request.parts.size(), 6u) << request.multipartError;
    EXPECT_EQ(request.parts[0].filename, "murmo_pre_A.wav");
    EXPECT_EQ(request.parts[0].body, std::string(audio.constData(), std::size_t(audio.size())));
    EXPECT_EQ(request.part("prompt")->body, "Kubernetes, Redis.");

    // Sizes are whole kilobytes rounded down, so 12 bytes show as 0KB. The prompt "Kubernetes,
    // Redis." counts as two terms.
    EXPECT_TRUE(log.contains(u"[Murmo] Uploading 0KB to Groq with 2 prompt term(s)..."_s)) << str(log.text());
    EXPECT_TRUE(log.text().contains(QRegularExpression(u"\\[Murmo\\] Groq responded in \\d+\\.\\d\\ds \\(status 200\\)"_s)));
    EXPECT_FALSE(log.contains(kKey));
    EXPECT_FALSE(transcriber_.lastMeta());   // no segments: left unset
}

TEST_F(GroqRequest, LeavesOutTheLanguageForAutoAndAnEmptyPrompt)
{
    server_.reply("POST", kGroqPath, {.body = R"({"text":"ok"})"});
    // A missing prompt and an empty one must behave alike: no prompt part and a count of 0.
    for (const std::optional<QString> &prompt : {std::optional<QString>(), std::optional<QString>(QString())}) {
        LogTail log;
        // Passing "code" here switches to dev mode, which changes the log line but adds no part to
        // the body. 1500 bytes are logged as 1KB.
        transcriber_.transcribeGroq(QByteArray(1500, 'a'), u"a.wav"_s, kKey, prompt, u"code"_s, 2.0);
        EXPECT_TRUE(log.contains(u"[Murmo] Uploading 1KB to Groq (dev mode) with 0 prompt term(s)..."_s))
            << str(log.text());
    }
    // Both runs of the loop above are recorded, so each request is checked here.
    for (const auto &request : server_.requests("POST", kGroqPath)) {
        std::vector<std::string> names;
        for (const auto &part : request.parts)
            names.push_back(part.name);
        EXPECT_EQ(names, (std::vector<std::string>{"file", "model", "response_format", "temperature"}));
    }
}

TEST(GroqReply, FiltersSegmentsByDurationThresholds)
{
    struct Case {
        const char *name;
        double duration;
        double noSpeech;
        double logprob;
        const char *logLine;   // nullptr: kept
    };
    // Clips under 3 s drop a segment above 0.95 no-speech or below -1.80 log-probability; from 3 s
    // on, and for a duration of 0, the limits are 0.70 and -1.00. So 0.9 with -1.5 passes at 2 s
    // but fails at 5 s. Both values fail there, yet only the no-speech line is logged because that
    // test comes first.
    const Case cases[] = {
        {"short clip keeps an uncertain segment", 2.0, 0.9, -1.5, nullptr},
        {"long clip: no-speech test first", 5.0, 0.9, -1.5,
         "[Murmo] Skipping low-confidence segment (no_speech=0.90, threshold=0.70): 'words here'"},
        {"long clip: low log-probability", 5.0, 0.1, -1.5,
         "[Murmo] Skipping low-logprob segment (avg_logprob=-1.50, threshold=-1.00): 'words here'"},
        {"exactly 3 s uses the long thresholds", 3.0, 0.1, -1.5,
         "[Murmo] Skipping low-logprob segment (avg_logprob=-1.50, threshold=-1.00): 'words here'"},
        {"no-speech equal to the threshold is kept", 5.0, 0.7, -0.2, nullptr},
        {"log-probability equal to the threshold is kept", 5.0, 0.1, -1.0, nullptr},
        {"zero duration uses the long thresholds", 0.0, 0.8, -0.2,
         "[Murmo] Skipping low-confidence segment (no_speech=0.80, threshold=0.70): 'words here'"},
        {"short clip: its own no-speech threshold", 1.0, 0.96, -0.2,
         "[Murmo] Skipping low-confidence segment (no_speech=0.96, threshold=0.95): 'words here'"},
        {"short clip: its own log-probability threshold", 2.9, 0.1, -1.81,
         "[Murmo] Skipping low-logprob segment (avg_logprob=-1.81, threshold=-1.80): 'words here'"},
    };
    for (const Case &c : cases) {
        // The nested braces make "segments" an array of one object. The outer text "all" differs
        // on purpose: it must not appear in the result once there are segments.
        const QByteArray body = QByteArray::fromStdString(
            nlohmann::json{{"text", "all"},
                           {"segments", {{{"text", " words here "}, {"no_speech_prob", c.noSpeech}, {"avg_logprob", c.logprob}}}}}
                .dump());
        const auto reply = Transcriber::parseGroqReply(body, c.duration);
        ASSERT_TRUE(reply.meta) << c.name;
        if (c.logLine) {
            // Dropping every segment gives an empty transcript, not a return to the outer text.
            // The summary exists but keeps its default values.
            EXPECT_EQ(reply.transcript, QString()) << c.name;
            EXPECT_EQ(reply.logLines, QStringList{QString::fromUtf8(c.logLine)}) << c.name;
            EXPECT_EQ(*reply.meta, TranscriptionMeta{}) << c.name;
        } else {
            EXPECT_EQ(reply.transcript, u"words here"_s) << c.name;
            EXPECT_TRUE(reply.logLines.isEmpty()) << c.name;
            EXPECT_DOUBLE_EQ(reply.meta->avgConfidence, c.logprob) << c.name;
        }
    }
}

TEST(GroqReply, SummarisesKeptSegmentsAndToleratesBadFields)
{
    // Segments without usable text are left out of everything: the blank one, the one with a
    // number as text and the one with no text. Kept texts are joined with single spaces.
    const QByteArray body = R"({"text":"ignored","segments":[
        {"text":" First ","avg_logprob":-0.6,"no_speech_prob":0.1},
        {"text":"Second","avg_logprob":-0.5,"no_speech_prob":0.3},
        {"text":"   ","avg_logprob":-0.1},
        {"text":"Third\n","avg_logprob":-0.1,"no_speech_prob":0.31},
        {"text":42,"avg_logprob":"bad","no_speech_prob":null},
        {"avg_logprob":-0.2}
    ]})";
    const auto reply = Transcriber::parseGroqReply(body, 10);
    EXPECT_EQ(reply.transcript, u"First Second Third"_s);
    ASSERT_TRUE(reply.meta);
    // Three segments count, so the mean is -1.2 / 3 = -0.4. Including the blank or textless ones
    // would shift it.
    EXPECT_NEAR(reply.meta->avgConfidence, (-0.6 - 0.5 - 0.1) / 3, 1e-12);
    // A segment is listed when its log-probability is below -0.5 or its no-speech value above 0.3.
    // "First" has -0.6 and "Third" 0.31, while "Second" sits exactly on both limits and is left
    // out. Spaces are trimmed here, but the line break stays.
    EXPECT_EQ(reply.meta->lowConfidenceRanges, (QStringList{u"First"_s, u"Third\n"_s}));

    struct Case {
        const char *name;
        QByteArray body;
        QString transcript;
        bool meta;
    };
    // Unusable or empty segments fall back to the outer text without a summary. Segments that were
    // all skipped do not: the result is empty, with a summary.
    const Case cases[] = {
        {"empty segments: text", R"({"text":"  hi  ","segments":[]})", u"hi"_s, false},
        {"segments not an array", R"({"text":"hi","segments":{}})", u"hi"_s, false},
        {"segments not all objects", R"({"text":"hi","segments":[1]})", u"hi"_s, false},
        {"text of the wrong type", R"({"text":5})", QString(), false},
        {"all skipped", R"({"text":"x","segments":[{"text":"a","no_speech_prob":0.99}]})", QString(), true},
    };
    for (const Case &c : cases) {
        const auto parsed = Transcriber::parseGroqReply(c.body, 10);
        EXPECT_EQ(parsed.transcript, c.transcript) << c.name;
        EXPECT_EQ(parsed.meta.has_value(), c.meta) << c.name;
    }
    // Valid JSON is not enough: an array or a bare string at the top is rejected like broken text.
    for (const QByteArray &bad : {QByteArray("not json"), QByteArray("[]"), QByteArray("\"text\""), QByteArray()}) {
        try {
            Transcriber::parseGroqReply(bad, 10);
            ADD_FAILURE() << bad.constData();
        } catch (const TranscriberError &error) {
            EXPECT_EQ(error.kind(), TranscriberError::Kind::invalidResponse);
        }
    }
}

TEST_F(GroqRequest, ReportsErrorStatusesAndBrokenReplies)
{
    // A service that quotes the rejected key: the key never reaches the error or the log.
    server_.reply("POST", kGroqPath, {.status = 401, .body = str(u"{\"error\":\"Invalid API Key "_s + kKey + u"\"}"_s)});
    LogTail log;
    try {
        transcriber_.transcribeGroq("x", u"a.wav"_s, kKey, std::nullopt, QString(), 1);
        ADD_FAILURE() << "no error";
    } catch (const TranscriberError &error) {
        EXPECT_EQ(error.kind(), TranscriberError::Kind::networkError);
        // The service's reply is quoted in the message, so the key has to be replaced before the
        // text is built into the error.
        EXPECT_EQ(error.message(), u"Groq API error 401: {\"error\":\"Invalid API Key [redacted]\"}"_s);
        EXPECT_EQ(error.describe(), u"networkError(\"Groq API error 401: {\\\"error\\\":\\\"Invalid API Key [redacted]\\\"}\")"_s);
    }
    EXPECT_TRUE(log.text().contains(QRegularExpression(u"Groq responded in \\d+\\.\\d\\ds \\(status 401\\)"_s)));
    EXPECT_FALSE(log.contains(kKey));

    server_.reset();
    // These bytes are not valid UTF-8, so the message says "unknown" in place of the body.
    server_.reply("POST", kGroqPath, {.status = 500, .body = "\xff\xfe broken"});
    try {
        transcriber_.transcribeGroq("x", u"a.wav"_s, kKey, std::nullopt, QString(), 1);
        ADD_FAILURE() << "no error";
    } catch (const TranscriberError &error) {
        EXPECT_EQ(error.message(), u"Groq API error 500: unknown"_s);
    }

    server_.reset();
    // The status is 200 here, so the error comes from parsing the body.
    server_.reply("POST", kGroqPath, {.body = "<html>"});
    EXPECT_THROW(transcriber_.transcribeGroq("x", u"a.wav"_s, kKey, std::nullopt, QString(), 1), TranscriberError);

    // The existing instance picks up the new address on its next call. With no reply at all the
    // error is a TransportError.
    qputenv("ORVELLA_GROQ_URL", "http://127.0.0.1:1");   // nothing listens there
    EXPECT_THROW(transcriber_.transcribeGroq("x", u"a.wav"_s, kKey, std::nullopt, QString(), 1), TransportError);
}

TEST_F(GroqRequest, SetsLastMetaFromSegments)
{
    // The reply has no outer text, so the transcript must come from the segment.
    server_.reply("POST", kGroqPath,
                  {.body = R"({"segments":[{"text":"hello","avg_logprob":-0.25,"no_speech_prob":0.01}]})"});
    EXPECT_EQ(transcriber_.transcribeGroq("x", u"a.wav"_s, kKey, std::nullopt, QString(), 1), u"hello"_s);
    EXPECT_EQ(transcriber_.lastMeta(), (TranscriptionMeta{-0.25, {}}));
}

// --- xAI --------------------------------------------------------------------------------------

using XaiRequest = ProviderTest;

TEST(XaiBody, NamesOnlyTheTwentyFiveLanguages)
{
    const QStringList named = {u"ar"_s, u"cs"_s, u"da"_s, u"nl"_s, u"en"_s, u"fil"_s, u"fr"_s, u"de"_s, u"hi"_s,
                               u"id"_s, u"it"_s, u"ja"_s, u"ko"_s, u"mk"_s, u"ms"_s, u"fa"_s, u"pl"_s, u"pt"_s,
                               u"ro"_s, u"ru"_s, u"es"_s, u"sv"_s, u"th"_s, u"tr"_s, u"vi"_s};
    const std::string fileOnly = "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f.wav\"\r\n"
                                 "Content-Type: audio/wav\r\n\r\nAUDIO\r\n";
    for (const QString &code : named) {
        // A listed code adds two parts, the language and format=true. Any other value adds neither
        // and leaves only the file.
        const std::string expected = fileOnly + "--B\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\n"
            + str(code) + "\r\n--B\r\nContent-Disposition: form-data; name=\"format\"\r\n\r\ntrue\r\n--B--\r\n";
        EXPECT_EQ(Transcriber::xaiRequestBody("AUDIO", u"f.wav"_s, u"B"_s, code).toStdString(), expected) << str(code);
    }
    // Codes are compared exactly: capitals or a region suffix do not match.
    for (const QString &code : {u"auto"_s, u"zh"_s, u"EN"_s, u"en-US"_s, QString()})
        EXPECT_EQ(Transcriber::xaiRequestBody("AUDIO", u"f.wav"_s, u"B"_s, code).toStdString(), fileOnly + "--B--\r\n")
            << str(code);
    // Together with the loop above, this shows that the list holds no code beyond those named.
    EXPECT_EQ(Transcriber::xaiLanguages().size(), 25);
}

TEST_F(XaiRequest, UploadsTheCopyAndDeletesItOnEveryOutcome)
{
    // The input holds 32-bit float samples, whereas the upload is a 16-bit copy, so the size check
    // below also proves the conversion.
    const QString input = writeAudio(u"chunk.wav"_s, makeWav(testSignal(2.0)));
    Config::shared().setLanguage(u"en"_s);
    // Replies are served in the order they are queued: the first call gets this one, the second
    // the 401.
    server_.reply("POST", "/v1/stt", {.body = R"({"language":"en"})"});   // no "text"
    server_.reply("POST", "/v1/stt", {.status = 401, .body = R"({"error":"unauthorised"})"});

    // Set beforehand so that the test can tell a cleared summary from one that was never set.
    transcriber_.setLastMeta(TranscriptionMeta{-1, {}});
    LogTail log;
    // A reply without "text" counts as an empty transcript, not as an error.
    EXPECT_EQ(transcriber_.transcribeXAI(input, kKey, u"kitty"_s), QString());
    EXPECT_FALSE(transcriber_.lastMeta());
    EXPECT_TRUE(uploadCopies().isEmpty());
    EXPECT_TRUE(QFile::exists(input));

    const auto request = server_.requests("POST", "/v1/stt").at(0);
    EXPECT_EQ(request.bearer(), str(kKey));
    ASSERT_EQ(request.parts.size(), 3u) << request.multipartError;
    // The name sent is that of the temporary copy, an upper-case UUID behind a prefix, and not the
    // input's name.
    EXPECT_TRUE(QString::fromStdString(request.parts[0].filename)
                    .contains(QRegularExpression(u"^murmo_pre_[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.wav$"_s)))
        << request.parts[0].filename;
    // 2 s as 16-bit mono: 64000 bytes of samples.
    EXPECT_EQ(request.parts[0].body.size(), 44u + 64000u);
    EXPECT_EQ(request.part("language")->body, "en");
    EXPECT_EQ(request.part("format")->body, "true");
    // 64,044 bytes with the header make 62 whole kilobytes.
    EXPECT_TRUE(log.contains(u"[Murmo] Uploading 62KB to xAI Grok (dev mode)..."_s)) << str(log.text());
    EXPECT_TRUE(log.text().contains(QRegularExpression(u"Grok responded in \\d+\\.\\d\\ds \\(status 200\\)"_s)));

    try {
        transcriber_.transcribeXAI(input, kKey, QString());
        ADD_FAILURE() << "no error";
    } catch (const TranscriberError &error) {
        EXPECT_EQ(error.message(), u"Grok API error 401: {\"error\":\"unauthorised\"}"_s);
    }
    EXPECT_TRUE(uploadCopies().isEmpty());
    EXPECT_TRUE(QFile::exists(input));

    // An input that cannot be read: nothing is sent, the read error comes through.
    EXPECT_THROW(transcriber_.transcribeXAI(folder() + u"/missing.wav"_s, kKey, QString()), AudioFileError);
    // Still the two earlier requests: the missing file failed before anything was sent.
    EXPECT_EQ(server_.requests("POST", "/v1/stt").size(), 2u);
    EXPECT_TRUE(uploadCopies().isEmpty());
}

// --- Deepgram ---------------------------------------------------------------------------------

using DeepgramRequest = ProviderTest;

TEST(DeepgramQuery, EscapesEveryValue)
{
    QStringList twentyFive;
    for (int i = 1; i <= 25; ++i)
        twentyFive.append(u"t%1"_s.arg(i));
    QString twenty;
    for (int i = 1; i <= 20; ++i)
        twenty += u"&keyterm=t%1:2"_s.arg(i);

    struct Case {
        const char *name;
        QString language;
        bool developer;
        QStringList vocabulary;
        QString expected;
    };
    // Automatic language becomes detect_language=true. Developer mode turns punctuation and smart
    // formatting off explicitly. Terms and the language are percent-encoded as UTF-8, so "&"
    // becomes %26 and "é" %C3%A9, while the ":2" after a term is added unescaped.
    const Case cases[] = {
        {"auto", u"auto"_s, false, {}, u"model=nova-3&detect_language=true&smart_format=true"_s},
        {"developer mode with terms", u"en"_s, true, {u"Kubernetes"_s, u"camelCase"_s},
         u"model=nova-3&language=en&punctuate=false&smart_format=false&keyterm=Kubernetes:2&keyterm=camelCase:2"_s},
        {"a language outside the xAI set", u"zh"_s, false, {}, u"model=nova-3&language=zh&smart_format=true"_s},
        {"only the first 20 terms", u"auto"_s, false, twentyFive,
         u"model=nova-3&detect_language=true&smart_format=true"_s + twenty},
        {"reserved characters stay inside their value", u"auto"_s, false,
         {u"machine learning"_s, u"AT&T"_s, u"C++"_s, u"a=b#c"_s, u"caf\u00e9"_s},
         u"model=nova-3&detect_language=true&smart_format=true&keyterm=machine%20learning:2&keyterm=AT%26T:2"
         u"&keyterm=C%2B%2B:2&keyterm=a%3Db%23c:2&keyterm=caf%C3%A9:2"_s},
        {"an empty term is skipped", u"auto"_s, false, {QString(), u"x"_s},
         u"model=nova-3&detect_language=true&smart_format=true&keyterm=x:2"_s},
        {"a stored language cannot add parameters", u"en&punctuate=true"_s, false, {},
         u"model=nova-3&language=en%26punctuate%3Dtrue&smart_format=true"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Transcriber::deepgramQuery(c.language, c.developer, c.vocabulary), c.expected) << c.name;
}

TEST(DeepgramReply, ComputesConfidenceAndRejectsBrokenShapes)
{
    // Wraps one alternative in the smallest complete reply, so that each check varies only the
    // fields inside it.
    auto reply = [](const nlohmann::json &alternative) {
        return Transcriber::parseDeepgramReply(QByteArray::fromStdString(
            nlohmann::json{{"results", {{"channels", {{{"alternatives", {alternative}}}}}}}}.dump()));
    };
    // The confidence is stored as a natural logarithm: 1.0 gives 0 and 0.5 about -0.69. A missing,
    // zero or non-numeric value gives -2.0; for zero the logarithm would be minus infinity.
    EXPECT_EQ(reply({{"transcript", " hi "}}).meta, (TranscriptionMeta{-2.0, {}}));
    EXPECT_EQ(reply({{"transcript", "hi"}, {"confidence", 1.0}}).meta.avgConfidence, 0.0);
    EXPECT_DOUBLE_EQ(reply({{"confidence", 0.5}}).meta.avgConfidence, std::log(0.5));
    EXPECT_EQ(reply({{"confidence", 0}}).meta.avgConfidence, -2.0);
    EXPECT_EQ(reply({{"confidence", "0.9"}}).meta.avgConfidence, -2.0);
    EXPECT_EQ(reply({{"transcript", " hi \n"}}).transcript, u"hi"_s);
    EXPECT_EQ(reply({{"transcript", 7}}).transcript, QString());

    // Words below 0.7 are listed, and neighbours are joined into one range: 0.4 and 0.69 give
    // "they're there", with the punctuated form preferred. Exactly 0.7 is not listed, and neither
    // are words without a confidence, without usable text or of the wrong type.
    const auto words = reply({{"confidence", 0.8},
                              {"words", {{{"word", "fine"}, {"confidence", 0.95}},
                                         {{"word", "theyre"}, {"punctuated_word", "they're"}, {"confidence", 0.4}},
                                         {{"word", "there"}, {"confidence", 0.69}},
                                         {{"word", "edge"}, {"confidence", 0.7}},
                                         {{"word", "unrated"}},
                                         {{"punctuated_word", 5}, {"confidence", 0.1}},
                                         "not an object"}}});
    EXPECT_EQ(words.meta.lowConfidenceRanges, QStringList{u"they're there"_s});
    EXPECT_TRUE(reply({{"words", "none"}}).meta.lowConfidenceRanges.isEmpty());

    // Each body breaks a step on the way to the first alternative of the first channel. That is an
    // error, unlike a bad field inside the alternative, which only falls back to a default.
    const char *const broken[] = {
        "not json", "[]", R"({})", R"({"results":[]})", R"({"results":{}})", R"({"results":{"channels":[]}})",
        R"({"results":{"channels":{}}})", R"({"results":{"channels":[1]}})",
        R"({"results":{"channels":[{"alternatives":[]}]}})", R"({"results":{"channels":[{"alternatives":{}}]}})",
        R"({"results":{"channels":[{"alternatives":["x"]}]}})",
    };
    for (const char *body : broken) {
        try {
            Transcriber::parseDeepgramReply(body);
            ADD_FAILURE() << body;
        } catch (const TranscriberError &error) {
            EXPECT_EQ(error.kind(), TranscriberError::Kind::invalidResponse) << body;
        }
    }
}

TEST_F(DeepgramRequest, SendsTheFileAsItIsAndKeepsTheSummary)
{
    // Kept in memory to compare with the request: this service gets the file's own bytes, without
    // the 16-bit copy made for xAI.
    const QByteArray wav = makeWav(testSignal(0.5));
    const QString input = writeAudio(u"deep.wav"_s, wav);
    Config::shared().setLanguage(u"en"_s);
    Config::shared().setCustomVocabulary({u"AT&T"_s});
    server_.reply("POST", "/v1/listen",
                  {.body = R"({"results":{"channels":[{"alternatives":[{"transcript":"Call AT&T.","confidence":1.0}]}]}})"});

    LogTail log;
    EXPECT_EQ(transcriber_.transcribeDeepgram(input, kKey, QString()), u"Call AT&T."_s);
    EXPECT_EQ(transcriber_.lastMeta(), (TranscriptionMeta{0.0, {}}));
    const auto request = server_.requests("POST", "/v1/listen").at(0);
    EXPECT_EQ(request.query, "model=nova-3&language=en&smart_format=true&keyterm=AT%26T:2");
    // Deepgram expects the scheme "Token" here, not the "Bearer" used for the other two services.
    EXPECT_EQ(request.header("Authorization"), "Token " + str(kKey));
    EXPECT_EQ(request.header("Content-Type"), "audio/wav");
    EXPECT_EQ(request.body, wav.toStdString());
    EXPECT_TRUE(log.contains(u"[Murmo] Uploading %1KB to Deepgram..."_s.arg(wav.size() / 1024))) << str(log.text());
    EXPECT_TRUE(log.text().contains(QRegularExpression(u"Deepgram responded in \\d+\\.\\d\\ds \\(status 200\\)"_s)));
    EXPECT_TRUE(uploadCopies().isEmpty());

    // A failed request leaves the summary as it was.
    server_.reset();
    server_.reply("POST", "/v1/listen", {.status = 402, .body = "payment required"});
    try {
        transcriber_.transcribeDeepgram(input, kKey, QString());
        ADD_FAILURE() << "no error";
    } catch (const TranscriberError &error) {
        EXPECT_EQ(error.describe(), u"networkError(\"Deepgram API error 402: payment required\")"_s);
    }
    // Still the summary of the successful call above, so it must be replaced only after a reply
    // has been accepted.
    EXPECT_EQ(transcriber_.lastMeta(), (TranscriptionMeta{0.0, {}}));
    EXPECT_THROW(transcriber_.transcribeDeepgram(folder() + u"/none.wav"_s, kKey, QString()), AudioFileError);
}

TEST(TranscriberErrorText, RendersLikeItsCases)
{
    EXPECT_EQ(TranscriberError::noAPIKey().describe(), u"noAPIKey"_s);
    EXPECT_EQ(TranscriberError::invalidResponse().describe(), u"invalidResponse"_s);
    // The message is rendered like a string literal: quotes and backslashes get a backslash, and
    // the line break becomes \n, which keeps the text on one line.
    EXPECT_EQ(TranscriberError::networkError(u"a \"b\"\nc\\"_s).describe(), u"networkError(\"a \\\"b\\\"\\nc\\\\\")"_s);
    // A TransportError is shown by its bare message, with no case name around it.
    EXPECT_EQ(describeError(TransportError("timeout: after 30000 ms")), u"timeout: after 30000 ms"_s);
    EXPECT_EQ(describeError(TranscriberError::noAPIKey()), u"noAPIKey"_s);
}
