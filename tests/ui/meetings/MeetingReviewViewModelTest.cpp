#include "FakeSessionEngine.h"
#include "MeetingFile.h"
#include "MeetingReviewViewModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using Status = MeetingReviewViewModel::EmailStatus;

namespace {

EnhancedMeetingNotes notesTitled(const QString &title)
{
    EnhancedMeetingNotes notes;
    notes.title = title;
    notes.summary = u"We met."_s;
    return notes;
}

// A finished meeting under review, signed in, with the view model over fakes.
struct Review {
    FakeSessionEngine engine;
    std::shared_ptr<FakeScheduler> scheduler = std::make_shared<FakeScheduler>();
    QString account = u"me@example.com"_s;
    QStringList clipboard;
    int signInRequests = 0;
    std::vector<QStringList> savedDefaults;
    QString chosenPath;
    std::function<void(const QString &)> pendingDialog;
    QString proposedName;
    std::map<QString, QByteArray> written;
    bool failWrites = false;   // a folder the export cannot write in
    bool failSettings = false; // a settings file that cannot be written
    std::unique_ptr<MeetingReviewViewModel> model;

    explicit Review(MeetingMode mode = MeetingMode::meeting, bool withNotes = true)
    {
        engine.mode = mode;
        engine.elapsed = 725;
        engine.start = QDateTime(QDate(2026, 3, 3), QTime(14, 5));
        engine.segmentList = {testSegment(0, 1, u"Hello"_s, 0), testSegment(1, 2, u"there"_s, 1)};
        if (withNotes)
            engine.notes = notesTitled(u"Roadmap"_s);
        model = std::make_unique<MeetingReviewViewModel>(MeetingReviewViewModel::Services{
            .engine = &engine,
            .scheduler = scheduler,
            .setClipboardText = [this](const QString &text) { clipboard << text; },
            .accountEmail = [this] { return account; },
            .requestSignIn = [this] { ++signInRequests; },
            .saveDefaultRecipients =
                [this](const QStringList &list, std::function<void(bool)> saved) {
                    savedDefaults.push_back(list);
                    saved(!failSettings);
                },
            .chooseExportFile =
                [this](const QString &name, std::function<void(const QString &)> done) {
                    proposedName = name;
                    pendingDialog = std::move(done);
                },
            .writeFile =
                [this](const QString &path, const QByteArray &bytes) {
                    if (failWrites)
                        return false;
                    written[path] = bytes;
                    return true;
                },
        });
    }
};

} // namespace

TEST(MeetingReviewViewModel, TitleSubtitleAndExportNameTables)
{
    struct TitleCase {
        const char *name;
        std::optional<QString> notesTitle;
        QString subject;
        MeetingMode mode;
        QString title;
    };
    const TitleCase titles[] = {
        {"notes title first", u"Roadmap"_s, u"Weekly Sync"_s, MeetingMode::meeting, u"Roadmap"_s},
        {"empty notes title: subject", u""_s, u"Weekly Sync"_s, MeetingMode::meeting, u"Weekly Sync"_s},
        {"no subject, transcription", std::nullopt, u""_s, MeetingMode::transcription, u"Transcript"_s},
        {"no subject, meeting", u""_s, u""_s, MeetingMode::meeting, u"Meeting"_s},
    };
    for (const TitleCase &c : titles) {
        std::optional<EnhancedMeetingNotes> notes;
        if (c.notesTitle)
            notes = notesTitled(*c.notesTitle);
        EXPECT_EQ(MeetingReviewViewModel::reviewTitle(notes, c.subject, c.mode), c.title) << c.name;
    }

    EXPECT_EQ(MeetingReviewViewModel::reviewSubtitle(u"12:05"_s, MeetingMode::transcription, 1), u"Just now · 12:05"_s);
    EXPECT_EQ(MeetingReviewViewModel::reviewSubtitle(u"0:42"_s, MeetingMode::meeting, 1),
              u"Just now · 0:42 · 1 speaker"_s);
    EXPECT_EQ(MeetingReviewViewModel::reviewSubtitle(u"0:42"_s, MeetingMode::meeting, 3),
              u"Just now · 0:42 · 3 speakers"_s);

    struct NameCase {
        QString subject;
        MeetingMode mode;
        QString name;
    };
    const NameCase names[] = {
        {u"Weekly Sync"_s, MeetingMode::meeting, u"weekly_sync.md"_s},
        {u"Q3/Q4 plan"_s, MeetingMode::transcription, u"q3_q4_plan.md"_s},
        {u""_s, MeetingMode::transcription, u"transcript.md"_s},
        {u""_s, MeetingMode::meeting, u"meeting_notes.md"_s},
        {u".hidden plan"_s, MeetingMode::meeting, u"hidden_plan.md"_s},
        {QString(330, u'x'), MeetingMode::meeting, QString(252, u'x') + u".md"_s},
    };
    for (const NameCase &c : names)
        EXPECT_EQ(MeetingReviewViewModel::exportFileName(c.subject, c.mode), c.name) << c.subject.toStdString();

    Review review; // the model follows the engine: two speakers, 12:05
    EXPECT_EQ(review.model->title(), u"Roadmap"_s);
    EXPECT_EQ(review.model->subtitle(), u"Just now · 12:05 · 2 speakers"_s);
}

