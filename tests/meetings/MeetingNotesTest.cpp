/*
 * Follows meeting notes from the model's answer to the saved file: text is parsed into fields,
 * rendered as Markdown, spliced into a meeting file and written on a queue, and requests are built
 * and sent to a fake server. The parsing, Markdown and splicing tests work on plain strings, while
 * the save test uses a temporary folder. Callbacks arrive through the main thread's event loop, so
 * the asynchronous tests must process events before they look for results. The request tests share
 * the process-wide profession setting and the API key variables, which are cleared after each
 * test.
 */
#include "MeetingNotes.h"

#include "Config.h"
#include "LogTail.h"
#include "MeetingNotesModelClientFixture.h"
#include "ProfessionData.h"
#include "Tasks.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using json = nlohmann::json;
using namespace Qt::StringLiterals;
using namespace MeetingFixture;

// replace() edits in place, so it works on a copy of the const argument.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << QString(text).replace(u"\n"_s, u"\\n"_s).toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *out) { *out << '[' << list.join(u" | "_s).toStdString() << ']'; }

namespace {

using Sections = std::vector<std::pair<QString, QStringList>>;

// Turns the extra sections into plain pairs in their original order, so that one == checks
// headings, items and order together.
Sections sectionsOf(const EnhancedMeetingNotes &notes)
{
    Sections out;
    for (const auto &section : notes.additionalSections)
        out.emplace_back(section.heading, section.items);
    return out;
}

TEST(MeetingNotesParseTest, AnswersBecomeNotes)
{
    // Rows may stop early: members left out are empty, so the "three capitals" row also expects no
    // decisions, actions, points, follow-ups or extra sections.
    struct Case {
        const char *name;
        QString answer;
        // The subject passed to parse(), "Weekly sync", is the fallback when the answer has no
        // title line. In the last row the second title replaces the first, and the repeated marker
        // inside it is stripped, which leaves "Two".
        QString title;
        // Summary lines are trimmed and joined with single spaces: "We met.", "  Costs rose." and
        // "Plans changed." become one line.
        QString summary;
        // Only dash items count in a list, indented or not; the "* starred" and "1. numbered"
        // lines are dropped.
        QStringList decisions;
        // The "- None" marker must match exactly: of "- None" and "- None." only the second
        // survives, as "None.".
        QStringList actions;
        QStringList points;
        QStringList followUps;
        // An unknown heading in capitals opens an extra section whose name is put in title case,
        // so "POST CHANGES:" becomes "Post Changes". One without items, such as "EMPTY SECTION:",
        // is left out.
        Sections sections;
    };
    // Text before the first header, like the greeting in the first row, belongs to no section and
    // is dropped. A header must stand alone on its line, so "SUMMARY: inline text" opens nothing
    // and its text is lost too.
    const std::vector<Case> cases = {
        {"the full format",
         u"Sure, here are your notes:\n"
         "TITLE:  Budget review \n\nSUMMARY:\nWe met.\n  Costs rose.\nPlans changed.\n\n"
         "KEY DECISIONS:\n- Cut travel\n* starred\n1. numbered\n\t- indented item\n\n"
         "ACTION ITEMS:\n- None\n- None.\n\n"
         "DISCUSSION POINTS:\n- Q3: revenue\n\nFOLLOW-UPS:\n- Send deck"_s,
         u"Budget review"_s, u"We met. Costs rose. Plans changed."_s, {u"Cut travel"_s, u"indented item"_s},
         {u"None."_s}, {u"Q3: revenue"_s}, {u"Send deck"_s}, {}},
        {"no title, spaced follow ups, attendees skipped",
         u"ATTENDEES:\n- Ann\n- Bob\nFOLLOW UPS:\n- Call Ann"_s, u"Weekly sync"_s, {}, {}, {}, {}, {u"Call Ann"_s},
         {}},
        {"extra sections", u"POST CHANGES:\n- Item 1\nEMPTY SECTION:\nSUMMARY:\nDone."_s, u"Weekly sync"_s, u"Done."_s,
         {}, {}, {}, {}, {{u"Post Changes"_s, {u"Item 1"_s}}}},
        {"three capitals are content", u"SUMMARY:\nFigures for\nQ3:\n"_s, u"Weekly sync"_s, u"Figures for Q3:"_s},
        {"the marker is skipped only in lists", u"SUMMARY:\n- None"_s, u"Weekly sync"_s, u"- None"_s},
        {"a header with text is no header", u"SUMMARY: inline text\nKEY DECISIONS:\n- Go"_s, u"Weekly sync"_s, {},
         {u"Go"_s}},
        {"a later title wins", u"TITLE: One\nTITLE: Two TITLE: \n"_s, u"Two"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const EnhancedMeetingNotes notes = MeetingNotes::parse(c.answer, u"Weekly sync"_s);
        EXPECT_EQ(notes.title, c.title);
        EXPECT_EQ(notes.summary, c.summary);
        EXPECT_EQ(notes.keyDecisions, c.decisions);
        EXPECT_EQ(notes.actionItems, c.actions);
        EXPECT_EQ(notes.discussionPoints, c.points);
        EXPECT_EQ(notes.followUps, c.followUps);
        EXPECT_EQ(sectionsOf(notes), c.sections);
        // Attendees stay empty even in the row whose answer lists Ann and Bob.
        EXPECT_TRUE(notes.attendees.isEmpty());
    }
}

// Sample notes shared by the Markdown and refine tests. discussionPoints is left empty, which
// shows how the two renderings differ: Markdown omits an empty section, while the refine text
// keeps its heading.
EnhancedMeetingNotes fullNotes()
{
    EnhancedMeetingNotes notes;
    notes.title = u"Budget"_s;
    notes.summary = u"We met."_s;
    notes.keyDecisions = {u"Cut travel"_s};
    notes.actionItems = {u"Ann: send deck"_s, u"Bob: book room"_s};
    notes.followUps = {u"Review in May"_s};
    notes.additionalSections = {{u"Post Changes"_s, {u"New logo"_s}}};
    return notes;
}

TEST(MeetingNotesMarkdownTest, SectionsInOrderWithCheckBoxesForActions)
{
    EXPECT_EQ(MeetingNotes::markdown(fullNotes()),
              u"## Summary\n\nWe met.\n\n## Key Decisions\n\n- Cut travel\n\n"
              "## Action Items\n\n- [ ] Ann: send deck\n- [ ] Bob: book room\n\n"
              "## Follow-ups\n\n- Review in May\n\n## Post Changes\n\n- New logo\n\n"_s);
    // The title is not part of the Markdown, so notes with nothing but a title render as an empty
    // string.
    EXPECT_EQ(MeetingNotes::markdown(EnhancedMeetingNotes{.title = u"Only a title"_s}), QString());

    const QString refined = MeetingNotes::renderForRefine(fullNotes());
    // This form uses the headings that parse() reads: an extra section goes back to capitals,
    // "Post Changes" to "POST CHANGES:", and action items lose their check boxes.
    EXPECT_EQ(refined, u"TITLE: Budget\nSUMMARY:\nWe met.\nKEY DECISIONS:\n- Cut travel\nACTION ITEMS:\n"
                       "- Ann: send deck\n- Bob: book room\nDISCUSSION POINTS:\n\nFOLLOW-UPS:\n- Review in May\n"
                       "POST CHANGES:\n- New logo"_s);
    // What the model is shown reads back as the same notes.
    const EnhancedMeetingNotes back = MeetingNotes::parse(refined, {});
    // Compares the rendered sections; the title does not take part, since markdown() leaves it
    // out.
    EXPECT_EQ(MeetingNotes::markdown(back), MeetingNotes::markdown(fullNotes()));
}

// The two spaces before the line breaks are Markdown's hard breaks and have to survive a save
// unchanged.
const QString kHead = u"# Weekly sync\n\n**Date:** Mar 3, 2025, 2:05 PM  \n**Duration:** 1:15  \n\n"_s;
// Holds a line that starts like the generated "## Summary" heading, so a search for old notes that
// ran into the user's part would delete it.
const QString kMyNotes = u"## My Notes\n\nAsk about budget\n## Summary of my own\nkeep this\n\n"_s;
// Ends with a metadata block in an HTML comment, which must stay last in the file when notes are
// inserted.
const QString kTranscript = u"## Transcript\n\n**[0:05] Speaker 1:** Hello.\n\n"
                            "\n\n<!-- MURMO_META\nsubject: Weekly sync\nMURMO_META -->\n"_s;

TEST(MeetingNotesSaveTest, NewNotesReplaceOnlyTheOldNotes)
{
    EnhancedMeetingNotes notes;
    notes.summary = u"New summary."_s;
    notes.actionItems = {u"Do it"_s};
    const QString newNotes = u"## Summary\n\nNew summary.\n\n## Action Items\n\n- [ ] Do it\n\n"_s;
    // The notes' lines go in before the marker line, whose own line break follows them.
    const QString inserted = newNotes + u"\n"_s;
    // "Old Extra" is not a standard heading. It has to go as well, so replacing covers the whole
    // stretch between the head and the first marker line, not just known headings.
    const QString oldNotes = u"## Summary\n\nOld.\n\n## Key Decisions\n\n- Old decision\n\n## Old Extra\n\n- gone\n\n"_s;

    struct Case {
        const char *name;
        QString file;
        QString expected;
    };
    // New notes go before the first "## My Notes" or "## Transcript" line, and old notes are
    // removed only above it. In the last row "## My Notes" comes first, so the "## Summary" and
    // "mine" lines below it are kept. With no marker line the notes are appended, after a line
    // break that ends the unfinished last line.
    const std::vector<Case> cases = {
        {"no notes yet", kHead + kMyNotes + kTranscript, kHead + inserted + kMyNotes + kTranscript},
        {"old notes and their extra section", kHead + oldNotes + kMyNotes + kTranscript,
         kHead + inserted + kMyNotes + kTranscript},
        {"no user notes", kHead + oldNotes + kTranscript, kHead + inserted + kTranscript},
        {"no marker lines: at the end", u"Meeting Transcript\n[0:05] Hello."_s,
         u"Meeting Transcript\n[0:05] Hello.\n"_s + newNotes},
        {"a user-notes line with a notes heading deletes nothing",
         kHead + u"## My Notes\n\n## Summary\nmine\n## Transcript\n\nHello\n"_s,
         kHead + inserted + u"## My Notes\n\n## Summary\nmine\n## Transcript\n\nHello\n"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MeetingNotes::withNotes(c.file, notes), c.expected);
    }

    // Notes with a title retitle the file (the lists read its title line), on one line; a "# "
    // line of the user's notes is not the title.
    const QString retitledHead = u"# Budget review\n\n**Date:** Mar 3, 2025, 2:05 PM  \n**Duration:** 1:15  \n\n"_s;
    // Only a "# " line above the marker lines is the title. "# mine" stands below "## My Notes",
    // so it is left alone, and a file without a title line does not gain one.
    const Case titled[] = {
        {"title line replaced", kHead + oldNotes + kMyNotes + kTranscript, retitledHead + inserted + kMyNotes + kTranscript},
        {"no title line: none added", u"Meeting Transcript\n[0:05] Hello."_s,
         u"Meeting Transcript\n[0:05] Hello.\n"_s + newNotes},
        {"a user's heading stays", u"## My Notes\n\n# mine\n"_s, inserted + u"## My Notes\n\n# mine\n"_s},
    };
    // Set only now: the cases above ran with an empty title, which leaves the file's title line as
    // it was.
    notes.title = u"Budget review"_s;
    for (const Case &c : titled) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MeetingNotes::withNotes(c.file, notes), c.expected);
    }
    // Each line-break character becomes a space, hence one space after "Budget" and two before
    // "forged". Otherwise the title could start a "## Summary" line of its own, which a later save
    // would take for a section.
    notes.title = u"Budget\n## Summary\r\nforged"_s;
    EXPECT_TRUE(MeetingNotes::withNotes(kHead + kTranscript, notes).startsWith(u"# Budget ## Summary  forged\n\n**Date:**"_s));
}

