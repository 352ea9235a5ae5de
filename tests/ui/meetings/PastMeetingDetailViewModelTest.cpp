// A saved meeting's detail page over the fake engine and the fixture meetings folder: title
// and facts, Copy, Export, Delete, writing notes, e-mail with recipients, the transcript rows.
#include "FakeMeetingEngine.h"
#include "MeetingLibrary.h"
#include "MeetingTabViewModel.h"
#include "PastMeetingDetailViewModel.h"
#include "Tasks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString budgetId = u"meeting_2026-03-02_15-00-00.md"_s;
const QString transcriptionId = u"meeting_2026-03-01_10-30-00.md"_s;

class PastMeetingDetailTest : public ::testing::Test
{
protected:
    FakeMeetingEngine engine;
    std::unique_ptr<MeetingTabViewModel> tab;

    void SetUp() override
    {
        engine.meetings = MeetingLibrary::loadPastMeetings(qEnvironmentVariable("ORVELLA_TEST_DATA") + u"/meetings"_s);
        engine.account = u"me@example.com"_s;
        engine.defaultRecipients = {u"team@example.com"_s};
        tab = std::make_unique<MeetingTabViewModel>(engine.services());
    }
    PastMeetingDetailViewModel &open(const QString &id)
    {
        tab->openMeeting(id);
        auto *page = qobject_cast<PastMeetingDetailViewModel *>(tab->screenPage());
        EXPECT_TRUE(page);
        page->appear();
        // The file is read in a task.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->loading(); }, 10000)) << id.toStdString();
        return *page;
    }
};

// Opening reads and parses the meeting's file on the task pool, never on the main thread:
// meanwhile the list's facts show, and Copy, Email and "Make notes" wait. A read that ends
// after the user moved on to another meeting never shows.
TEST_F(PastMeetingDetailTest, OpeningReadsTheFileInATask)
{
    engine.files = engine.meetings;
    std::vector<PastMeeting> listed;
    for (const PastMeeting &meeting : engine.meetings)
        listed.push_back(MeetingLibrary::listEntryOf(meeting));
    engine.setMeetings(listed);
    QSemaphore gate;
    engine.duringRead = [&gate] { gate.acquire(); };

    tab->openMeeting(budgetId);
    auto *budget = qobject_cast<PastMeetingDetailViewModel *>(tab->screenPage());
    ASSERT_TRUE(budget);
    budget->appear();
    EXPECT_TRUE(budget->loading());
    EXPECT_EQ(budget->title(), u"Weekly budget review"_s);
    EXPECT_EQ(budget->transcriptCount(), u"3 lines"_s); // the count the list holds
    EXPECT_EQ(budget->transcript()->rowCount(), 0);
    EXPECT_FALSE(budget->emailEnabled());
    budget->copy();
    EXPECT_TRUE(engine.clipboard.isEmpty()) << "copied a text not read yet";
    budget->generateNotes();
    EXPECT_TRUE(engine.notesRequests.empty());

    // Another meeting before the first read ends: only its own read shows.
    tab->returnToHistory();
    tab->openMeeting(transcriptionId);
    auto *page = qobject_cast<PastMeetingDetailViewModel *>(tab->screenPage());
    ASSERT_TRUE(page);
    page->appear();
    gate.release(2);
    Tasks::waitForAll();
    QCoreApplication::processEvents(); // both results are handed over
    EXPECT_FALSE(page->loading());
    EXPECT_EQ(page->meeting().id, transcriptionId);
    const auto file = std::find_if(engine.files.begin(), engine.files.end(),
                                   [](const PastMeeting &m) { return m.id == transcriptionId; });
    ASSERT_NE(file, engine.files.end());
    EXPECT_EQ(page->meeting().content, file->content);
    EXPECT_EQ(page->transcriptCount(), u"1 line"_s);
    EXPECT_EQ(page->transcript()->rowCount(), 1);
    EXPECT_TRUE(page->emailEnabled());
    page->copy();
    EXPECT_EQ(engine.clipboard, page->meeting().content);
    EXPECT_EQ(*engine.mainThreadReads, 0);
}