TEST(MeetingReviewViewModel, CopyAndItsLabel)
{
    Review meeting;
    meeting.model->copy();
    EXPECT_EQ(meeting.clipboard, QStringList{meeting.engine.markdown}); // notes, user notes, transcript
    EXPECT_EQ(meeting.model->copyText(), u"Copied"_s);
    meeting.scheduler->advanceTo(1000);
    meeting.model->copy(); // a second click does not extend the first one's time
    meeting.scheduler->advanceTo(1499);
    EXPECT_TRUE(meeting.model->copied());
    meeting.scheduler->advanceTo(1500);
    EXPECT_EQ(meeting.model->copyText(), u"Copy"_s);
    meeting.scheduler->advanceTo(2500);
    EXPECT_FALSE(meeting.model->copied());

    Review transcription(MeetingMode::transcription, false);
    transcription.model->copy();
    EXPECT_EQ(transcription.clipboard, QStringList{transcription.engine.transcript});
}

TEST(MeetingReviewViewModel, RefineRequests)
{
    Review review;
    review.engine.countdown = 42;
    review.engine.changed();
    review.model->setRefinePrompt(u" \t "_s);
    review.model->submitRefinement();
    EXPECT_TRUE(review.engine.calls.isEmpty());
    EXPECT_EQ(review.model->refinePrompt(), u" \t "_s); // the field keeps what was typed

    review.model->setRefinePrompt(u"  shorter  "_s);
    review.model->submitRefinement();
    ASSERT_EQ(review.engine.refinements.size(), 1u);
    EXPECT_EQ(review.engine.refinements[0].instruction, u"  shorter  "_s); // untrimmed
    EXPECT_EQ(review.model->refinePrompt(), QString());
    EXPECT_EQ(review.engine.calls, (QStringList{u"cancelAutoSend"_s, u"refineNotes"_s}));
    EXPECT_EQ(review.model->bottomSlot(), MeetingReviewViewModel::BottomSlot::None);
}

TEST(MeetingReviewViewModel, EmailDispatch)
{
    const QString date = MeetingFile::displayDateTime(QDateTime(QDate(2026, 3, 3), QTime(14, 5)));

    Review transcription(MeetingMode::transcription, false);
    transcription.engine.recipients = {u"a@b.c"_s};
    transcription.model->email();
    ASSERT_EQ(transcription.engine.emails.size(), 1u);
    EXPECT_EQ(transcription.engine.emails[0].kind, u"transcription"_s);
    EXPECT_EQ(transcription.engine.emails[0].arguments, QStringList{u"a@b.c"_s});

    Review noNotes(MeetingMode::meeting, false);
    noNotes.engine.subjectText = u"Sync"_s;
    noNotes.model->email();
    ASSERT_EQ(noNotes.engine.emails.size(), 1u);
    EXPECT_EQ(noNotes.engine.emails[0].kind, u"meeting"_s);
    EXPECT_EQ(noNotes.engine.emails[0].arguments,
              (QStringList{noNotes.engine.transcript, u"Sync"_s, date, u"12:05"_s}));

    Review notes;
    notes.engine.subjectText = u"Sync"_s;
    notes.engine.notesText = u"my notes"_s;
    notes.engine.recipients = {u"x@y.z"_s};
    notes.model->email();
    ASSERT_EQ(notes.engine.emails.size(), 1u);
    const MeetingAutoSend::Mail &mail = notes.engine.emails[0].mail;
    EXPECT_EQ(notes.engine.emails[0].kind, u"notes"_s);
    EXPECT_EQ(mail.notes.title, u"Roadmap"_s);
    EXPECT_EQ(mail.subject, u"Sync"_s);
    EXPECT_EQ(mail.meetingDate, date); // the recording's start, not the moment of sending
    EXPECT_EQ(mail.duration, u"12:05"_s);
    EXPECT_EQ(mail.userNotes, u"my notes"_s);
    EXPECT_EQ(mail.recipients, QStringList{u"x@y.z"_s});
}

