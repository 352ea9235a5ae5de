/*
 * Checks the three kinds of meeting e-mail by the JSON that reaches a fake HTTP server: a summary
 * with the transcript, a transcription grouped by speaker, and the enhanced notes. The fixture
 * joins the sender to a real backend client, while the language model that writes the summary is
 * answered by the same server under another path. Account and token are plain fields read through
 * callbacks, so a test can take them away before a send. The server keeps the requests it got, and
 * the tests read the sent bodies back from there. Failures show as a false result and a log line.
 */
#include "MeetingEmail.h"

#include "BackendClient.h"
#include "LogTail.h"
#include "MeetingNotesModelClientFixture.h"
#include "MeetingRecordFixture.h"

#include <QLocale>

#include <gtest/gtest.h>

using json = nlohmann::json;
using namespace Qt::StringLiterals;
using namespace MeetingFixture;
using namespace MeetingRecordFixture;

// Line breaks are written as \n so that a failed comparison of a transcript stays on one line. The
// copy is needed because replace() changes the string it is called on.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << QString(text).replace(u"\n"_s, u"\\n"_s).toStdString() << '"';
}

namespace {

const std::string kEmailPath = "/api/v1/meeting/email";

Speaker speaker(qint64 id, const QString &label)
{
    // The initial is the first character of the label, and the color follows from the id, so equal
    // ids give equal colors.
    return Speaker{id, label, label.left(1), speakerColorForId(id)};
}

// The senders against a real backend client on the fake server; the account and the token
// are plain fields.
class MeetingEmailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The dates in the expected bodies are in US English form.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // An accepting reply for tests that do not care; a test that resets the server has to
        // register its replies again.
        server.reply("POST", kEmailPath, {.body = R"({"ok": true})"});
    }

    // Builds a new client on each call and drops the one before. The post callback looks up the
    // `client` field when it is called, so a sender must not outlive the fixture and always uses
    // the newest client.
    MeetingEmail sender(const QString &origin = {})
    {
        // The client gets no stored token of its own; the bearer is handed over with each request.
        client = std::make_unique<BackendClient>(BackendClient::Params{
            .origin = origin.isEmpty() ? QString::fromStdString(server.origin()) : origin,
            .loadToken = [] { return std::optional<QString>(); },
        });
        return MeetingEmail({
            .accountEmail = [this] { return account; },
            .backendToken = [this] { return token; },
            .post = [this](const QString &path, const json &body,
                           const QString &bearer) { return client->request(u"POST"_s, path, body, bearer); },
            .model = llm.model(),
        });
    }

    // The index counts only the e-mail posts since the last reset, not the calls to the model. A
    // missing request makes at() throw, so the test fails instead of reading past the end.
    json sentBody(std::size_t index = 0) const { return json::parse(server.requests("POST", kEmailPath).at(index).body); }

    // Must stay above llm, which is built with a reference to it.
    FakeHttpServer server;
    ModelOnServer llm{server};
    Keys keys{"", "groq-key"};
    std::unique_ptr<BackendClient> client;
    std::optional<QString> account = u"me@example.com"_s;
    std::optional<QString> token = u"backend-token"_s;
};