// A file larger than a meeting file may be (another program's) is shown by its first 8 MB:
// the page says that Copy copies only those and Export the whole file, and the Copy button says
// it too (a screen reader hears it); each does as said. A file within the bound says nothing.
TEST_F(PastMeetingDetailTest, CopyOfAFileOverTheBoundSaysItCopiesWhatIsShown)
{
    QTemporaryDir dir;
    const QString id = u"meeting_2026-03-03_09-00-00.md"_s;
    QByteArray text = "# Long talk\n\n## Transcript\n\n";
    while (text.size() <= MeetingLibrary::maxFileBytes + 1024 * 1024)
        text += "**[0:01] Speaker 1:** We went through the numbers again and agreed on the release.\n\n";
    QFile file(dir.filePath(id));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(text), text.size());
    file.close();
    const std::optional<PastMeeting> large = MeetingLibrary::loadPastMeeting(dir.path(), id);
    ASSERT_TRUE(large && large->headOnly);
    engine.setMeetings({*large});
    PastMeetingDetailViewModel &page = open(id);
    EXPECT_TRUE(page.headOnlyText().contains(u"Copy copies only those"_s)) << page.headOnlyText().toStdString();
    EXPECT_TRUE(page.headOnlyText().contains(u"Export copies the whole file"_s));
    EXPECT_TRUE(page.copyHelp().startsWith(u"Copies the first 8 MB"_s)) << page.copyHelp().toStdString();
    page.copy();
    EXPECT_EQ(engine.clipboard.toUtf8(), text.left(engine.clipboard.toUtf8().size()));
    EXPECT_LE(engine.clipboard.toUtf8().size(), MeetingLibrary::maxFileBytes);
    ASSERT_TRUE(page.exportTo(dir.filePath(u"export.md"_s)));
    QFile exported(dir.filePath(u"export.md"_s));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_EQ(exported.readAll(), text) << "the whole file";

    SetUp();
    PastMeetingDetailViewModel &budget = open(budgetId);
    EXPECT_EQ(budget.headOnlyText(), QString());
    EXPECT_EQ(budget.copyHelp(), QString());
}

TEST_F(PastMeetingDetailTest, TitleAndMetaLine)
{
    struct Case {
        const char *name;
        qint64 speakers;
        std::optional<MeetingTemplate> templ;
        QString duration;
        QString meta;
    };
    const Case cases[] = {
        {"no speakers, no template", 0, std::nullopt, u"1:00"_s, u"D · 1:00"_s},
        {"one speaker", 1, std::nullopt, u"1:00"_s, u"D · 1:00 · 1 speaker"_s},
        {"two speakers and a template", 2, MeetingTemplate::oneOnOne, u"1:00"_s, u"D · 1:00 · 2 speakers · 1:1"_s},
        {"empty duration", 0, std::nullopt, u""_s, u"D"_s},
    };
    for (const Case &c : cases) {
        PastMeeting meeting;
        meeting.id = u"m.md"_s;
        meeting.displayDate = u"D"_s;
        meeting.duration = c.duration;
        meeting.speakerCount = c.speakers;
        meeting.meetingTemplate = c.templ;
        meeting.mode = MeetingMode::meeting;
        engine.setMeetings({meeting});
        PastMeetingDetailViewModel &page = open(u"m.md"_s);
        EXPECT_EQ(page.title(), u"Meeting"_s) << c.name;
        EXPECT_EQ(page.metaLine(), c.meta) << c.name;
        tab->returnToHistory();
    }
    SetUp();
    PastMeetingDetailViewModel &budget = open(budgetId);
    EXPECT_EQ(budget.title(), u"Weekly budget review"_s);
    EXPECT_EQ(budget.metaLine(), budget.meeting().displayDate + u" · 42:10 · 3 speakers · Standup"_s);
}