TEST(MeetingReviewViewModel, EmailWhileCountingDown)
{
    Review signedIn;
    signedIn.engine.countdown = 30;
    signedIn.engine.changed();
    EXPECT_EQ(signedIn.model->bottomSlot(), MeetingReviewViewModel::BottomSlot::Countdown);
    EXPECT_EQ(signedIn.model->countdownText(), u"Emailing the notes in 30s"_s);
    signedIn.model->email();
    EXPECT_EQ(signedIn.engine.calls.first(), u"cancelAutoSend"_s);
    EXPECT_EQ(signedIn.model->bottomSlot(), MeetingReviewViewModel::BottomSlot::None);
    EXPECT_EQ(signedIn.model->emailText(), u"Sending…"_s);
    EXPECT_FALSE(signedIn.model->emailEnabled());

    Review signedOut;
    signedOut.account.clear();
    signedOut.engine.countdown = 30;
    signedOut.engine.changed();
    EXPECT_EQ(signedOut.model->emailHelp(), u"Sign in to email the notes"_s);
    signedOut.model->email();
    EXPECT_EQ(signedOut.signInRequests, 1);
    EXPECT_TRUE(signedOut.engine.calls.isEmpty()); // the countdown goes on, nothing is sent
    EXPECT_EQ(signedOut.model->emailStatus(), Status::Idle);
    EXPECT_EQ(signedOut.model->bottomSlot(), MeetingReviewViewModel::BottomSlot::Countdown);
    EXPECT_EQ(signedIn.model->emailHelp(), u"Sends to me@example.com"_s);
}

TEST(MeetingReviewViewModel, EmailStatusTimings)
{
    // Sent at 0 s, clicked again at 1 s, that send fails at 2 s: "Try again" only until 3 s.
    Review first;
    first.model->email();
    first.engine.emails[0].done(true);
    EXPECT_EQ(first.model->emailText(), u"Sent"_s);
    EXPECT_EQ(first.model->emailIcon(), u"checkmark"_s);
    first.scheduler->advanceTo(1000);
    first.model->email();
    EXPECT_EQ(first.model->emailStatus(), Status::Sending);
    first.scheduler->advanceTo(2000);
    first.engine.emails[1].done(false);
    EXPECT_EQ(first.model->emailText(), u"Try again"_s);
    EXPECT_EQ(first.model->emailIcon(), u"exclamationmark.triangle"_s);
    first.scheduler->advanceTo(3000);
    EXPECT_EQ(first.model->emailStatus(), Status::Idle);
    first.scheduler->advanceTo(5000);
    EXPECT_EQ(first.model->emailStatus(), Status::Idle);

    // Failed at 0 s, clicked at 2 s, still sending at 3 s: left alone; its outcome at 4 s
    // shows for its own 3 s.
    Review second;
    second.model->email();
    second.engine.emails[0].done(false);
    second.scheduler->advanceTo(2000);
    second.model->email();
    second.scheduler->advanceTo(3000);
    EXPECT_EQ(second.model->emailStatus(), Status::Sending);
    second.scheduler->advanceTo(4000);
    second.engine.emails[1].done(true);
    second.scheduler->advanceTo(6999);
    EXPECT_EQ(second.model->emailStatus(), Status::Sent);
    second.scheduler->advanceTo(7000);
    EXPECT_EQ(second.model->emailStatus(), Status::Idle);

    // The view gone before the reply: nothing breaks.
    Review gone;
    gone.model->email();
    gone.model.reset();
    gone.engine.emails[0].done(true);
    gone.scheduler->advanceTo(5000);
}