TEST(MeetingNotesSaveTest, SavesIntoTheFileOffTheCallingThreadInOrder)
{
    QTemporaryDir dir;
    const QString name = u"meeting_2025-03-03_14-05-09.md"_s;
    TestEnvironment::writeFile(dir.filePath(name), (kHead + kMyNotes + kTranscript).toUtf8());
    SerialQueue writer(u"test.pastnotes"_s);
    QObject context;
    std::vector<bool> outcomes;
    // The file name is passed apart from the folder, so the bad names further down go through the
    // same call as the good one.
    auto save = [&](const QString &file, const QString &summary) {
        EnhancedMeetingNotes notes;
        notes.summary = summary;
        MeetingNotes::saveToPastMeeting(writer, dir.path(), file, notes, &context,
                                        [&](bool written) { outcomes.push_back(written); });
    };
    // The order matters: the queue must finish first, because only then are the outcomes posted,
    // and processEvents() then runs the callbacks on this thread.
    auto settle = [&] {
        writer.waitUntilIdle();
        QCoreApplication::processEvents();
    };

    // Two saves of one file asked at once: the second is the one that stays.
    LogTail log;
    save(name, u"First."_s);
    save(name, u"Fresh."_s);
    // Holds however fast the writer is, since the callbacks wait for this thread's event loop,
    // which has not run yet.
    EXPECT_TRUE(outcomes.empty()) << "told before the main thread ran its events";
    settle();
    EXPECT_EQ(outcomes, (std::vector<bool>{true, true}));
    // The second save finds the notes of the first and replaces them, so "First." is gone and
    // there is still just one summary.
    EXPECT_EQ(QString::fromUtf8(TestEnvironment::readFile(dir.filePath(name))),
              kHead + u"## Summary\n\nFresh.\n\n\n"_s + kMyNotes + kTranscript);
    EXPECT_EQ(log.count(u"[Murmo] Saved summary to past meeting: "_s + name), 2);

    // Nothing to read, a file that is not UTF-8, a name that leaves the folder: untouched, and
    // each said in the log.
    outcomes.clear();
    // The byte E9 opens a multi-byte sequence in UTF-8, but a line break follows it, so decoding
    // fails. Writing the file back after a lossy decode would destroy the character.
    const QByteArray latin1 = "# Caf\xe9\n## Transcript\n";
    TestEnvironment::writeFile(dir.filePath(u"latin1.md"_s), latin1);
    // With this folder in place "sub/../" plus the name leads to the real meeting file, so the
    // save has to be refused for the name itself and not because the path does not exist.
    QDir(dir.path()).mkdir(u"sub"_s);
    for (const QString &bad : {u"missing.md"_s, u"latin1.md"_s, u"../"_s + name, u"sub/../"_s + name})
        save(bad, u"Bad."_s);
    settle();
    // Parentheses, not braces: four elements that are all false, one for each bad name.
    EXPECT_EQ(outcomes, std::vector<bool>(4, false));
    EXPECT_EQ(TestEnvironment::readFile(dir.filePath(u"latin1.md"_s)), latin1);
    EXPECT_EQ(log.count(u"[Murmo] ERROR: Summary not saved to past meeting: "_s), 4);

    // Whoever asked is gone before the write ends: the file is written, nobody is told. The
    // end of the program, which waits for the task pool, waits for the write.
    outcomes.clear();
    {
        // Destroyed at the end of this block, before the event loop runs again, so the callback
        // has no receiver left.
        QObject gone;
        EnhancedMeetingNotes notes;
        notes.summary = u"Late."_s;
        MeetingNotes::saveToPastMeeting(writer, dir.path(), name, notes, &gone,
                                        [&](bool written) { outcomes.push_back(written); });
    }
    // Waits through the task pool rather than the queue, as the end of the program does, to show
    // that queued writes are covered by it.
    Tasks::waitForAll();
    EXPECT_TRUE(QString::fromUtf8(TestEnvironment::readFile(dir.filePath(name))).contains(u"Late."_s));
    // Gives a wrongly posted callback its chance to run; without this the empty check below would
    // prove nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(QString::fromUtf8(TestEnvironment::readFile(dir.filePath(name))).contains(u"Late."_s));
}