TEST_F(PastMeetingDetailTest, CopyExportAndDelete)
{
    PastMeetingDetailViewModel &page = open(budgetId);
    // Two clicks 1 s apart: "Copy" again 0.5 s after the second (the first click's reset).
    page.copy();
    engine.advanceTo(1000);
    page.copy();
    EXPECT_EQ(engine.clipboard, page.meeting().content);
    engine.advanceTo(1400);
    EXPECT_EQ(page.copyTitle(), u"Copied"_s);
    engine.advanceTo(1500);
    EXPECT_EQ(page.copyTitle(), u"Copy"_s);
    EXPECT_EQ(page.copyIcon(), u"doc.on.doc"_s);

    // Export: the dialog proposes the display title + ".md" with "/" made "_"; the chosen file
    // gets the file's exact bytes; a cancel writes nothing; a failed write is said.
    EXPECT_EQ(page.exportName(), u"Weekly budget review.md"_s);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"budget #21.md"_s);
    engine.exportChoice = path;
    page.exportContent();
    EXPECT_EQ(engine.exportProposals, QStringList{u"Weekly budget review.md"_s});
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    QFile original(qEnvironmentVariable("ORVELLA_TEST_DATA") + u"/meetings/"_s + budgetId);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), original.readAll());
    EXPECT_EQ(page.saveError(), QString());
    engine.exportChoice.clear();
    page.exportContent();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"budget #21.md"_s});
    engine.exportChoice = dir.filePath(u"gone/notes.md"_s);
    page.exportContent();
    EXPECT_TRUE(page.saveError().contains(u"notes.md"_s)) << page.saveError().toStdString();
    EXPECT_FALSE(QFile::exists(engine.exportChoice));
    engine.exportChoice = path;
    page.exportContent();
    EXPECT_EQ(page.saveError(), QString()) << "a write that works clears the message";
    PastMeeting slashed = engine.meetings[0];
    slashed.id = u"s.md"_s;
    slashed.enhancedNotes->title = u"Q1/Q2 plan"_s;
    engine.setMeetings({slashed});
    EXPECT_EQ(open(u"s.md"_s).exportName(), u"Q1_Q2 plan.md"_s);

    // Delete: cancelled does nothing; confirmed removes the file once and lands on idle.
    SetUp();
    PastMeetingDetailViewModel &again = open(budgetId);
    again.requestDelete();
    EXPECT_TRUE(again.confirmDelete());
    again.deleteCancelled();
    EXPECT_TRUE(engine.deleted.empty());
    EXPECT_EQ(tab->screen(), MeetingScreens::Screen::Detail);
    // A file that stays (a folder it cannot be removed from): the detail stays and says so.
    engine.refuseDelete = true;
    again.requestDelete();
    again.deleteConfirmed();
    EXPECT_EQ(tab->screen(), MeetingScreens::Screen::Detail);
    EXPECT_EQ(again.saveError(), u"Could not delete this meeting."_s);
    engine.refuseDelete = false;
    engine.deleted.clear();
    again.requestDelete();
    again.deleteConfirmed();
    again.deleteConfirmed();
    EXPECT_EQ(engine.deleted, std::vector<QString>{budgetId});
    EXPECT_EQ(tab->screen(), MeetingScreens::Screen::Idle);
}