// The adding rule itself is MeetingRecipientsTest's table.
TEST(MeetingReviewViewModel, RecipientsAndSummary)
{
    const QString account = u"me@corp.com"_s;
    EXPECT_EQ(MeetingReviewViewModel::summaryOf(u""_s, 0), u"you"_s);
    EXPECT_EQ(MeetingReviewViewModel::summaryOf(account, 0), account);
    EXPECT_EQ(MeetingReviewViewModel::summaryOf(account, 3), u"me@corp.com + 3 more"_s);

    Review review;
    review.model->setNewRecipient(u" bob@corp.com "_s);
    review.model->addRecipient();
    EXPECT_EQ(review.engine.recipients, QStringList{u"bob@corp.com"_s});
    EXPECT_EQ(review.model->newRecipient(), QString());
    review.model->setNewRecipient(u"bob@corp"_s);
    EXPECT_TRUE(review.model->canAddRecipient()); // the button is on, the rule still refuses
    review.model->addRecipient();
    EXPECT_EQ(review.model->newRecipient(), u"bob@corp"_s);
    review.model->setNewRecipient(u"bob.corp"_s);
    EXPECT_FALSE(review.model->canAddRecipient());
    EXPECT_EQ(review.model->recipientsSummary(), u"me@example.com + 1 more"_s);
    review.model->saveRecipientsAsDefault();
    review.model->removeRecipient(u"bob@corp.com"_s);
    EXPECT_TRUE(review.engine.recipients.isEmpty());
    ASSERT_EQ(review.savedDefaults.size(), 1u);
    EXPECT_EQ(review.savedDefaults[0], QStringList{u"bob@corp.com"_s}); // removing does not touch it
}

TEST(MeetingReviewViewModel, HideMyEmail)
{
    EXPECT_TRUE(MeetingReviewViewModel::isHideMyEmailAccount(u"x1y2@PrivateRelay.AppleID.com"_s));
    EXPECT_FALSE(MeetingReviewViewModel::isHideMyEmailAccount(u"me@example.com"_s));
    Review review;
    review.account = u"abc@privaterelay.appleid.com"_s;
    EXPECT_TRUE(review.model->showHideMyEmailNote());
    review.account.clear();
    EXPECT_FALSE(review.model->showHideMyEmailNote()); // no account line, no note
}

TEST(MeetingReviewViewModel, BarWidths)
{
    const double expected[] = {500, 478.4, 500, 312};
    for (int bar = 0; bar < 4; ++bar)
        EXPECT_DOUBLE_EQ(MeetingReviewViewModel::barWidth(bar, 500), expected[bar]) << bar;
    EXPECT_DOUBLE_EQ(MeetingReviewViewModel::barWidth(2, 900), 504.4);
}

TEST(MeetingReviewViewModel, NotesCardAndBottomSlotRules)
{
    using N = MeetingReviewViewModel::NotesState;
    EXPECT_EQ(MeetingReviewViewModel::notesStateOf(true, false, true), N::Writing);
    EXPECT_EQ(MeetingReviewViewModel::notesStateOf(false, true, true), N::Writing);
    EXPECT_EQ(MeetingReviewViewModel::notesStateOf(false, false, true), N::Notes);
    EXPECT_EQ(MeetingReviewViewModel::notesStateOf(false, false, false), N::MakeNotes);

    using B = MeetingReviewViewModel::BottomSlot;
    EXPECT_EQ(MeetingReviewViewModel::bottomSlotOf(1, false, false), B::Countdown);
    EXPECT_EQ(MeetingReviewViewModel::bottomSlotOf(60, false, true), B::Countdown);
    EXPECT_EQ(MeetingReviewViewModel::bottomSlotOf(5, true, true), B::Emailed);
    EXPECT_EQ(MeetingReviewViewModel::bottomSlotOf(0, false, true), B::Emailed);
    EXPECT_EQ(MeetingReviewViewModel::bottomSlotOf(0, false, false), B::None);

    // Notes with every section empty still show as notes; "Make notes" asks the engine.
    Review empty(MeetingMode::meeting, false);
    EXPECT_EQ(empty.model->notesState(), N::MakeNotes);
    empty.model->makeNotes();
    EXPECT_EQ(empty.model->notesState(), N::Writing);
    empty.engine.enhancing = false;
    empty.engine.notes = EnhancedMeetingNotes();
    empty.engine.changed();
    EXPECT_EQ(empty.model->notesState(), N::Notes);
    EXPECT_TRUE(empty.model->showRecipientsCard());
    EXPECT_TRUE(empty.model->emailVisible());
    EXPECT_EQ(empty.model->notesError(), QString());

    // The notes service failing: the card offers "Make notes" again and says why, until the
    // next try.
    Review failing(MeetingMode::meeting, false);
    failing.model->makeNotes();
    failing.engine.enhancing = false;
    failing.engine.changed();
    EXPECT_EQ(failing.model->notesState(), N::MakeNotes);
    EXPECT_EQ(failing.model->notesError(), u"No notes came back. Try again later."_s);
    failing.model->makeNotes();
    EXPECT_EQ(failing.model->notesError(), QString());
}