TEST_F(MeetingEmailTest, SummaryEmailCarriesTheSummaryAndTranscriptBody)
{
    // The three headings of the model's answer end up as summary, takeaways and action_items in
    // the mail.
    server.reply("POST", kGroqPath,
                 {.body = groqAnswer("## Summary\nWe met.\n## Key Takeaways\n- Costs\n## Action Items\n- Call")});
    // Only the text below the "## Transcript" heading is sent, without the blank lines around it;
    // title and date lines stay out of the body.
    const QString file = u"# Weekly\n\n**Date:** x  \n\n## Transcript\n\n**[0:05] You:** Hello.\n"_s;
    LogTail log;

    EXPECT_TRUE(sender().sendMeetingEmail(file, u"Weekly"_s, MeetingEmail::dateText(kStart), u"1:15"_s));

    const auto request = server.requests("POST", kEmailPath).at(0);
    EXPECT_EQ(request.bearer(), "backend-token");
    // Both sides are parsed, so the order of keys and the spacing make no difference.
    EXPECT_EQ(json::parse(request.body), json::parse(R"({
        "email": "me@example.com", "subject": "Meeting Notes: Weekly",
        "notes": {"title": "Weekly", "summary": "We met.", "takeaways": ["Costs"], "action_items": ["Call"]},
        "meeting_date": "Mar 3, 2025, 2:05 PM", "duration": "1:15",
        "transcript": "**[0:05] You:** Hello."})"));
    EXPECT_TRUE(log.contains(u"[Murmo] Meeting email sent to me@example.com"_s));

    // Without a summary, and without a subject.
    server.reset();
    server.reply("POST", kEmailPath, {.body = "{}"});
    // A failing model does not hold back the mail: it goes out with nothing but a title in its
    // notes, and without a subject that title is "Meeting Transcript".
    server.reply("POST", kGroqPath, {.status = 500, .body = "{}"});
    EXPECT_TRUE(sender().sendMeetingEmail(file, {}, u"d"_s, u"0:00"_s));
    EXPECT_EQ(sentBody()["notes"], json::parse(R"({"title": "Meeting Transcript"})"));
    EXPECT_EQ(sentBody()["subject"], "Meeting Notes: Meeting Transcript");
    EXPECT_FALSE(sentBody().contains("additional_recipients"));

    // The extra recipients of the panel go along (the account's own address left out).
    server.reset();
    server.reply("POST", kEmailPath, {.body = "{}"});
    server.reply("POST", kGroqPath, {.status = 500, .body = "{}"});
    EXPECT_TRUE(sender().sendMeetingEmail(file, {}, u"d"_s, u"0:00"_s, {u"ana@example.com"_s, u"me@example.com"_s}));
    EXPECT_EQ(sentBody()["additional_recipients"], json::parse(R"(["ana@example.com"])"));
}

TEST_F(MeetingEmailTest, TranscriptionEmailGroupsBySpeaker)
{
    const Speaker you = speaker(0, u"You"_s);
    const Speaker other = speaker(1, u"Speaker 2"_s);
    MeetingRecord record;
    record.recordingStart = kStart;
    // Whole seconds count: 65.7 s is shown as 1:05.
    record.elapsedTime = 65.7;
    // Arrival order differs from transcript order.
    record.segments = {segment(3, 30, you, u"Back to me."_s), segment(0, 2, you, u"Hello."_s),
                       segment(1, 9, you, u"Agenda first."_s), segment(2, 20, other, u"Sure."_s)};
    // Custom names are looked up by speaker id and replace the label, so "Speaker 2" appears as
    // Ann.
    record.speakerNames = {{1, u"Ann"_s}};

    // The second argument stands for the current time. Two days later must change neither the date
    // nor the duration, since the record has its own start and elapsed time.
    const MeetingEmail::Transcription meeting = MeetingEmail::transcriptionOf(record, kStart.addDays(2));
    EXPECT_EQ(meeting.meetingDate, u"Mar 3, 2025, 2:05 PM"_s) << "the meeting's start, not the time of sending";
    EXPECT_TRUE(sender().sendTranscriptionEmail(meeting, {u""_s, u"me@example.com"_s, u"boss@example.com"_s}));

    // There are three blocks but only two distinct speakers, and the summary counts the latter.
    // Each segment's text is followed by a space, except at the very end. The empty address and
    // the account's own are left out of the extra recipients.
    EXPECT_EQ(sentBody(), json::parse(R"({
        "email": "me@example.com", "subject": "Transcription: Transcription",
        "notes": {"title": "Transcription", "summary": "4 segments · 2 speakers · 1:05"},
        "meeting_date": "Mar 3, 2025, 2:05 PM", "duration": "1:05",
        "transcript": "**You** (0:02)\nHello. Agenda first. \n**Ann** (0:20)\nSure. \n**You** (0:30)\nBack to me.",
        "additional_recipients": ["boss@example.com"]})"));

    // One segment, a subject, a custom name that is empty, recipients that reduce to nothing.
    record.segments = {segment(0, 5, other, u"Hi."_s)};
    record.speakerNames = {{1, QString()}};
    record.subject = u"Standup"_s;
    record.elapsedTime = 5;
    // The account's own address is recognised regardless of case, so both entries drop out and the
    // field is left out altogether rather than sent as an empty list.
    EXPECT_TRUE(sender().sendTranscriptionEmail(MeetingEmail::transcriptionOf(record),
                                                {u"me@example.com"_s, u"Me@Example.COM"_s}));
    // The server was not reset, so index 0 is still the first mail.
    const json body = sentBody(1);
    EXPECT_EQ(body["subject"], "Transcription: Standup");
    EXPECT_EQ(body["notes"]["summary"], "1 segments · 1 speaker · 0:05");
    EXPECT_EQ(body["transcript"], "**** (0:05)\nHi.");
    EXPECT_FALSE(body.contains("additional_recipients"));
}