class MeetingNotesRequestTest : public ::testing::Test
{
protected:
    // The profession lives in a shared Config and becomes part of the system prompt, so TearDown
    // blanks it for the tests that follow.
    void SetUp() override { Config::shared().setProfession(u"lawyer"_s); }
    void TearDown() override { Config::shared().setProfession(QString()); }

    // Takes the index of the Groq request in order of arrival. In the returned array [0] is the
    // system message and [1] the user message; at() throws if that request was never sent.
    json groqMessages(std::size_t index = 0) const
    {
        return json::parse(server.requests("POST", kGroqPath).at(index).body)["messages"];
    }
    static QString str(const json &value) { return QString::fromStdString(value.get<std::string>()); }

    FakeHttpServer server;
    ModelOnServer backend{server};
    // With no Gemini key that service is skipped, so these tests only queue and inspect Groq
    // traffic.
    Keys keys{"", "groq-key"};
    MeetingNotes::Writer writer{backend.model()};
};

TEST_F(MeetingNotesRequestTest, FinishedMeetingNotesWithTemplateProfessionAndUserNotes)
{
    // Queued once but used for both requests of this test: the server goes on giving its last
    // reply.
    server.reply("POST", kGroqPath, {.body = groqAnswer("TITLE: Standup\nSUMMARY:\nAll fine.")});

    const auto notes = writer.forFinishedMeeting(u"[0:01] You: hi"_s, u"\n  check CI \n"_s, MeetingTemplate::standup,
                                                 u"Daily"_s);
    ASSERT_TRUE(notes);
    // The title in the answer wins over the subject "Daily".
    EXPECT_EQ(notes->title, u"Standup"_s);

    const json messages = groqMessages();
    const QString system = str(messages[0]["content"]);
    // The system prompt is joined in a fixed order: live instructions, template text, the
    // profession with its own prompt, then the closing rule about empty sections.
    EXPECT_EQ(system, MeetingPrompts::text("liveNotesInstruction")
                          + u"Keep it brief. For each speaker, list: what they did yesterday, what they're doing "
                            "today, and any blockers. Omit lengthy discussion points.\n\nContext: The user's "
                            "profession is \"lawyer\". "_s
                          + ProfessionData::forProfession(u"lawyer"_s).smartRewritePrompt
                          + u"\n\nIf a section has no content, write \"- None\" under it. Be concise but thorough."_s);
    // The user's notes are trimmed, so "\n  check CI \n" appears as "check CI" between the
    // markers.
    EXPECT_EQ(str(messages[1]["content"]),
              u"[0:01] You: hi\n\n--- USER'S NOTES DURING MEETING ---\ncheck CI\n--- END NOTES ---\n"
              "Incorporate these notes into the summary. They represent what the user found most important."_s);

    // Blank user notes: the transcript alone.
    writer.forFinishedMeeting(u"[0:01] You: hi"_s, u" \n\t"_s, MeetingTemplate::general, u"Daily"_s);
    EXPECT_EQ(str(groqMessages(1)[1]["content"]), u"[0:01] You: hi"_s);
}