TEST_F(PastMeetingDetailTest, WritingNotes)
{
    PastMeetingDetailViewModel &page = open(transcriptionId);
    EXPECT_FALSE(page.hasNotes());
    EXPECT_TRUE(page.transcriptExpanded()); // open without notes

    // Blanks only: notes for the saved meeting (no instruction); a failure changes nothing.
    page.setFocusInstruction(u"   "_s);
    page.generateNotes();
    EXPECT_TRUE(page.isGenerating());
    ASSERT_EQ(engine.notesRequests.size(), 1u);
    EXPECT_EQ(engine.notesRequests[0].instruction, QString());
    const QString titleBefore = page.title();
    engine.answerNotes(std::nullopt);
    EXPECT_FALSE(page.isGenerating());
    EXPECT_FALSE(page.hasNotes());
    EXPECT_EQ(page.title(), titleBefore);
    EXPECT_TRUE(engine.savedNotes.empty());
    EXPECT_EQ(page.saveError(), u"No notes came back. Try again later."_s);

    // Notes that the file could not take are said, and not shown as the meeting's.
    page.generateNotes();
    EXPECT_EQ(page.saveError(), QString());
    EnhancedMeetingNotes unsaved;
    unsaved.title = u"Never stored"_s;
    unsaved.summary = u"Lost."_s;
    engine.answerNotes(unsaved, false);
    EXPECT_FALSE(page.hasNotes());
    EXPECT_EQ(page.title(), titleBefore);
    EXPECT_EQ(page.saveError(), u"Could not save the notes in this meeting\u2019s file."_s);

    // A focus: refined after it; success stored once, shown, and Copy holds the notes.
    page.setFocusInstruction(u"\tclient feedback "_s);
    page.generateNotes();
    EXPECT_EQ(page.focusInstruction(), QString());
    ASSERT_EQ(engine.notesRequests.size(), 1u);
    EXPECT_EQ(engine.notesRequests[0].instruction, u"client feedback"_s);
    EnhancedMeetingNotes notes;
    notes.title = u"Client feedback"_s;
    notes.summary = u"They like the new flow."_s;
    engine.answerNotes(notes);
    EXPECT_EQ(engine.savedNotes.size(), 1u);
    EXPECT_TRUE(page.hasNotes());
    EXPECT_EQ(page.title(), u"Client feedback"_s);
    EXPECT_FALSE(page.transcriptExpanded()); // notes close the transcript
    // The file, notes included, is read again for Copy.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.meeting().content.contains(u"They like the new flow."_s); }, 10000));
    page.copy();
    EXPECT_TRUE(engine.clipboard.contains(u"They like the new flow."_s));

    // Shown again after leaving: still the file as it is now.
    tab->returnToHistory();
    PastMeetingDetailViewModel &back = open(transcriptionId);
    EXPECT_EQ(back.title(), u"Client feedback"_s);

    // Work in flight when the tab goes: the engine still stores the notes; nothing crashes.
    back.generateNotes();
    tab.reset();
    engine.answerNotes(notes);
    EXPECT_EQ(engine.savedNotes.size(), 2u);
}

// The screen follows its meeting's file across visits of the tab: notes asked on an earlier
// visit show as being written on the next one, and once stored there, not "No notes yet".
TEST_F(PastMeetingDetailTest, ADetailOpenedAgainFollowsItsFile)
{
    open(transcriptionId).generateNotes();
    tab.reset(); // another tab: the meetings tab and its screens go
    tab = std::make_unique<MeetingTabViewModel>(engine.services());
    PastMeetingDetailViewModel &again = open(transcriptionId);
    EXPECT_FALSE(again.hasNotes());
    EXPECT_TRUE(again.isGenerating()) << "the notes asked on the last visit are still being written";
    again.generateNotes();
    EXPECT_EQ(engine.notesRequests.size(), 1u) << "asked a second time";

    EnhancedMeetingNotes notes;
    notes.title = u"Client feedback"_s;
    notes.summary = u"They like the new flow."_s;
    engine.answerNotes(notes);
    EXPECT_FALSE(again.isGenerating());
    EXPECT_TRUE(QTest::qWaitFor([&] { return again.hasNotes(); }, 10000));
    EXPECT_EQ(again.title(), u"Client feedback"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return again.meeting().content.contains(u"They like the new flow."_s); }, 10000));
}

// Each meeting opened is a visit of its own: notes being written, a send under way and
// "Copied" on one meeting never show on the next, and their outcomes stay with their meeting.
TEST_F(PastMeetingDetailTest, AnotherMeetingStartsWithItsOwnState)
{
    PastMeetingDetailViewModel &first = open(transcriptionId);
    first.generateNotes();
    first.sendTapped();
    first.copy();
    ASSERT_TRUE(first.isGenerating());
    ASSERT_EQ(engine.emailRequests.size(), 1u);

    tab->returnToHistory();
    PastMeetingDetailViewModel &second = open(budgetId);
    const QString secondTitle = second.title();
    EXPECT_FALSE(second.isGenerating()) << "the other meeting's notes are not this one's";
    EXPECT_EQ(second.emailTitle(), u"Email"_s);
    EXPECT_TRUE(second.emailEnabled());
    EXPECT_EQ(second.copyTitle(), u"Copy"_s);

    // The first meeting's outcomes land in the engine, not on this screen.
    EnhancedMeetingNotes notes;
    notes.title = u"Written for the first"_s;
    notes.summary = u"Only the first meeting's."_s;
    engine.answerNotes(notes);
    engine.emailRequests[0].done(true);
    EXPECT_EQ(engine.savedNotes.size(), 1u);
    EXPECT_EQ(engine.savedNotes[0].first, transcriptionId);
    EXPECT_EQ(second.title(), secondTitle);
    EXPECT_FALSE(second.isGenerating());
    EXPECT_EQ(second.emailTitle(), u"Email"_s);

    // "Copied" on this meeting is reset by its own click's timer, not by the first one's.
    engine.advanceTo(1000);
    second.copy();
    engine.advanceTo(1600); // the first meeting's reset is due
    EXPECT_EQ(second.copyTitle(), u"Copied"_s);
    engine.advanceTo(2600);
    EXPECT_EQ(second.copyTitle(), u"Copy"_s);

    // Back on the first: its notes, read from its file.
    tab->returnToHistory();
    PastMeetingDetailViewModel &again = open(transcriptionId);
    EXPECT_EQ(again.title(), u"Written for the first"_s);
    EXPECT_FALSE(again.isGenerating());
}