TEST(MeetingReviewViewModel, TranscriptOpensByModeAndNotesXorToggle)
{
    Review transcription(MeetingMode::transcription, false);
    EXPECT_TRUE(transcription.model->transcriptExpanded());
    EXPECT_EQ(transcription.model->flowingText(), u"Hello there"_s);
    EXPECT_TRUE(transcription.model->emailVisible());
    EXPECT_FALSE(transcription.model->showRecipientsCard());

    Review writing(MeetingMode::meeting, false);
    writing.engine.wrappingUp = true;
    writing.engine.changed();
    EXPECT_TRUE(writing.model->transcriptExpanded());
    EXPECT_FALSE(writing.model->emailVisible());
    writing.model->toggleTranscript(); // closed by hand while the notes are written
    EXPECT_FALSE(writing.model->transcriptExpanded());
    writing.engine.wrappingUp = false;
    writing.engine.notes = notesTitled(u"Plan"_s);
    writing.engine.changed();
    EXPECT_TRUE(writing.model->transcriptExpanded()); // notes arrived: it opens instead
    EXPECT_EQ(writing.model->title(), u"Plan"_s);
    EXPECT_EQ(writing.model->lineCountText(), u"2 lines"_s);

    // Done keeps the toggle for the next review of the same view.
    writing.model->done();
    EXPECT_EQ(writing.engine.calls.last(), u"reset"_s);
    writing.engine.segmentList = {testSegment(0, 1, u"again"_s)};
    writing.engine.notes = notesTitled(u"Next"_s);
    emit writing.engine.segmentsChanged();
    EXPECT_TRUE(writing.model->transcriptExpanded());
    EXPECT_EQ(writing.model->lineCountText(), u"1 line"_s);

    // A late chunk alone (nothing else of the review changes): the count follows at once.
    QSignalSpy counted(writing.model.get(), &MeetingReviewViewModel::lineCountChanged);
    writing.engine.addSegment(testSegment(1, 5, u"late"_s));
    EXPECT_EQ(counted.count(), 1);
    EXPECT_EQ(writing.model->lineCountText(), u"2 lines"_s);
}

TEST(MeetingReviewViewModel, ExportWritesWhereTheDialogSays)
{
    Review review;
    review.engine.subjectText = u"Weekly Sync"_s;
    review.engine.changed();
    review.model->exportReview();
    EXPECT_EQ(review.proposedName, u"weekly_sync.md"_s);
    review.engine.markdown = u"# Roadmap\n\nünïcode\n"_s; // taken when the dialog closes
    review.pendingDialog(u"/tmp/out.md"_s);
    ASSERT_EQ(review.written.size(), 1u);
    EXPECT_EQ(review.written[u"/tmp/out.md"_s], review.engine.markdown.toUtf8());

    Review cancelled;
    cancelled.model->exportReview();
    cancelled.pendingDialog(QString());
    EXPECT_TRUE(cancelled.written.empty());
}

// Every write the review asks for that fails is told on the review, and not as done: an
// export into a folder it cannot write, the default recipients, the meeting's own file.
TEST(MeetingReviewViewModel, AFailedWriteIsTold)
{
    Review review;
    QSignalSpy told(review.model.get(), &MeetingReviewViewModel::saveErrorChanged);
    review.failWrites = true;
    review.model->exportReview();
    review.pendingDialog(u"/read-only/meeting_notes.md"_s);
    EXPECT_TRUE(review.written.empty());
    EXPECT_EQ(review.model->saveError(), u"Could not save \u201Cmeeting_notes.md\u201D in /read-only"_s);
    EXPECT_EQ(told.count(), 1);
    review.failWrites = false;
    review.model->exportReview(); // asked again: the message goes, and stays gone once it works
    EXPECT_EQ(review.model->saveError(), QString());
    review.pendingDialog(u"/tmp/meeting_notes.md"_s);
    EXPECT_EQ(review.model->saveError(), QString());

    review.failSettings = true;
    review.model->saveRecipientsAsDefault();
    EXPECT_EQ(review.model->saveError(), u"Couldn't save settings"_s);
    review.failSettings = false;
    review.model->saveRecipientsAsDefault();
    EXPECT_EQ(review.model->saveError(), QString());

    review.engine.fileNotSaved = true;
    review.engine.changed();
    EXPECT_EQ(review.model->saveError(), u"Could not save this meeting\u2019s file."_s);
    review.engine.fileNotSaved = false;
    review.engine.changed();
    EXPECT_EQ(review.model->saveError(), QString());
}