// Outside text is cut on arrival: each field of an answer to what a window shows of it (a
// title to a line, a summary or an item to the part shown in place), each cut with "…"; an
// answer of megabytes (a 2 MB title, a 4 MB summary) to the most any model answers, before
// anything reads it, so that no note, file or log line carries megabytes. The user's own
// notes, however long, go out as the meeting keeps them.
TEST_F(MeetingNotesRequestTest, WhatComesAndGoesIsBounded)
{
    // The two replies are used in turn, one for each request below.
    server.reply("POST", kGroqPath,
                 {.body = groqAnswer("TITLE: " + std::string(5'000, 't') + "\nSUMMARY:\n" + std::string(20'000, 's')
                                     + "\nACTION ITEMS:\n- " + std::string(5'000, 'i') + "\n- Short one\n")});
    server.reply("POST", kGroqPath,
                 {.body = groqAnswer("TITLE: " + std::string(2'000'000, 't') + "\nSUMMARY:\n" + std::string(4'000'000, 's'))});
    LogTail log;
    const auto notes = writer.forFinishedMeeting(u"[0:01] You: hi"_s, u"Mine "_s.repeated(1'000'000),
                                                 MeetingTemplate::general, u"Daily"_s);
    ASSERT_TRUE(notes);
    // The cut keeps the first 300 characters of 5,000 and adds the ellipsis on top, 301 in all.
    // The summary and the long item keep 2,000 each, and the short item passes unchanged.
    EXPECT_EQ(notes->title, QString(300, u't') + u"\u2026"_s);
    EXPECT_EQ(notes->summary, QString(2000, u's') + u"\u2026"_s);
    EXPECT_EQ(notes->actionItems, (QStringList{QString(2000, u'i') + u"\u2026"_s, u"Short one"_s}));
    // 5 MB of own notes: the request carries the 100,000 characters a meeting keeps.
    const qsizetype sent = qsizetype(server.requests("POST", kGroqPath).at(0).body.size());
    // 200,000 bytes leave room for the kept notes plus the prompt and the JSON around them, yet
    // are far below the 5,000,000 characters passed in.
    EXPECT_LT(sent, 200'000) << sent;
    EXPECT_TRUE(str(groqMessages()[1]["content"]).contains(u"characters of these notes were not kept"_s));

    // Megabytes: what is taken of them is a title alone, which is no notes.
    EXPECT_FALSE(writer.forFinishedMeeting(u"[0:01] You: hi"_s, {}, MeetingTemplate::general, u"Daily"_s));
    // The title comes first and is 2,000,000 characters long, so the cut falls inside it and the
    // "SUMMARY:" header is never reached.
    EXPECT_TRUE(log.contains(u"[Murmo] ERROR: Enhanced summarize failed — the answer held no notes"_s));
    for (const QString &line : log.text().split(u'\n'))
        EXPECT_LT(line.size(), 1000);
}

TEST_F(MeetingNotesRequestTest, FailuresAndAnswersWithoutNotesGiveNothing)
{
    struct Case {
        const char *name;
        FakeHttpServer::Reply reply;
        QString logLine;
    };
    // The last row does have headers, but "- None" is dropped and "NEW THING:" has no items. Only
    // the title "X" remains, and a title alone does not count as notes.
    const std::vector<Case> cases = {
        {"service down", {.status = 500, .body = "{}"},
         u"[Murmo] ERROR: Enhanced summarize failed — no API keys or both APIs failed"_s},
        {"no header at all", {.body = groqAnswer("I cannot help with that.")},
         u"[Murmo] ERROR: Enhanced summarize failed — the answer held no notes"_s},
        {"only empty sections", {.body = groqAnswer("TITLE: X\nKEY DECISIONS:\n- None\nNEW THING:\n")},
         u"[Murmo] ERROR: Enhanced summarize failed — the answer held no notes"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.reset();
        server.reply("POST", kGroqPath, c.reply);
        LogTail log;
        EXPECT_FALSE(writer.forFinishedMeeting(u"t"_s, {}, MeetingTemplate::general, u"S"_s));
        // Exactly one error per failure: the client below keeps silent and the writer reports, so
        // a second message at either level would break this.
        EXPECT_EQ(log.count(u"[Murmo] ERROR:"_s), 1);
        EXPECT_TRUE(log.contains(c.logLine)) << log.text().toStdString();
    }
}

TEST_F(MeetingNotesRequestTest, RefineAndSavedMeetingRequests)
{
    server.reply("POST", kGroqPath, {.body = groqAnswer("TITLE: Better\nPOST CHANGES:\n- Item 1")});
    LogTail log;

    const auto refined = writer.refine(u"add post changes"_s, fullNotes(), u"the transcript"_s, u"S"_s);
    ASSERT_TRUE(refined);
    // The result holds what the answer says, not a merge with the old notes: the "New logo" item
    // of fullNotes() is gone.
    EXPECT_EQ(sectionsOf(*refined), (Sections{{u"Post Changes"_s, {u"Item 1"_s}}}));
    EXPECT_EQ(str(groqMessages(0)[0]["content"]), MeetingPrompts::text("refineInstruction"));
    EXPECT_EQ(str(groqMessages(0)[1]["content"]),
              u"--- CURRENT NOTES ---\n"_s + MeetingNotes::renderForRefine(fullNotes())
                  + u"\n--- END CURRENT NOTES ---\n\n--- ORIGINAL TRANSCRIPT ---\nthe transcript\n"
                    "--- END TRANSCRIPT ---\n\nUser's instruction: add post changes"_s);
    EXPECT_TRUE(log.contains(u"[Murmo] Refined meeting notes: 'add post changes' → Better"_s));

    const QString file = kHead + kTranscript;
    // No template given means the general one, and the whole file, metadata block included, goes
    // out as the user message.
    ASSERT_TRUE(writer.forSavedMeeting(file, std::nullopt, u"S"_s));
    const QString system = str(groqMessages(1)[0]["content"]);
    EXPECT_TRUE(system.startsWith(MeetingPrompts::text("pastNotesInstruction")
                                  + MeetingPrompts::templateInstruction(u"general"_s)));
    EXPECT_EQ(str(groqMessages(1)[1]["content"]), file);
    EXPECT_TRUE(log.contains(u"[Murmo] Enhanced notes for past meeting: Better"_s));
}

TEST_F(MeetingNotesRequestTest, FinishedMeetingNotesArriveOnTheMainThread)
{
    server.reply("POST", kGroqPath, {.body = groqAnswer("SUMMARY:\nShort.")});
    MeetingRecord record;
    record.subject = u"Planning"_s;
    TranscriptSegment segment;
    segment.text = u"hello"_s;
    segment.speaker = Speaker{0, u"You"_s, u"Y"_s, speakerColorForId(0)};
    record.segments = {segment};
    QObject context;
    LogTail log;

    // The outer optional tells whether the callback ran, the inner one whether it brought notes. A
    // single optional could not tell a failed request from one still pending.
    std::optional<std::optional<EnhancedMeetingNotes>> delivered;
    MeetingNotes::requestForFinishedMeeting(
        record, &context,
        [&](std::optional<EnhancedMeetingNotes> notes) {
            EXPECT_TRUE(Tasks::isMainThread());
            delivered = notes;
        },
        [this] { return MeetingNotes::Writer(backend.model()); });
    // The events must be processed while waiting, because the callback is delivered on this very
    // thread and a blocking wait would hold it up. The deadline of ten seconds turns a lost
    // callback into a failure instead of a hang.
    QDeadlineTimer deadline(10'000);
    while (!delivered && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // Both layers are checked before the double dereference below, which would be undefined on an
    // empty optional.
    ASSERT_TRUE(delivered && *delivered);
    EXPECT_EQ((*delivered)->title, u"Planning"_s);  // no title line: the subject
    EXPECT_EQ(str(groqMessages()[1]["content"]), MeetingFile::transcriptText(record));
    EXPECT_TRUE(log.contains(u"[Murmo] Enhanced meeting notes generated: Planning"_s));
}

} // namespace
