/*
 * Tests the way from a saved meeting file to a short summary: stripping the file down to its
 * content, sending a transcript to the model, and splitting the answer into summary, takeaways and
 * action items. The first two tests work on plain strings; the last sends a request to a fake
 * server and checks both what was sent and what comes back on success and on failure.
 */
#include "TranscriptSummary.h"

#include "LogTail.h"
#include "MeetingNotesModelClientFixture.h"

#include <gtest/gtest.h>

using json = nlohmann::json;
using namespace Qt::StringLiterals;
using namespace MeetingFixture;

// Shows line breaks as \n so that a failed comparison prints on one line. It works on a copy
// because replace() changes the string in place.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << QString(text).replace(u"\n"_s, u"\\n"_s).toStdString() << '"';
}

namespace {

TEST(TranscriptSummaryTest, TranscriptBodyKeepsWhatWasSaidAndNoted)
{
    const QString file = u"# Weekly sync\n\n**Date:** Mar 3, 2025, 2:05 PM  \n**Duration:** 1:15  \n"
                         "**Attendees:** You  \n**Template:** Standup  \n\n## Summary\n\nWe met.\n\n"
                         "## My Notes\n\nmine\n\n## Transcript\n\n**[0:05] You:** Hello.\n\n"
                         "  Subject: in the middle\n\n<!-- MURMO_META\nsubject: Weekly sync\nMURMO_META -->\n"_s;
    // The title, the bold header fields, the Transcript heading, blank lines and the closing
    // metadata block all go. So does the indented "Subject:" line, although it stands among the
    // spoken lines.
    EXPECT_EQ(TranscriptSummaries::transcriptBody(file),
              u"## Summary\nWe met.\n## My Notes\nmine\n**[0:05] You:** Hello."_s);
    EXPECT_EQ(TranscriptSummaries::transcriptBody(u"# Title\n**Date:** today\n## Transcript\n\n"_s), QString());
}

TEST(TranscriptSummaryTest, AnswersBecomeSummaries)
{
    struct Case {
        const char *name;
        QString answer;
        TranscriptSummary expected;
    };
    // Text before the first heading is dropped, summary lines are joined with a space, and list
    // entries count when they start with "- ", so "* starred" is lost. A heading may be singular
    // or carry an addition such as "(owner)". The model's "No specific action items identified" is
    // kept as an ordinary entry.
    const std::vector<Case> cases = {
        {"the format",
         u"Here you go\n## Summary\nWe met.\n  Costs rose.\n\n## Key Takeaways\n- One\n* starred\n- Two\n"
         "## Action Items\n- No specific action items identified"_s,
         {u"We met. Costs rose."_s, {u"One"_s, u"Two"_s}, {u"No specific action items identified"_s}}},
        {"singular headings", u"## Key Takeaway\n- A\n## Action Item (owner)\n- B"_s, {{}, {u"A"_s}, {u"B"_s}}},
        {"no headings", u"Just prose.\n- a dash"_s, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TranscriptSummary parsed = TranscriptSummaries::parse(c.answer);
        EXPECT_EQ(parsed.summary, c.expected.summary);
        EXPECT_EQ(parsed.takeaways, c.expected.takeaways);
        EXPECT_EQ(parsed.actionItems, c.expected.actionItems);
    }
}

TEST(TranscriptSummaryTest, SummaryRequestAndItsFailure)
{
    FakeHttpServer server;
    ModelOnServer backend(server);
    Keys keys("", "groq-key");
    server.reply("POST", kGroqPath, {.body = groqAnswer("## Summary\nShort.")});

    const auto summary = TranscriptSummaries::summarize(u"[0:05] You: hi"_s, backend.model());
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->summary, u"Short."_s);
    // The instruction must come first and the transcript second, unchanged.
    const json messages = json::parse(server.requests().at(0).body)["messages"];
    EXPECT_EQ(QString::fromStdString(messages[0]["content"]), MeetingPrompts::text("summaryInstruction"));
    EXPECT_EQ(messages[1]["content"], "[0:05] You: hi");

    server.reset();
    server.reply("POST", kGroqPath, {.status = 503, .body = "{}"});
    // Created before the failing call, whose message it has to catch. A 503 gives an empty result
    // and a log line, not an exception.
    LogTail log;
    EXPECT_FALSE(TranscriptSummaries::summarize(u"t"_s, backend.model()));
    EXPECT_TRUE(log.contains(u"[Murmo] ERROR: Meeting summary failed: no API keys or both APIs failed"_s));
}

} // namespace