TEST_F(PastMeetingDetailTest, EmailAndRecipients)
{
    PastMeetingDetailViewModel &page = open(transcriptionId);
    EXPECT_EQ(page.extraRecipients(), QStringList{u"team@example.com"_s});
    EXPECT_EQ(page.emailHelp(), u"Sends to me@example.com"_s);
    page.emailButtonTapped();
    EXPECT_TRUE(page.showRecipients());

    struct Case {
        const char *name;
        QString typed;
        bool added;
    };
    const Case cases[] = {
        {"trimmed", u"  ana@example.com\t"_s, true},
        {"the same again", u"ana@example.com"_s, false},
        {"other letter case", u"Ana@example.com"_s, true},
        {"the account's own", u"me@example.com"_s, false},
        {"no dot", u"bob@localhost"_s, false},
    };
    for (const Case &c : cases) {
        page.setNewRecipient(c.typed);
        EXPECT_EQ(page.addRecipient(), c.added) << c.name;
        EXPECT_EQ(page.newRecipient().isEmpty(), c.added) << c.name;
    }
    EXPECT_EQ(page.extraRecipients(),
              (QStringList{u"team@example.com"_s, u"ana@example.com"_s, u"Ana@example.com"_s}));
    page.removeRecipient(u"team@example.com"_s);
    engine.failSettingsSave = true;
    page.saveRecipientsAsDefault();
    EXPECT_EQ(page.saveError(), u"Couldn't save settings"_s);
    engine.failSettingsSave = false;
    page.saveRecipientsAsDefault();
    EXPECT_EQ(page.saveError(), QString());
    EXPECT_EQ(engine.defaultRecipients, (QStringList{u"ana@example.com"_s, u"Ana@example.com"_s}));

    // No notes: the summary e-mail, with the extra recipients; the typed address goes along.
    page.setNewRecipient(u"cara@example.com"_s);
    page.sendTapped();
    EXPECT_FALSE(page.showRecipients());
    ASSERT_EQ(engine.emailRequests.size(), 1u);
    EXPECT_FALSE(engine.emailRequests[0].withNotes);
    EXPECT_EQ(engine.emailRequests[0].recipients,
              (QStringList{u"ana@example.com"_s, u"Ana@example.com"_s, u"cara@example.com"_s}));
    EXPECT_EQ(page.emailTitle(), u"Sending\u2026"_s);
    EXPECT_FALSE(page.emailEnabled());

    // A failure shows "Try again" for 3 s; a second send within them is not cut short.
    engine.advanceTo(1000);
    engine.emailRequests[0].done(false);
    EXPECT_EQ(page.emailTitle(), u"Try again"_s);
    EXPECT_EQ(page.emailIcon(), u"exclamationmark.triangle"_s);
    engine.advanceTo(2000);
    page.sendTapped();
    engine.advanceTo(4000); // the first reset: still sending
    EXPECT_EQ(page.emailTitle(), u"Sending\u2026"_s);
    engine.emailRequests[1].done(true);
    EXPECT_EQ(page.emailTitle(), u"Sent"_s);
    engine.advanceTo(7000);
    EXPECT_EQ(page.emailTitle(), u"Email"_s);

    // With notes: the notes e-mail with the recipients.
    SetUp();
    engine.emailRequests.clear();
    PastMeetingDetailViewModel &budget = open(budgetId);
    budget.sendTapped();
    ASSERT_EQ(engine.emailRequests.size(), 1u);
    EXPECT_TRUE(engine.emailRequests[0].withNotes);
    EXPECT_EQ(engine.emailRequests[0].recipients, QStringList{u"team@example.com"_s});

    // Signed out: a sign-in request, nothing sent.
    engine.account.reset();
    budget.emailButtonTapped();
    EXPECT_EQ(engine.posted, QStringList{u"MurmoSignInRequested"_s});
    EXPECT_EQ(budget.emailHelp(), u"Sign in to email the notes"_s);
}