// A failed Export's message belongs to its review: the next recording's review starts without
// it (the view model lives on with the tab's view, across Done).
TEST(MeetingReviewViewModel, TheNextReviewStartsWithoutTheLastOnesAlert)
{
    Review review;
    review.failWrites = true;
    review.model->exportReview();
    review.pendingDialog(u"/read-only/meeting_notes.md"_s);
    ASSERT_FALSE(review.model->saveError().isEmpty());
    review.model->done();
    EXPECT_EQ(review.engine.calls.count(u"reset"_s), 1);
    // The next recording stops: its review.
    review.engine.start = review.engine.start->addSecs(3600);
    review.engine.addSegment(testSegment(0, 1, u"Next meeting"_s));
    EXPECT_EQ(review.model->saveError(), QString());
}

// Done on a review whose file is not saved writes it once more: once the folder is writable
// again the meeting is saved and the review closes; while it still cannot be, the review stays
// and says so, and a later Done that works closes it.
TEST(MeetingReviewViewModel, DoneSavesAnUnsavedReviewOrKeepsIt)
{
    Review review;
    review.engine.fileNotSaved = true;
    review.engine.changed();
    EXPECT_EQ(review.model->saveError(), u"Could not save this meeting\u2019s file."_s);

    review.engine.resaveWorks = false; // still full
    review.model->done();
    EXPECT_EQ(review.engine.calls, (QStringList{u"resave"_s}));
    EXPECT_EQ(review.model->saveError(),
              u"Could not save this meeting\u2019s file, so it stays here. Free some space or make ~/.murmo/meetings "
              u"writable, then press Done again; Export saves a copy elsewhere."_s);
    EXPECT_EQ(review.engine.segmentList.size(), 2u);

    review.engine.resaveWorks = true; // space freed
    review.model->done();
    EXPECT_EQ(review.engine.calls, (QStringList{u"resave"_s, u"resave"_s, u"reset"_s}));
    EXPECT_EQ(review.model->saveError(), QString());

    // A saved review closes at once.
    Review saved;
    saved.model->done();
    EXPECT_EQ(saved.engine.calls, QStringList{u"reset"_s});
}

// Notes made before "Transcribe again" gave lines their text leave those out: the card offers
// to make them again, and does not once new notes (asked with every line) are in.
TEST(MeetingReviewViewModel, NotesMadeBeforeLinesWereTranscribedAreOfferedAgain)
{
    const QString kept = u"[Audio not transcribed, kept in meeting_2026-03-03_14-05-00-chunk2.wav]"_s;
    Review review(MeetingMode::meeting, /*withNotes=*/false);
    review.engine.addSegment(testSegment(2, 20, kept));
    review.engine.wrappingUp = true;
    review.engine.changed();
    // The notes are asked for with the two lines said, and come.
    review.engine.wrappingUp = false;
    review.engine.generateEnhancedNotes();
    review.engine.enhancing = false;
    review.engine.notes = notesTitled(u"Roadmap"_s);
    review.engine.changed();
    EXPECT_EQ(review.model->notesState(), MeetingReviewViewModel::NotesState::Notes);
    EXPECT_FALSE(review.model->notesOutdated());

    // The kept part is transcribed again: its line has text now.
    review.model->transcribeAgain();
    review.engine.segmentList[2] = testSegment(2, 20, u"The missing part"_s);
    emit review.engine.segmentsChanged();
    review.engine.answerKeptRetry({.transcribed = 1, .stillKept = 0});
    EXPECT_TRUE(review.model->notesOutdated());

    review.model->makeNotes(); // "Make notes again"
    EXPECT_FALSE(review.model->notesOutdated()) << "not while they are written";
    review.engine.enhancing = false;
    review.engine.notes = notesTitled(u"Roadmap, whole"_s);
    review.engine.changed();
    EXPECT_FALSE(review.model->notesOutdated());
}

