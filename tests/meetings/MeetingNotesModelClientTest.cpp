/*
 * Runs the notes client against a fake HTTP server that stands in for both model services, and
 * pins the wording of the prompts. A fixture test queues a reply per service path, sets the API
 * keys in the environment, calls ask() and then reads the requests the server recorded. The
 * service object is built before a test sets the keys, so the keys have to be looked up when the
 * client is made or used, not earlier. The prompt test at the end needs no server.
 */
#include "MeetingNotesModelClient.h"

#include "LogTail.h"
#include "MeetingNotesModelClientFixture.h"

#include <gtest/gtest.h>

using json = nlohmann::json;
using namespace Qt::StringLiterals;
using namespace MeetingFixture;

// Sits at global scope because googletest finds PrintTo by the namespace of the argument's type.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

class MeetingNotesModelClientTest : public ::testing::Test
{
protected:
    // Declared before backend, whose constructor reads the server's origin; swapped, backend would
    // use an object that is not built yet.
    FakeHttpServer server;
    ModelOnServer backend{server};

    // Makes a fresh client from the backend's providers on each call; an empty optional means that
    // no service gave a usable answer.
    std::optional<QString> ask() { return backend.model().ask(u"the system"_s, u"the transcript"_s); }
};

TEST_F(MeetingNotesModelClientTest, RequestBodiesAndHeadersOfBothServices)
{
    Keys keys("gem-key", "groq-key");
    // The failing Gemini reply makes one ask() reach both services, so both request formats can be
    // checked at once.
    server.reply("POST", kGeminiPath, {.status = 500, .body = "{}"});
    server.reply("POST", kGroqPath, {.body = groqAnswer("  notes  \n")});

    EXPECT_EQ(ask(), u"notes"_s);

    const auto requests = server.requests();
    // Fatal, since requests[0] and requests[1] below would run past the end if the fallback had
    // not happened.
    ASSERT_EQ(requests.size(), 2u);
    const auto &gemini = requests[0];
    EXPECT_EQ(gemini.header("x-goog-api-key"), "gem-key");
    EXPECT_EQ(gemini.query, "");  // the key never travels in the address
    EXPECT_EQ(gemini.header("Content-Type"), "application/json");
    EXPECT_EQ(json::parse(gemini.body), json::parse(R"({
        "system_instruction": {"parts": [{"text": "the system"}]},
        "contents": [{"role": "user", "parts": [{"text": "the transcript"}]}],
        "generationConfig": {"temperature": 0.3, "maxOutputTokens": 2048}})"));

    const auto &groq = requests[1];
    EXPECT_EQ(groq.bearer(), "groq-key");
    EXPECT_EQ(groq.header("Content-Type"), "application/json");
    const json body = json::parse(groq.body);
    EXPECT_EQ(body, json::parse(R"({
        "model": "openai/gpt-oss-120b", "reasoning_effort": "low",
        "messages": [{"role": "system", "content": "the system"}, {"role": "user", "content": "the transcript"}],
        "temperature": 0.3, "max_tokens": 2048})"));
    // JSON equality treats 2048 and 2048.0 as equal, so the number types need checks of their own.
    EXPECT_TRUE(body["temperature"].is_number_float());
    EXPECT_TRUE(body["max_tokens"].is_number_integer());
}