// Lines of the file whose audio was kept untranscribed: the card counts them once the file is
// read and offers "Transcribe again" through the engine, busy while it runs; a try that fails
// says so; what the engine writes into the file is read again.
TEST_F(PastMeetingDetailTest, KeptAudioIsOfferedForAnotherTry)
{
    PastMeeting gap = engine.meetings[0];
    gap.id = u"meeting_2026-03-04_09-00-00.md"_s;
    PastMeetingSegment mark;
    mark.timestamp = u"0:20"_s;
    mark.speakerLabel = u"You"_s;
    mark.text = u"[Audio not transcribed, kept in meeting_2026-03-04_09-00-00-chunk2.wav]"_s;
    gap.segments.push_back(mark);
    engine.setMeetings({gap});
    PastMeetingDetailViewModel &page = open(gap.id);
    EXPECT_EQ(page.keptAudioCount(), 1);
    EXPECT_EQ(page.keptAudioTitle(), u"1 part was not transcribed"_s);
    EXPECT_EQ(page.keptAudioNote(), u"Its audio is kept with the meeting."_s);

    page.transcribeAgain();
    page.transcribeAgain();
    ASSERT_EQ(engine.keptRetries.size(), 1u);
    EXPECT_EQ(engine.keptRetries[0].id, gap.id);
    EXPECT_TRUE(page.keptAudioBusy());
    EXPECT_EQ(page.keptAudioAction(), u"Transcribing\u2026"_s);
    engine.answerKeptRetry({.transcribed = 0, .stillKept = 1});
    EXPECT_FALSE(page.keptAudioBusy());
    EXPECT_EQ(page.keptAudioNote(), u"The speech service did not answer. The audio is still kept."_s);

    page.transcribeAgain();
    gap.segments.back().text = u"The missing part"_s;
    engine.setMeetings({gap});
    emit engine.pastMeetingSaved(gap.id); // the engine wrote the text into the file
    engine.answerKeptRetry({.transcribed = 1, .stillKept = 0});
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.keptAudioCount() == 0; }, 10000));
}

// Notes made before "Transcribe again" gave lines their text leave those out: once the file
// with the text is read, "Make notes again" is offered, and gone once new notes are in.
TEST_F(PastMeetingDetailTest, NotesMadeBeforeLinesWereTranscribedAreOfferedAgain)
{
    PastMeeting gap = engine.meetings[0];
    gap.id = u"meeting_2026-03-04_09-00-00.md"_s;
    gap.enhancedNotes = EnhancedMeetingNotes{.title = u"Budget"_s, .summary = u"Made of the rest."_s};
    PastMeetingSegment mark;
    mark.timestamp = u"0:20"_s;
    mark.speakerLabel = u"You"_s;
    mark.text = u"[Audio not transcribed, kept in meeting_2026-03-04_09-00-00-chunk2.wav]"_s;
    gap.segments.push_back(mark);
    engine.files = {gap};
    engine.setMeetings({gap});
    PastMeetingDetailViewModel &page = open(gap.id);
    ASSERT_TRUE(page.hasNotes());
    EXPECT_FALSE(page.notesOutdated());

    page.transcribeAgain();
    gap.segments.back().text = u"The missing part"_s;
    engine.files = {gap};
    engine.setMeetings({gap});
    emit engine.pastMeetingSaved(gap.id);
    engine.answerKeptRetry({.transcribed = 1, .stillKept = 0});
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.notesOutdated(); }, 10000));

    page.generateNotes(); // "Make notes again": from the file as it is now
    ASSERT_EQ(engine.notesRequests.size(), 1u);
    EXPECT_TRUE(page.meeting().segments.back().text == u"The missing part"_s);
    EXPECT_FALSE(page.notesOutdated());
    engine.answerNotes(EnhancedMeetingNotes{.title = u"Budget"_s, .summary = u"Made of every line."_s});
    EXPECT_FALSE(page.notesOutdated());
}