// Lines whose audio was kept untranscribed: the card counts them and offers "Transcribe
// again", busy while the engine tries; a try that fails says so, one that works takes the card
// away with the lines.
TEST(MeetingReviewViewModel, KeptAudioIsOfferedForAnotherTry)
{
    Review review;
    EXPECT_EQ(review.model->keptAudioCount(), 0);
    const QString kept = u"[Audio not transcribed, kept in meeting_2026-03-03_14-05-00-chunk%1.wav]"_s;
    review.engine.addSegment(testSegment(2, 20, kept.arg(2)));
    review.engine.addSegment(testSegment(3, 30, kept.arg(3)));
    review.engine.addSegment(testSegment(4, 40, u"Audio not transcribed, kept in"_s)); // said, not a mark
    EXPECT_EQ(review.model->keptAudioCount(), 2);
    EXPECT_EQ(review.model->keptAudioTitle(), u"2 parts were not transcribed"_s);
    EXPECT_EQ(review.model->keptAudioNote(), u"Their audio is kept with the meeting."_s);
    EXPECT_EQ(review.model->keptAudioAction(), u"Transcribe again"_s);

    review.model->transcribeAgain();
    EXPECT_TRUE(review.model->keptAudioBusy());
    EXPECT_EQ(review.model->keptAudioAction(), u"Transcribing\u2026"_s);
    review.model->transcribeAgain(); // pressed again while it runs
    EXPECT_EQ(review.engine.calls.count(u"transcribeKeptAudio"_s), 1);
    review.engine.answerKeptRetry({.transcribed = 0, .stillKept = 2});
    EXPECT_FALSE(review.model->keptAudioBusy());
    EXPECT_EQ(review.model->keptAudioNote(), u"The speech service did not answer. The audio is still kept."_s);

    review.model->transcribeAgain();
    EXPECT_EQ(review.model->keptAudioNote(), u"Their audio is kept with the meeting."_s);
    review.engine.segmentList.erase(review.engine.segmentList.begin() + 2);
    review.engine.segmentList[2] = testSegment(3, 30, u"The missing part"_s);
    emit review.engine.segmentsChanged();
    review.engine.answerKeptRetry({.transcribed = 1, .stillKept = 0});
    EXPECT_EQ(review.model->keptAudioCount(), 0);
}

TEST(MeetingReviewViewModel, CardsRevealOnEachShowing)
{
    Review review;
    auto shown = [&] { return std::pair(review.model->notesCardShown(), review.model->transcriptCardShown()); };
    using Shown = std::pair<bool, bool>;
    EXPECT_EQ(shown(), Shown(false, false)); // nothing comes in before the screen is shown

    // The notes card at 60 ms, the transcript card at 120 ms.
    review.model->revealCards(false);
    review.scheduler->advanceTo(59);
    EXPECT_EQ(shown(), Shown(false, false));
    review.scheduler->advanceTo(60);
    EXPECT_EQ(shown(), Shown(true, false));
    review.scheduler->advanceTo(120);
    EXPECT_EQ(shown(), Shown(true, true));
    review.scheduler->advanceTo(1000);
    EXPECT_EQ(shown(), Shown(true, true)); // never hides again while shown

    // Shown again 30 ms into an earlier showing (Done, then a quick new recording): the
    // earlier showing's pending reveals do not cut the new one short.
    review.model->revealCards(false);
    review.scheduler->advanceTo(1030);
    review.model->revealCards(false);
    EXPECT_EQ(shown(), Shown(false, false));
    review.scheduler->advanceTo(1089);
    EXPECT_EQ(shown(), Shown(false, false));
    review.scheduler->advanceTo(1090);
    EXPECT_EQ(shown(), Shown(true, false));
    review.scheduler->advanceTo(1150);
    EXPECT_EQ(shown(), Shown(true, true));

    // Reduce motion: both at once, and a pending reveal does nothing more.
    review.model->revealCards(false);
    QSignalSpy changes(review.model.get(), &MeetingReviewViewModel::revealChanged);
    review.model->revealCards(true);
    EXPECT_EQ(shown(), Shown(true, true));
    review.scheduler->advanceTo(2000);
    EXPECT_EQ(changes.count(), 1);

    // The view model gone before its reveal: nothing breaks.
    review.model->revealCards(false);
    review.model.reset();
    review.scheduler->advanceTo(3000);
}