// Which services are asked, and what comes of it.
TEST_F(MeetingNotesModelClientTest, GeminiFirstThenExactlyOneGroqAttempt)
{
    struct Case {
        const char *name;
        const char *geminiKey;
        const char *groqKey;
        FakeHttpServer::Reply gemini;
        FakeHttpServer::Reply groq;
        std::size_t geminiRequests;
        std::size_t groqRequests;
        std::optional<QString> answer;
    };
    // Not only an error status counts as a failure: an empty candidate list, a blank text and a
    // body that is not JSON also send the question on to Groq. In the "gemini 429" row the counts
    // are 1 and 1; with an empty Gemini key they are 0 and 1.
    const std::vector<Case> cases = {
        {"gemini answers", "g", "q", {.body = geminiAnswer("from gemini")}, {}, 1, 0, u"from gemini"_s},
        {"gemini 429", "g", "q", {.status = 429, .body = "{}"}, {.body = groqAnswer("from groq")}, 1, 1,
         u"from groq"_s},
        {"gemini empty candidates", "g", "q", {.body = R"({"candidates": []})"}, {.body = groqAnswer("from groq")}, 1,
         1, u"from groq"_s},
        {"gemini blank answer", "g", "q", {.body = geminiAnswer(" \n\t ")}, {.body = groqAnswer("from groq")}, 1, 1,
         u"from groq"_s},
        {"gemini not JSON", "g", "q", {.body = "<html>"}, {.body = groqAnswer("from groq")}, 1, 1, u"from groq"_s},
        {"no gemini key", "", "q", {}, {.body = groqAnswer("from groq")}, 0, 1, u"from groq"_s},
        {"no keys", "", "", {}, {}, 0, 0, std::nullopt},
        {"both fail", "g", "q", {.status = 503, .body = "{}"}, {.status = 500, .body = "{}"}, 1, 1, std::nullopt},
        {"groq content null", "", "q", {}, {.body = groqAnswer(nullptr)}, 0, 1, std::nullopt},
        {"groq blank answer", "", "q", {}, {.body = groqAnswer("   ")}, 0, 1, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the requests of the earlier cases, so the counts below belong to this case alone.
        server.reset();
        server.reply("POST", kGeminiPath, c.gemini);
        server.reply("POST", kGroqPath, c.groq);
        Keys keys(c.geminiKey, c.groqKey);
        LogTail log;

        EXPECT_EQ(ask(), c.answer);
        EXPECT_EQ(server.requests("POST", kGeminiPath).size(), c.geminiRequests);
        EXPECT_EQ(server.requests("POST", kGroqPath).size(), c.groqRequests);
        EXPECT_EQ(log.text(), QString()) << "a failed attempt leaves no trace; the caller logs";
    }
}

TEST(MeetingPromptsTest, PromptsKeepTheirExactLines)
{
    const QStringList live = MeetingPrompts::text("liveNotesInstruction").split(u'\n');
    ASSERT_EQ(live.size(), 28);
    // The trailing space and the missing line break matter: the template's instruction is appended
    // directly to this line.
    EXPECT_EQ(live.last(), u"Template-specific instructions: "_s);
    EXPECT_EQ(live[19], u"- Topic: key point discussed"_s);
    EXPECT_EQ(live[23], u"- Follow-up item"_s);

    QStringList withoutExtraExamples = live;
    withoutExtraExamples.removeAt(23);
    withoutExtraExamples.removeAt(19);
    EXPECT_EQ(MeetingPrompts::text("pastNotesInstruction"), withoutExtraExamples.join(u'\n'));

    const QStringList refine = MeetingPrompts::text("refineInstruction").split(u'\n');
    ASSERT_EQ(refine.size(), 28);
    EXPECT_EQ(refine[24], u"POST CHANGES:"_s);
    EXPECT_EQ(refine.last(), u"Do NOT include ATTENDEES or speaker names. If a section has no content, write "
                             u"\"- None\". Be concise but thorough."_s);

    const QStringList summary = MeetingPrompts::text("summaryInstruction").split(u'\n');
    ASSERT_EQ(summary.size(), 19);
    EXPECT_EQ(summary.last(), u"If there are no clear action items, write \"- No specific action items identified\""_s);

    EXPECT_EQ(MeetingPrompts::templateInstruction(u"standup"_s),
              u"Keep it brief. For each speaker, list: what they did yesterday, what they're doing today, and any "
              u"blockers. Omit lengthy discussion points."_s);
    EXPECT_EQ(MeetingPrompts::templateInstruction(u"unknown"_s), MeetingPrompts::templateInstruction(u"general"_s));
}

} // namespace
