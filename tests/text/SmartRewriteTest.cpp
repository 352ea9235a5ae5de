/*
 * Drives the rewriting service against a local fake HTTP server and checks what is sent, what
 * comes back and what is logged. A test queues replies, chooses the model through Config and the
 * keys through the environment, makes the call, and then reads the recorded requests, waits and
 * log lines. Replies for a path are given out in order, and the last one repeats. Backend
 * settings, keyring, history, clock and retry wait are callbacks answered from the fixture's own
 * fields, so a test steers them by changing a field.
 */
#include "SmartRewrite.h"

#include "Config.h"
#include "FakeHttpServer.h"
#include "LogTail.h"
#include "RewriteInstructions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using json = nlohmann::json;
using namespace Qt::StringLiterals;

// Readable failure messages.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
using namespace std::chrono_literals;

namespace {

// Both services are played by one fake server, so the path alone tells them apart. The Gemini path
// contains the model name, so a request for another model would not meet the queued reply.
const std::string kGeminiPath = "/v1beta/models/gemini-2.0-flash:generateContent";
const std::string kGroqPath = "/openai/v1/chat/completions";
// Both keys contain SECRET, the word that KeysStayOutOfAddressesAndLog searches for. A new test
// key has to keep it, or that test would pass without checking anything.
const char *const kGeminiKey = "gem-SECRET-key-123";
const char *const kGroqKey = "groq-SECRET-key-456";

// The doubled braces make one-element arrays, so the text ends up at
// candidates[0].content.parts[0].text. The json type guesses object or array from the nesting, so
// one brace pair more or less changes the shape and still compiles.
std::string geminiAnswer(const std::string &text)
{
    return json{{"candidates", {{{"content", {{"parts", {{{"text", text}}}}}}}}}}.dump();
}

// The text ends up at choices[0].message.content. dump() escapes it, so answers with quotes or
// tabs in them can be passed in as they are.
std::string groqAnswer(const std::string &text)
{
    return json{{"choices", {{{"message", {{"role", "assistant"}, {"content", text}}}}}}}.dump();
}

// The service pointed at the fake server, with keys only from the environment (the backend
// and the keyring give nothing unless a test says otherwise), a clock that moves only when a
// test moves it, and a retry wait that is recorded instead of slept.
class SmartRewriteTest : public ::testing::Test
{
protected:
    // Groq alone is the baseline, so a test that sets no model talks to one service. Both keys are
    // present, and a test about a missing key removes it itself.
    void SetUp() override
    {
        Config::shared().setSmartRewriteModel(u"groq"_s);
        Config::shared().setOutputMode(u"transcribe"_s);
        Config::shared().setSmartRewriteStyle(u"full"_s);
        qputenv("GEMINI_API_KEY", kGeminiKey);
        qputenv("GROQ_API_KEY", kGroqKey);
    }

    // The environment outlives the test, and a key left in it would be found by later tests that
    // expect none.
    void TearDown() override
    {
        qunsetenv("GEMINI_API_KEY");
        qunsetenv("GROQ_API_KEY");
        Config::shared().setSmartRewriteModel(u"groq"_s);
        Config::shared().setOutputMode(u"transcribe"_s);
    }