TEST_F(MeetingEmailTest, TranscriptionOfARunningMeetingCountsToNow)
{
    MeetingRecord record;
    // Only the meeting's start is set, not a recording start, so the duration is counted from here
    // to the given time and the 3 s of elapsed time are not used.
    record.meetingStartTime = kStart;
    record.elapsedTime = 3;
    // 3725 s are 62 minutes and 5 seconds; minutes go on past 59 instead of turning into hours.
    const auto meeting = MeetingEmail::transcriptionOf(record, kStart.addSecs(3725));
    EXPECT_EQ(MeetingEmail::durationText(meeting.durationSecs), u"62:05"_s);
    EXPECT_EQ(meeting.meetingDate, MeetingEmail::dateText(kStart));
}

TEST_F(MeetingEmailTest, NotesEmailCarriesEveryList)
{
    EnhancedMeetingNotes notes;
    notes.title = u"Budget"_s;
    notes.attendees = {u"Ann"_s};
    notes.summary = u"We met."_s;
    notes.keyDecisions = {u"Cut travel"_s};
    notes.actionItems = {u"Send deck"_s};
    // Two sections share the title "Risks". They become keys of one JSON object, where the later
    // one replaces the earlier, so only "new" is sent.
    notes.additionalSections = {{u"Risks"_s, {u"old"_s}}, {u"Post Changes"_s, {u"Logo"_s}}, {u"Risks"_s, {u"new"_s}}};
    LogTail log;

    // With no subject given, the title of the notes is used in the subject line. The empty
    // recipient is skipped.
    EXPECT_TRUE(sender().sendEnhancedNotesEmail(notes, {}, u"Mar 3, 2025, 2:05 PM"_s, u"1:15"_s, u"my notes"_s,
                                                {u"a@example.com"_s, u""_s, u"b@example.com"_s}));
    // Discussion points and follow-ups were never filled in, yet they are sent as empty arrays.
    // Attendees are not part of the body.
    EXPECT_EQ(sentBody(), json::parse(R"({
        "email": "me@example.com", "subject": "Meeting Notes: Budget",
        "notes": {"title": "Budget", "summary": "We met.", "key_decisions": ["Cut travel"],
                  "action_items": ["Send deck"], "discussion_points": [], "follow_ups": [],
                  "additional_sections": {"Risks": ["new"], "Post Changes": ["Logo"]}},
        "meeting_date": "Mar 3, 2025, 2:05 PM", "duration": "1:15", "user_notes": "my notes",
        "additional_recipients": ["a@example.com", "b@example.com"]})"));
    EXPECT_TRUE(
        log.contains(u"[Murmo] Enhanced notes email sent to me@example.com, a@example.com, b@example.com"_s));

    // A given subject wins over the title of the notes, and empty user notes or recipients leave
    // their fields out.
    EXPECT_TRUE(sender().sendEnhancedNotesEmail(notes, u"Q1 plan"_s, u"d"_s, u"0:01"_s, {}, {}));
    const json body = sentBody(1);
    EXPECT_EQ(body["subject"], "Meeting Notes: Q1 plan");
    EXPECT_FALSE(body.contains("user_notes"));
    EXPECT_FALSE(body.contains("additional_recipients"));
}