TEST_F(PastMeetingDetailTest, TranscriptRows)
{
    struct Case {
        const char *name;
        QString name_;
        QString initial;
    };
    const Case cases[] = {
        {"numbered speaker", u"Speaker 3"_s, u"3"_s},
        {"speaker without number", u"Speaker "_s, u""_s},
        {"lower-case name", u"host"_s, u"H"_s},
        {"empty", u""_s, u""_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PastTranscriptListModel::initialOf(c.name_), c.initial) << c.name;
    EXPECT_EQ(PastTranscriptListModel::colorOf(6), PastTranscriptListModel::colorOf(0));
    EXPECT_NE(PastTranscriptListModel::colorOf(5), PastTranscriptListModel::colorOf(0));

    PastMeetingDetailViewModel &budget = open(budgetId);
    EXPECT_EQ(budget.transcriptCount(), u"3 lines"_s);
    EXPECT_FALSE(budget.transcriptExpanded()); // closed with notes
    budget.toggleTranscript();
    EXPECT_TRUE(budget.transcriptExpanded());
    const auto &rows = budget.transcript()->rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, u"Ana"_s);
    EXPECT_EQ(rows[2].initial, u"3"_s);
    EXPECT_TRUE(rows[1].bookmarked);
    EXPECT_FALSE(rows[0].bookmarked);
    EXPECT_EQ(open(transcriptionId).transcriptCount(), u"1 line"_s);
    PastMeeting empty = engine.meetings[0];
    empty.id = u"e.md"_s;
    empty.segments.clear();
    engine.setMeetings({empty});
    EXPECT_EQ(open(u"e.md"_s).transcriptCount(), u"0 lines"_s);
}

} // namespace

// A line too long to lay out at once is cut into rows: the rows hold the whole line in order,
// none longer than the bound, cut at a space near the end when there is one and never inside a
// character; only the first carries the speaker's header.
TEST(PastTranscriptRowsTest, LongLineIsCutIntoRows)
{
    const qsizetype most = PastTranscriptListModel::maxRowChars;
    const QString words = QString(u"word "_s).repeated(int(most)); // spaces every five characters
    const QString emoji = QString(most - 1, u'a') + u"\U0001F600"_s + u"b"_s; // a pair across the bound
    const struct
    {
        const char *name;
        QString text;
        std::vector<qsizetype> sizes;
    } cases[] = {
        {"at the bound: one row", QString(most, u'x'), {most}},
        {"one past it, no space", QString(most + 1, u'x'), {most, 1}},
        {"cut after a space", words, {most, most, most, most, most}},
        {"a space too early is not used", u"ab "_s + QString(most, u'x'), {most, 3}},
        {"a surrogate pair stays whole", emoji, {most - 1, 3}},
    };
    for (const auto &c : cases) {
        PastMeeting meeting;
        PastMeetingSegment segment;
        segment.speakerLabel = u"Speaker 1"_s;
        segment.timestamp = u"0:05"_s;
        segment.text = c.text;
        meeting.segments = {segment, segment};
        meeting.segments[1].text = u"after"_s;
        const auto rows = PastTranscriptListModel::rowsOf(meeting);
        ASSERT_EQ(rows.size(), c.sizes.size() + 1) << c.name;
        QString joined;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            EXPECT_EQ(rows[i].text.size(), c.sizes[i]) << c.name << " row " << i;
            EXPECT_EQ(rows[i].continued, i > 0) << c.name << " row " << i;
            EXPECT_EQ(rows[i].name, u"Speaker 1"_s);
            joined += rows[i].text;
        }
        EXPECT_EQ(joined, c.text) << c.name;
        EXPECT_EQ(rows.back().text, u"after"_s);
        EXPECT_FALSE(rows.back().continued);
    }
}