    // Each call builds a new service and destroys the one before, so an earlier reference dangles
    // and the key cache starts empty. A test that needs the cache, or several calls on one object,
    // has to keep the reference.
    SmartRewrite &service(int timeoutMs = 30'000)
    {
        SmartRewrite::Params params;
        params.geminiOrigin = QString::fromStdString(server.origin());
        params.groqOrigin = QString::fromStdString(server.origin());
        params.timeoutMs = timeoutMs;
        // Reads the field when it is called, not when the service is built, so a test can change
        // the backend's answer between two calls. The counter shows whether the key cache was
        // used.
        params.fetchConfig = [this] { ++configCalls; return backendConfig; };
        params.loadSecret = [this](const QString &account) -> std::optional<QString> {
            ++secretCalls;
            // value() gives an empty string for an unknown account, so a missing secret and an
            // empty one both count as none.
            return secrets.value(account).isEmpty() ? std::nullopt : std::optional(secrets.value(account));
        };
        params.memoryContext = [this](const QString &query, int limit) {
            memoryQueries.push_back({query, limit});
            return history;
        };
        // The clock stands still unless a test moves it, so durations are logged as 0.00s, which
        // the check of the shortened command log relies on.
        params.nowSecs = [this] { return now.load(); };
        params.sleepMs = [this](int ms) { sleeps.push_back(ms); };
        instance = std::make_unique<SmartRewrite>(params);
        return *instance;
    }

    // Turns the recorded requests into short names in the order they came, so fallback and retry
    // can be compared as one list. An unexpected path is kept in full and shows in the failure
    // message.
    std::vector<std::string> paths() const
    {
        std::vector<std::string> out;
        for (const auto &r : server.requests())
            out.push_back(r.path == kGeminiPath ? "gemini" : r.path == kGroqPath ? "groq" : r.path);
        return out;
    }

    // at() and parse() throw if the request was never sent or its body is not JSON, so the test
    // fails instead of reading out of range.
    json sentBody(std::size_t index) const { return json::parse(server.requests().at(index).body); }

    // Declared before the service, so it is destroyed after it.
    FakeHttpServer server;
    std::unique_ptr<SmartRewrite> instance;
    std::optional<json> backendConfig;
    QHash<QString, QString> secrets;
    std::optional<QString> history;
    std::vector<std::pair<QString, int>> memoryQueries;
    std::vector<int> sleeps;
    std::atomic<double> now{100.0};
    int configCalls = 0;
    int secretCalls = 0;
};

TEST_F(SmartRewriteTest, GeminiAndGroqRequestsOnTheWire)
{
    // Both replies have white space around the text, and the results below have none, so the
    // trimming belongs to callGemini and callGroq and not to the later clean-up in rewrite.
    server.reply("POST", kGeminiPath, {.body = geminiAnswer("  gemini says\n")});
    server.reply("POST", kGroqPath, {.body = groqAnswer("\tgroq says \n")});
    SmartRewrite &rewrite = service();
    // Quotes, a line break and characters outside ASCII test the escaping: the first two have to
    // be escaped in the body, while the dash and the ü go out as plain UTF-8.
    const QString system = u"Sys \"quoted\"\nline — ü"_s;
    const QString user = u"User text"_s;

    const ModelResult gemini = rewrite.callGemini(system, user, QString::fromLatin1(kGeminiKey));
    ASSERT_TRUE(gemini.ok()) << gemini.error.description().toStdString();
    EXPECT_EQ(gemini.text, u"gemini says"_s);
    const ModelResult groq = rewrite.callGroq(system, user, QString::fromLatin1(kGroqKey));
    ASSERT_TRUE(groq.ok());
    EXPECT_EQ(groq.text, u"groq says"_s);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto &g = requests[0];
    EXPECT_EQ(g.method, "POST");
    EXPECT_EQ(g.path, kGeminiPath);
    EXPECT_EQ(g.query, "");   // the key never goes into the address
    EXPECT_EQ(g.header("Content-Type"), "application/json");
    EXPECT_EQ(g.header("x-goog-api-key"), kGeminiKey);
    EXPECT_FALSE(g.hasHeader("Authorization"));
    // Compares the raw text, so the order of the keys counts too. Plain nlohmann::json sorts keys
    // and would put contents before system_instruction, so the sender has to build the body in a
    // type that keeps insertion order.
    EXPECT_EQ(g.body,
              "{\"system_instruction\":{\"parts\":[{\"text\":\"Sys \\\"quoted\\\"\\nline — ü\"}]},"
              "\"contents\":[{\"role\":\"user\",\"parts\":[{\"text\":\"User text\"}]}],"
              "\"generationConfig\":{\"temperature\":0.3,\"maxOutputTokens\":4096}}");

    const auto &q = requests[1];
    EXPECT_EQ(q.method, "POST");
    EXPECT_EQ(q.path, kGroqPath);
    EXPECT_EQ(q.header("Authorization"), std::string("Bearer ") + kGroqKey);
    EXPECT_EQ(q.header("Content-Type"), "application/json");
    EXPECT_FALSE(q.hasHeader("x-goog-api-key"));
    // Here the system text is the first message and the user text the second, an order that later
    // tests rely on when they read messages[0] and messages[1].
    EXPECT_EQ(q.body,
              "{\"model\":\"openai/gpt-oss-120b\",\"reasoning_effort\":\"low\",\"messages\":["
              "{\"role\":\"system\",\"content\":\"Sys \\\"quoted\\\"\\nline — ü\"},"
              "{\"role\":\"user\",\"content\":\"User text\"}],\"temperature\":0.3,\"max_tokens\":4096}");
}

// Other clients of the two models change only the sampling options.
TEST_F(SmartRewriteTest, GenerationOptionsReachBothBodies)
{
    server.reply("POST", kGeminiPath, {.body = geminiAnswer("a")});
    server.reply("POST", kGroqPath, {.body = groqAnswer("b")});
    SmartRewrite &rewrite = service();
    const GenerationOptions notes{.temperature = 0.5, .maxOutputTokens = 2048};
    ASSERT_TRUE(rewrite.callGemini(u"s"_s, u"u"_s, u"k"_s, notes).ok());
    ASSERT_TRUE(rewrite.callGroq(u"s"_s, u"u"_s, u"k"_s, notes).ok());
    EXPECT_EQ(sentBody(0)["generationConfig"], (json{{"temperature", 0.5}, {"maxOutputTokens", 2048}}));
    EXPECT_EQ(sentBody(1)["temperature"], 0.5);
    // nlohmann::json treats 2048 and 2048.0 as equal, so the value check below would let a
    // floating-point limit through. Only this check pins the number's type.
    EXPECT_TRUE(sentBody(1)["max_tokens"].is_number_integer());
    EXPECT_EQ(sentBody(1)["max_tokens"], 2048);
}

TEST_F(SmartRewriteTest, RetryAfter429TimesOnlyTheSecondAttempt)
{
    server.reply("POST", kGroqPath, {.status = 429, .body = R"({"error":"slow down"})"});
    server.reply("POST", kGroqPath, {.body = groqAnswer("Hello there.")});
    // The first attempt "takes" 7 s, the wait 0.3 s, the second 0.25 s.
    std::vector<double> ticks = {100.0, 107.3, 107.55};
    std::size_t tick = 0;
    // Built by hand because service() would install the fixture's standing clock, while this test
    // needs one that moves between readings. The Groq key comes from the environment set in SetUp.
    SmartRewrite::Params params;
    params.groqOrigin = QString::fromStdString(server.origin());
    params.fetchConfig = [] { return std::optional<json>(); };
    params.loadSecret = [](const QString &) { return std::optional<QString>(); };
    // Each reading takes the next tick, and further readings repeat the last one. The 0.25 s in
    // the log is 107.55 minus 107.3; measured from the first attempt it would be 7.55 s.
    params.nowSecs = [&] { return ticks.at(std::min(tick++, ticks.size() - 1)); };
    params.sleepMs = [this](int ms) { sleeps.push_back(ms); };
    SmartRewrite timed(params);

    // LogTail shows only what is logged after it was created, so it has to exist before the call
    // under test.
    LogTail log;
    const SmartRewrite::Result result = timed.rewrite(u"hello there"_s, {}, u"auto"_s);
    EXPECT_TRUE(result.rewritten);
    EXPECT_EQ(result.text, u"Hello there."_s);
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(sleeps, std::vector<int>{300});
    // The reply's body stands in the message as it was received, so its own quotes are not
    // escaped.
    EXPECT_TRUE(log.contains(u"[Murmo] SmartRewrite: attempt 1 failed (apiError(429, \"{\"error\":\"slow down\"}\")), retrying..."_s))
        << log.text().toStdString();
    EXPECT_TRUE(log.contains(u"[Murmo] SmartRewrite: 0.25s — 'hello there' → 'Hello there.'"_s)) << log.text().toStdString();
}

TEST_F(SmartRewriteTest, FinalFailuresAreNotRetried)
{
    struct Case {
        const char *why;
        int status;
        std::string body;
        const char *error;
    };
    // These errors end the rewrite at the first attempt, while 429, 503 and a time-out get a
    // second one in other tests. The last column may be just the start of the message, so the JSON
    // library's own wording is not pinned.
    const Case cases[] = {
        {"unauthorised", 401, R"({"error":"bad key"})", "apiError(401"},
        {"forbidden", 403, "", "apiError(403, \"\")"},
        {"bad request", 400, "nope", "apiError(400, \"nope\")"},
        {"empty choices", 200, R"({"choices":[]})", "parseError"},
        {"content of another type", 200, R"({"choices":[{"message":{"content":5}}]})", "parseError"},
        {"not JSON", 200, "<html>busy</html>", "jsonError("},
    };
    for (const Case &c : cases) {
        // Clears the replies and requests of the previous case; otherwise the count of one request
        // would hold only for the first case.
        server.reset();
        server.reply("POST", kGroqPath, {.status = c.status, .body = c.body});
        sleeps.clear();
        LogTail log;
        const SmartRewrite::Result result = service().rewrite(u"keep me"_s, {}, u"auto"_s);
        EXPECT_FALSE(result.rewritten) << c.why;
        EXPECT_EQ(result.text, u"keep me"_s) << c.why;
        EXPECT_EQ(server.requests().size(), 1u) << c.why;
        EXPECT_TRUE(sleeps.empty()) << c.why;
        EXPECT_TRUE(log.contains(u"[Murmo] ERROR: SmartRewrite failed after 1 attempt(s): "_s + QLatin1String(c.error)))
            << c.why << "\n" << log.text().toStdString();
    }
}

TEST_F(SmartRewriteTest, TwoServerErrorsGiveTheInputBack)
{
    // The single reply serves both attempts. Two is the limit: after the second failure the spoken
    // text is handed back as it was.
    server.reply("POST", kGroqPath, {.status = 503, .body = "down"});
    LogTail log;
    const SmartRewrite::Result result = service().rewrite(u"as spoken"_s, {}, u"auto"_s);
    EXPECT_EQ(result.text, u"as spoken"_s);
    EXPECT_FALSE(result.rewritten);
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(log.contains(u"[Murmo] ERROR: SmartRewrite failed after 2 attempt(s): apiError(503, \"down\") — returning raw"_s));
}

TEST_F(SmartRewriteTest, TimeOutIsRetried)
{
    // The delay is ten times the limit of 200 ms set below. The limit holds for one attempt, not
    // for the whole rewrite: the first attempt uses it up, and the second still has time to
    // succeed.
    server.reply("POST", kGroqPath, {.body = groqAnswer("late"), .delay = 2s});
    server.reply("POST", kGroqPath, {.body = groqAnswer("On time.")});
    const SmartRewrite::Result result = service(200).rewrite(u"on time"_s, {}, u"auto"_s);
    EXPECT_TRUE(result.rewritten);
    EXPECT_EQ(result.text, u"On time."_s);
    EXPECT_EQ(sleeps, std::vector<int>{300});
}

TEST_F(SmartRewriteTest, MixedModeFallsBackToGroqAndRetriesTheWholeChoice)
{
    Config::shared().setSmartRewriteModel(u"gemini_with_fallback"_s);
    server.reply("POST", kGeminiPath, {.status = 500, .body = "oops"});
    server.reply("POST", kGeminiPath, {.body = geminiAnswer("Second time lucky.")});
    server.reply("POST", kGroqPath, {.status = 429, .body = "busy"});
    LogTail log;
    const SmartRewrite::Result result = service().rewrite(u"second time lucky"_s, {}, u"auto"_s);
    EXPECT_TRUE(result.rewritten);
    EXPECT_EQ(result.text, u"Second time lucky."_s);
    // Gemini's 500 leads straight to Groq within the same attempt. When Groq fails as well, the
    // retry starts again with Gemini, not with the service that failed last. That second Gemini
    // call succeeds, so the fallback is logged only once.
    EXPECT_EQ(paths(), (std::vector<std::string>{"gemini", "groq", "gemini"}));
    EXPECT_EQ(log.count(u"[Murmo] Gemini failed (apiError(500, \"oops\")), falling back to Groq"_s), 1);
}

TEST_F(SmartRewriteTest, MixedModeWithoutGeminiKeyCallsGroqSilently)
{
    Config::shared().setSmartRewriteModel(u"anything"_s);
    qunsetenv("GEMINI_API_KEY");
    server.reply("POST", kGroqPath, {.body = groqAnswer("Fine.")});
    LogTail log;
    EXPECT_TRUE(service().rewrite(u"fine"_s, {}, u"auto"_s).rewritten);
    EXPECT_EQ(paths(), std::vector<std::string>{"groq"});
    // Without a key Gemini is passed over and not counted as failed, so there is no fallback line,
    // unlike in the test above, where Gemini answered with an error.
    EXPECT_FALSE(log.contains(u"Gemini failed"_s));
}

TEST_F(SmartRewriteTest, GeminiWithoutKeyFailsOnceThoughGroqHasOne)
{
    Config::shared().setSmartRewriteModel(u"gemini"_s);
    qunsetenv("GEMINI_API_KEY");
    // Queued so that a fallback would succeed and be noticed: with the model set to gemini, a
    // missing key must end the rewrite even though Groq could answer.
    server.reply("POST", kGroqPath, {.body = groqAnswer("never")});
    LogTail log;
    const SmartRewrite::Result result = service().rewrite(u"no key"_s, {}, u"auto"_s);
    EXPECT_FALSE(result.rewritten);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(log.contains(u"[Murmo] ERROR: SmartRewrite failed after 1 attempt(s): noApiKey — returning raw"_s));
}

TEST_F(SmartRewriteTest, BlankInputSendsNothingButLineBreaksAreSent)
{
    server.reply("POST", kGroqPath, {.body = groqAnswer("Paragraph")});
    SmartRewrite &rewrite = service();
    LogTail log;
    // Spaces, a tab and a no-break space count as blank. The input comes back untouched, not
    // trimmed.
    const SmartRewrite::Result blank = rewrite.rewrite(u"  \t\u00A0 "_s, {}, u"auto"_s);
    EXPECT_EQ(blank.text, u"  \t\u00A0 "_s);
    EXPECT_FALSE(blank.rewritten);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(log.text().isEmpty());
    // A dictation of line breaks alone is real content. A blank test built on QString::trimmed()
    // would break this, since that removes line breaks too.
    EXPECT_TRUE(rewrite.rewrite(u"\n\n"_s, {}, u"auto"_s).rewritten);
    EXPECT_EQ(server.requests().size(), 1u);
}

// A service that echoes what it was sent (here: the key in an error body) must not carry the
// key into the log.
TEST_F(SmartRewriteTest, KeysStayOutOfAddressesAndLog)
{
    // This choice tries both services in one rewrite, so both keys pass through the error
    // handling. Gemini's 400 still leads to Groq, and Groq's 401 then ends the rewrite without a
    // retry, which makes two requests.
    Config::shared().setSmartRewriteModel(u"gemini_then_groq"_s);
    server.reply("POST", kGeminiPath, {.status = 400, .body = std::string("API key ") + kGeminiKey + " not valid"});
    server.reply("POST", kGroqPath, {.status = 401, .body = std::string("bad key ") + kGroqKey});
    LogTail log;
    EXPECT_FALSE(service().rewrite(u"secret test"_s, {}, u"auto"_s).rewritten);
    ASSERT_EQ(server.requests().size(), 2u);
    for (const auto &r : server.requests()) {
        EXPECT_EQ(r.query, "");
        EXPECT_EQ(r.path.find("SECRET"), std::string::npos);
    }
    // Only the key is replaced by a placeholder; the rest of the service's message stays readable
    // in the log. The next check covers both keys through their common marker word.
    EXPECT_TRUE(log.contains(u"API key <key> not valid"_s)) << log.text().toStdString();
    EXPECT_FALSE(log.contains(u"SECRET"_s)) << log.text().toStdString();
}

TEST_F(SmartRewriteTest, KeyWithALineBreakIsNeverSent)
{
    server.reply("POST", kGroqPath, {.body = groqAnswer("never")});
    // A line break in a header value would begin a new header, so a key like this is turned down
    // before anything is sent, as a final error without a retry.
    qputenv("GROQ_API_KEY", "abc\r\nX-Injected: 1");
    LogTail log;
    EXPECT_FALSE(service().rewrite(u"hello"_s, {}, u"auto"_s).rewritten);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(log.contains(u"failed after 1 attempt(s): invalidApiKey"_s));
}

TEST_F(SmartRewriteTest, KeyLookupOrderAndCache)
{
    qunsetenv("GROQ_API_KEY");
    server.reply("POST", kGroqPath, {.body = groqAnswer("ok")});
    // The whole test keeps this one object, because calling service() again would throw away the
    // cache it examines.
    SmartRewrite &rewrite = service();

    // Nothing anywhere: looked up again at every call.
    EXPECT_EQ(rewrite.complete(u"s"_s, u"u"_s).error.kind, SmartRewriteError::Kind::NoApiKey);
    EXPECT_EQ(rewrite.complete(u"s"_s, u"u"_s).error.kind, SmartRewriteError::Kind::NoApiKey);
    EXPECT_EQ(configCalls, 2);
    EXPECT_EQ(secretCalls, 2);

    // An empty backend value counts as absent; the keyring has it.
    backendConfig = json{{"groq_api_key", ""}};
    secrets.insert(u"groq_api_key"_s, u"from-keyring"_s);
    // loadGroqKey does a fresh search on each call, in the order environment, backend, keyring. It
    // does not fill the cache: it returns from-env below, and the following complete() still picks
    // up from-backend.
    EXPECT_EQ(rewrite.loadGroqKey(), u"from-keyring"_s);
    backendConfig = json{{"groq_api_key", "from-backend"}};
    EXPECT_EQ(rewrite.loadGroqKey(), u"from-backend"_s);
    // A value that is not a string counts as absent, like the empty one above, so the search goes
    // on to the keyring.
    backendConfig = json{{"groq_api_key", 42}};
    EXPECT_EQ(rewrite.loadGroqKey(), u"from-keyring"_s);
    qputenv("GROQ_API_KEY", "from-env");
    EXPECT_EQ(rewrite.loadGroqKey(), u"from-env"_s);
    qunsetenv("GROQ_API_KEY");
    backendConfig = json{{"groq_api_key", "from-backend"}};

    // Found once, kept: later calls neither ask the backend nor the keyring.
    ASSERT_TRUE(rewrite.complete(u"s"_s, u"u"_s).ok());
    // Remembers the count so far, so the check below holds however many searches came before it.
    const int asked = configCalls;
    // Once a call has gone through with a key, this service object does not notice a new value at
    // the backend; the header below still carries the old one.
    backendConfig = json{{"groq_api_key", "changed"}};
    ASSERT_TRUE(rewrite.complete(u"s"_s, u"u"_s).ok());
    EXPECT_EQ(configCalls, asked);
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer from-backend");
}

TEST_F(SmartRewriteTest, AcceptedAnswersAreCleanedAndBadOnesGiveTheInput)
{
    struct Case {
        const char *why;
        std::string answer;
        QString dictation;
        QString text;
        bool rewritten;
    };
    // Each answer arrives as a normal reply, so the verdict rests on its text alone. The label
    // goes first and then the quotes around the rest: Polished text: "Hi Sam." becomes "Hi Sam."
    // and then Hi Sam. An answer of two quotes is empty only after this cleaning, so the test for
    // emptiness has to come after it.
    const Case cases[] = {
        {"label and quotes go", "Polished text: \"Hi Sam.\"", u"hi sam"_s, u"Hi Sam."_s, true},
        {"empty answer", "   ", u"say something"_s, u"say something"_s, false},
        {"quotes only", "\"\"", u"say something"_s, u"say something"_s, false},
        {"refusal", "I can't help with that request, sorry.", u"do it"_s, u"do it"_s, false},
    };
    for (const Case &c : cases) {
        server.reset();
        server.reply("POST", kGroqPath, {.body = groqAnswer(c.answer)});
        const SmartRewrite::Result result = service().rewrite(c.dictation, {}, u"auto"_s);
        EXPECT_EQ(result.text, c.text) << c.why;
        EXPECT_EQ(result.rewritten, c.rewritten) << c.why;
    }
}

TEST_F(SmartRewriteTest, OutputModesChoosePromptAndLabel)
{
    struct Case {
        QString mode;
        QString label;
        QString logLabel;
    };
    const Case cases[] = {
        {u"translate"_s, u"Text to translate to English"_s, u"Translate"_s},
        {u"transliterate"_s, u"Text to transliterate"_s, u"Transliterate"_s},
        {u"transcribe"_s, u"Raw dictation to format"_s, u"SmartRewrite"_s},
    };
    ContextReader::Context context;
    context.appName = u"Firefox"_s;
    context.existingText = u"Earlier text"_s;
    for (const Case &c : cases) {
        Config::shared().setOutputMode(c.mode);
        server.reset();
        server.reply("POST", kGroqPath, {.body = groqAnswer("Done.")});
        LogTail log;
        // The last argument lists words the recogniser was unsure of. They come back as a note at
        // the very end of the system prompt, in all three modes.
        ASSERT_TRUE(service().rewrite(u"done"_s, context, u"auto"_s, {u"dun"_s}).rewritten);
        const json messages = sentBody(0)["messages"];
        const QString system = QString::fromStdString(messages[0]["content"].get<std::string>());
        const QString user = QString::fromStdString(messages[1]["content"].get<std::string>());
        const QString expectedSystem = c.mode == u"translate"       ? RewriteInstructions::translatePrompt(context)
                                       : c.mode == u"transliterate" ? RewriteInstructions::transliteratePrompt(context)
                                                                    : RewriteInstructions::systemPrompt(context, u"auto"_s);
        EXPECT_EQ(system, expectedSystem + RewriteInstructions::lowConfidenceNote({u"dun"_s})) << c.mode.toStdString();
        // The check above takes its expected text from the same builder and would accept any
        // wording, so the note's end is also pinned literally.
        EXPECT_TRUE(system.endsWith(u"uncertain about these parts: \"dun\". ONLY correct them if they are clearly garbled or not real words. If they ARE real English words, keep them exactly as-is."_s));
        EXPECT_TRUE(user.endsWith(c.label + u":\n\"\"\"\ndone\n\"\"\""_s)) << user.toStdString();
        // The text already in the field goes along only when transcribing; translating and
        // transliterating leave it out of the user message.
        EXPECT_EQ(user.contains(u"Earlier text"_s), c.mode == u"transcribe") << c.mode.toStdString();
        EXPECT_TRUE(log.contains(u"[Murmo] "_s + c.logLabel + u": "_s)) << c.mode.toStdString();
    }
}

TEST_F(SmartRewriteTest, RecallAsksTheHistory)
{
    // Needed for the recall path: without an entry runCommand returns no answer and asks no model,
    // as the second half shows.
    history = u"1. [Dec 12, 2026] The pricing email: we charge ten euros."_s;
    server.reply("POST", kGroqPath, {.body = groqAnswer(" The pricing email: we charge ten euros. ")});
    LogTail log;
    const std::optional<QString> answer = service().runCommand(u"What did I say about pricing"_s, {});
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, u"The pricing email: we charge ten euros."_s);
    ASSERT_EQ(memoryQueries.size(), 1u);
    // The question is passed on whole as the search text, with an upper limit of 30 entries.
    EXPECT_EQ(memoryQueries[0], std::make_pair(u"What did I say about pricing"_s, 30));
    const json messages = sentBody(0)["messages"];
    EXPECT_EQ(QString::fromStdString(messages[0]["content"]), RewriteInstructions::memoryPrompt());
    // The history is added unchanged after a blank line, so its format is up to whoever supplies
    // it.
    EXPECT_EQ(messages[1]["content"], "User asked: What did I say about pricing\n\n" + history->toStdString());
    EXPECT_TRUE(log.contains(u"[Murmo] MemoryRecall: 'What did I say about pricing' → 'The pricing email"_s));