TEST_F(MeetingEmailTest, OnlyA2xxReplyCountsAsSent)
{
    struct Case {
        int status;
        bool sent;
    };
    // 202 shows that success is not tied to 200 alone; the other rows must return false and log a
    // failure.
    for (const Case c : {Case{200, true}, Case{202, true}, Case{401, false}, Case{404, false}, Case{500, false}}) {
        SCOPED_TRACE(c.status);
        // Removes the reply of the row before, so each status is answered on its own.
        server.reset();
        server.reply("POST", kEmailPath, {.status = c.status, .body = R"({"detail": "x"})"});
        LogTail log;
        EXPECT_EQ(sender().sendEnhancedNotesEmail({}, u"S"_s, u"d"_s, u"0:01"_s, {}, {}), c.sent);
        EXPECT_TRUE(log.contains(c.sent ? u"[Murmo] Enhanced notes email sent to me@example.com"_s
                                        : u"[Murmo] Enhanced notes email failed to me@example.com"_s));
    }
    // No reply at all: nothing listens there.
    EXPECT_FALSE(sender(u"http://127.0.0.1:1"_s).sendEnhancedNotesEmail({}, u"S"_s, u"d"_s, u"0:01"_s, {}, {}));
}

TEST_F(MeetingEmailTest, NoAccountOrNoTokenSendsNothing)
{
    // An account that is present but empty counts as no account.
    account = u""_s;
    LogTail log;
    EXPECT_FALSE(sender().sendMeetingEmail(u"text"_s, {}, u"d"_s, u"0:00"_s));
    EXPECT_FALSE(sender().sendTranscriptionEmail({}, {}));
    EXPECT_FALSE(sender().sendEnhancedNotesEmail({}, {}, u"d"_s, u"0:00"_s, {}, {}));
    // The summary mail and the notes mail log the same text, hence two; the transcription mail has
    // its own wording.
    EXPECT_EQ(log.count(u"[Murmo] ERROR: Meeting email: no user email"_s), 2);
    EXPECT_EQ(log.count(u"[Murmo] ERROR: Transcription email: no user email"_s), 1);
    EXPECT_TRUE(server.requests().empty()) << "not even the summary is asked for";

    account = u"me@example.com"_s;
    // A missing token is noticed later than a missing account: it is logged as a failed send to
    // the address, but no request reaches the e-mail path.
    token.reset();
    EXPECT_FALSE(sender().sendTranscriptionEmail({}, {}));
    EXPECT_TRUE(log.contains(u"[Murmo] Transcription email failed to me@example.com"_s));
    EXPECT_TRUE(server.requests("POST", kEmailPath).empty());
}

// Empty members are absent: without an account, a token or the backend nothing is sent, and
// without a model the e-mail goes without a summary and no language model is asked.
TEST_F(MeetingEmailTest, EmptyParamsAreAbsent)
{
    // The model would have a good answer ready, so a mail without a summary shows that it was not
    // asked.
    server.reply("POST", kGroqPath, {.body = groqAnswer("## Summary\nWe met.\n## Key Takeaways\n- Costs")});
    const QString file = u"# Weekly\n\n## Transcript\n\n**[0:05] You:** Hello.\n"_s;
    EXPECT_FALSE(MeetingEmail({}).sendMeetingEmail(file, u"Weekly"_s, u"d"_s, u"0:00"_s));
    EXPECT_FALSE(MeetingEmail({.accountEmail = [this] { return account; }, .backendToken = [this] { return token; }})
                     .sendTranscriptionEmail({}, {}))
        << "no backend";
    EXPECT_TRUE(server.requests().empty());

    // Called only for its side effect of filling `client`, which the post callback below uses; the
    // returned sender is thrown away.
    sender(); // the backend client on the fake server
    const MeetingEmail withoutModel({
        .accountEmail = [this] { return account; },
        .backendToken = [this] { return token; },
        .post = [this](const QString &path, const json &body,
                       const QString &bearer) { return client->request(u"POST"_s, path, body, bearer); },
    });
    EXPECT_TRUE(withoutModel.sendMeetingEmail(file, u"Weekly"_s, u"d"_s, u"0:00"_s));
    // The notes hold the title alone, the same shape as when the model fails.
    EXPECT_EQ(sentBody()["notes"], json::parse(R"({"title": "Weekly"})"));
    EXPECT_TRUE(server.requests("POST", kGroqPath).empty());
}

} // namespace