    // Nothing in the history: nothing asked, nothing logged.
    history.reset();
    server.reset();
    LogTail quiet;
    EXPECT_FALSE(service().runCommand(u"anything from today"_s, {}));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(quiet.text().isEmpty());
}

TEST_F(SmartRewriteTest, CommandSendsFieldAndSelectionOrClipboard)
{
    server.reply("POST", kGroqPath, {.body = groqAnswer("Formal text.")});
    ContextReader::Context context;
    context.appName = u"Code"_s;
    context.appBundleId = u"code"_s;
    context.existingText = u"field text"_s;
    context.selectedText = u"picked"_s;
    // Stays filled for both calls. In the first one the selection takes its place; clearing the
    // selection for the second brings the clipboard into the message.
    context.clipboardText = u"copied"_s;
    SmartRewrite &rewrite = service();
    ASSERT_EQ(rewrite.runCommand(u"make it formal"_s, context), u"Formal text."_s);
    context.selectedText.clear();
    ASSERT_TRUE(rewrite.runCommand(u"make it formal"_s, context));

    json messages = sentBody(0)["messages"];
    EXPECT_EQ(messages[1]["content"],
              "Text in the field:\n\"\"\"\nfield text\n\"\"\"\n\n"
              "Selected text:\n\"\"\"\npicked\n\"\"\"\n\n"
              "Voice command: make it formal");
    const std::string system = messages[0]["content"];
    EXPECT_NE(system.find("working in Code. Execute the command"), std::string::npos);
    // The tone comes from the command lookup for the id code. A dictation in the same app would
    // get the developer tone instead.
    EXPECT_NE(system.find("The tone should be technical and precise, preserving code formatting - Follow"), std::string::npos);
    messages = sentBody(1)["messages"];
    EXPECT_EQ(messages[1]["content"],
              "Text in the field:\n\"\"\"\nfield text\n\"\"\"\n\n"
              "Clipboard (may be relevant context):\n\"\"\"\ncopied\n\"\"\"\n\n"
              "Voice command: make it formal");
}

TEST_F(SmartRewriteTest, CommandFailsAtOnceAndLogsAShortAnswer)
{
    // For a dictation this status would bring a second attempt. A command gives up after one
    // request and returns no value, so the caller can tell failure from an answer.
    server.reply("POST", kGroqPath, {.status = 429, .body = "busy"});
    LogTail log;
    EXPECT_FALSE(service().runCommand(u"summarise this"_s, {}));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(sleeps.empty());
    EXPECT_TRUE(log.contains(u"[Murmo] ERROR: AICommand failed: apiError(429, \"busy\")"_s));

    // The log keeps the first 80 characters, here 79 times a and the é, and the caller still gets
    // all 100. In UTF-8 the é takes two bytes, so a cut after 80 bytes would split it.
    const std::string longAnswer = std::string(79, 'a') + "é" + std::string(20, 'b');   // 100 characters
    server.reset();
    server.reply("POST", kGroqPath, {.body = groqAnswer(longAnswer)});
    LogTail second;
    const std::optional<QString> answer = service().runCommand(u"write it out"_s, {});
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, QString::fromStdString(longAnswer));
    EXPECT_TRUE(second.contains(u"[Murmo] AICommand: 0.00s — 'write it out' → '"_s + QString(79, u'a') + u"é'"_s))
        << second.text().toStdString();
}

} // namespace
