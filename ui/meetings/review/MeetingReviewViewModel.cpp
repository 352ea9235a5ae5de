/*
 * Presents a finished recording for review and passes the user's actions on to the session engine.
 * Data flows one way: the engine's two signals lead to syncFromEngine(), which copies the engine's
 * state into members, compares old with new and emits a signal for each group that changed. The
 * getters mostly read those members, while actions such as email(), done() and addRecipient() call
 * the engine, whose new state comes back through the next sync. Callbacks that may arrive late
 * hold a QPointer to the view model and do nothing to it once it is gone.
 */
#include "MeetingReviewViewModel.h"

#include "AtomicFile.h"
#include "MeetingFile.h"
#include "MeetingNotes.h"
#include "MeetingLiveViewModel.h"
#include "MeetingEngine.h"
#include "MeetingRecipients.h"
#include "MeetingSessionEngine.h"
#include "MeetingTabServices.h"
#include "MeetingTabViewModel.h"
#include "MeetingTexts.h"
#include "SpacesAndTabs.h"
#include "ViewScheduler.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// The forwarding domain of Apple's Hide My Email relay addresses.
const QString hideMyEmailDomain = u"privaterelay.appleid.com"_s;

QString trimBlanksAndTabs(const QString &text)
{
    return trimSpacesAndTabs(text);
}

// The count is always written out: 1 gives "1 speaker", 0 gives "0 speakers".
QString plural(int count, const QString &one, const QString &many)
{
    return QString::number(count) + u' ' + (count == 1 ? one : many);
}

} // namespace

MeetingReviewViewModel::MeetingReviewViewModel(Services services, QObject *parent)
    : QObject(parent), services_(std::move(services)), engine_(services_.engine),
      segments_(new LiveSegmentListModel(this))
{
    Q_ASSERT(engine_);
    // A missing scheduler or file writer gets a default here, so the methods below call both
    // without a null check. The other services stay optional and are tested before use.
    if (!services_.scheduler)
        services_.scheduler = ViewScheduler::qtTimers();
    if (!services_.writeFile)
        services_.writeFile = [](const QString &path, const QByteArray &bytes) { return AtomicFile::write(path, bytes); };
    connect(engine_, &MeetingSessionEngine::segmentsChanged, this, &MeetingReviewViewModel::syncFromEngine);
    connect(engine_, &MeetingSessionEngine::stateChanged, this, &MeetingReviewViewModel::syncFromEngine);
    // The signals tell only of later changes, so the state the engine already has is read once
    // here.
    syncFromEngine();
}

MeetingReviewViewModel::~MeetingReviewViewModel() = default;

QObject *MeetingReviewViewModel::make(const MeetingTabServices &services, MeetingTabViewModel &tab)
{
    // Copied out of `services` because the lambda below outlives this call. A missing function and
    // an account without a value both become an empty string, which email() takes as not signed
    // in.
    auto account = services.accountEmail;
    return new MeetingReviewViewModel(
        {
            .engine = &services.engine->session(),
            // The tab's one delayed-call seam; the work is dropped with the tab.
            .scheduler = ViewScheduler::over(services.afterDelay, &tab),
            .setClipboardText = services.setClipboardText,
            .accountEmail = [account] { return account ? account().value_or(QString()) : QString(); },
            .requestSignIn = services.requestSignIn,
            // The one seam of the default recipients, shared with the meeting detail.
            .saveDefaultRecipients = [engine = QPointer<MeetingEngine>(services.engine)](
                                         const QStringList &list, std::function<void(bool)> saved) {
                // With the engine gone, nothing is stored and `saved` is not called.
                if (engine)
                    engine->setMeetingEmailRecipients(list, std::move(saved));
            },
            .chooseExportFile = services.chooseExportFile,
        },
        &tab);
}

QVariantList MeetingReviewViewModel::notesSections() const
{
    return notes_ ? MeetingTexts::notesSections(*notes_) : QVariantList();
}

bool MeetingReviewViewModel::notesOutdated() const
{
    // Notes made from 40 lines are outdated once 41 lines hold text, and not at 40. While a
    // request runs the answer is false, because the notes are about to be replaced.
    return notes_ && !enhancing_ && linesInNotes_ && transcribedLines_ > *linesInNotes_;
}

bool MeetingReviewViewModel::notesCut() const
{
    bool cut = false;
    // Runs the same layout as notesSections() and discards the result; only the flag set through
    // the pointer matters. Without notes it stays false.
    if (notes_)
        MeetingTexts::notesSections(*notes_, &cut);
    return cut;
}

QString MeetingReviewViewModel::notesText() const
{
    return notes_ ? MeetingNotes::markdown(*notes_) : QString();
}

QString MeetingReviewViewModel::account() const
{
    return services_.accountEmail ? services_.accountEmail() : QString();
}

void MeetingReviewViewModel::syncFromEngine()
{
    if (!engine_)
        return;
    const MeetingSessionEngine &engine = *engine_;
    const MeetingMode mode = engine.meetingMode();
    const std::optional<EnhancedMeetingNotes> notes = engine.enhancedNotes();

    // Another recording's review: what was told of the last one (a failed export, a retry that
    // failed, a Done refused) does not belong to it.
    if (engine.recordingStart() != reviewStart_) {
        // The recording's start serves as its identity. Storing it first means that later syncs of
        // the same recording leave the flags below alone.
        reviewStart_ = engine.recordingStart();
        keptRetryFailed_ = false;
        notesAsked_ = false;
        notesFailed_ = false;
        // With no baseline left, the line count further down is taken afresh for this recording.
        linesInNotes_.reset();
        if (doneRefused_) {
            doneRefused_ = false;
            emit saveErrorChanged();
        }
        setOwnSaveError(QString());
    }

    // The segment model has to be brought up to date first: the line count, the speaker count and
    // the flowing text below are all read from its rows.
    segments_->sync(engine.segments(), engine.speakerNames(), engine.bookmarks());
    if (segments_->count() != lineCount_) {
        lineCount_ = segments_->count();
        emit lineCountChanged();
    }
    std::vector<TranscriptSegment> ordered;
    ordered.reserve(static_cast<std::size_t>(segments_->count()));
    for (int row = 0; row < segments_->count(); ++row)
        ordered.push_back(segments_->segmentAt(row));

    const bool transcription = mode == MeetingMode::transcription;
    const QString title = reviewTitle(notes, engine.subject(), mode);
    const QString subtitle = reviewSubtitle(MeetingFile::elapsedString(engine.elapsedTime()), mode,
                                            static_cast<int>(uniqueSpeakers(ordered).size()));
    const QString accountEmail = account();
    const QString help = accountEmail.isEmpty() ? u"Sign in to email the notes"_s : u"Sends to "_s + accountEmail;
    const QString userNotes = engine.userNotes().trimmed();
    const bool hadNotes = notes_.has_value();
    // These values share one signal. Only the presence of notes is compared here, because the
    // transcript's default depends on it; a change of their content is found further down through
    // the map.
    if (transcription != transcription_ || title != title_ || subtitle != subtitle_ || help != emailHelp_
        || userNotes != userNotesText_ || hadNotes != notes.has_value()) {
        transcription_ = transcription;
        title_ = title;
        subtitle_ = subtitle;
        emailHelp_ = help;
        userNotesText_ = userNotes;
        // Set before the signals go out, since transcriptExpanded() reads notes_ and a listener
        // may ask for it during the emit.
        notes_ = notes;
        emit reviewChanged();
        emit transcriptChanged(); // its default follows the mode and the notes
    }

    // The lines that hold text now, and those the notes were made of: a request (notes or a
    // refinement) takes the transcript as it is when it starts.
    int transcribed = 0;
    // A line that still names a kept audio file has no text yet and counts as 0. When that audio
    // is transcribed later the count rises, which is how existing notes become outdated.
    for (const TranscriptSegment &segment : engine.segments())
        transcribed += KeptChunkAudio::fileNameIn(segment.text) ? 0 : 1;
    // Asked before the baseline, enhancing_ and transcribedLines_ change, so that the comparison
    // below can tell whether the answer flipped.
    const bool outdatedBefore = notesOutdated();
    // Notes found on arrival count as made of what is there; without notes nothing is behind.
    if (!linesInNotes_ || !notes || (engine.isEnhancing() && !enhancing_))
        linesInNotes_ = transcribed;
    // A request the user made that ended without notes (the notes service failing) is told on
    // the card, not left to the log.
    const bool failedBefore = notesFailed_;
    // Looks for the moment a request ends: enhancing_ still holds the previous sync's value, so
    // this must run before it is overwritten. A sync between the click and the start of the work
    // therefore does not count as a failure. If notes exist at the end, even earlier ones,
    // notesFailed_ stays false.
    if (notesAsked_ && enhancing_ && !engine.isEnhancing()) {
        notesAsked_ = false;
        notesFailed_ = !notes.has_value();
    }
    enhancing_ = engine.isEnhancing();
    transcribedLines_ = transcribed;

    const NotesState state = notesStateOf(engine.isWrappingUp(), engine.isEnhancing(), notes.has_value());
    const QVariantMap map = notes ? notesToMap(*notes) : QVariantMap();
    notes_ = notes;
    // Any one of the four differences is enough. The failure flag needs its own test, because a
    // request that fails can leave both the state and the map as they would be without it.
    if (state != notesState_ || map != notesMap_ || outdatedBefore != notesOutdated() || failedBefore != notesFailed_) {
        notesState_ = state;
        notesMap_ = map;
        emit notesChanged();
    }

    // Empty in meeting mode, so the joined text is built only for a plain transcription.
    const QString flowing = transcription ? MeetingLiveViewModel::joinedText(*segments_) : QString();
    if (flowing != flowingText_) {
        flowingText_ = flowing;
        emit transcriptChanged();
    }

    const QStringList recipients = engine.additionalRecipients();
    if (recipients != recipients_) {
        recipients_ = recipients;
        emit recipientsChanged();
    }

    if (engine.saveFailed() != engineSaveFailed_) {
        engineSaveFailed_ = engine.saveFailed();
        // Once a save has succeeded the refusal is over, so a later failure starts again with the
        // plain message in saveError().
        if (!engineSaveFailed_)
            doneRefused_ = false;
        emit saveErrorChanged();
    }
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(engine.segments().size()));
    for (const TranscriptSegment &segment : engine.segments())
        texts << segment.text;
    const int kept = MeetingTexts::keptAudioCount(texts);
    if (kept != keptAudioCount_ || engine.isTranscribingKeptAudio() != keptAudioBusy_) {
        keptAudioCount_ = kept;
        keptAudioBusy_ = engine.isTranscribingKeptAudio();
        // With nothing left to transcribe, the failed retry has no meaning any more and must not
        // colour the note for audio kept later.
        if (kept == 0)
            keptRetryFailed_ = false;
        emit keptAudioChanged();
    }

    const BottomSlot slot = bottomSlotOf(engine.autoSendCountdown(), engine.autoSendCancelled(),
                                         engine.autoSendCompleted());
    // The seconds are compared as well as the slot: going from 5 to 4 stays in Countdown, but
    // countdownText() has to change.
    if (slot != bottomSlot_ || engine.autoSendCountdown() != countdown_) {
        bottomSlot_ = slot;
        countdown_ = engine.autoSendCountdown();
        emit autoSendChanged();
    }
}

// --- Header ------------------------------------------------------------------------------------

QString MeetingReviewViewModel::reviewTitle(const std::optional<EnhancedMeetingNotes> &notes, const QString &subject,
                                            MeetingMode mode)
{
    // The first text that is not empty wins: the title of the notes, then the subject, then a word
    // for the mode. Notes with an empty title fall through to the subject.
    if (notes && !notes->title.isEmpty())
        return notes->title;
    if (!subject.isEmpty())
        return subject;
    return mode == MeetingMode::transcription ? u"Transcript"_s : u"Meeting"_s;
}

QString MeetingReviewViewModel::reviewSubtitle(const QString &elapsed, MeetingMode mode, int speakerCount)
{
    // An elapsed text of "12:30" with 2 speakers gives "Just now · 12:30 · 2 speakers" for a
    // meeting; a transcription ends after the time.
    QStringList parts{u"Just now"_s, elapsed};
    if (mode == MeetingMode::meeting)
        parts << plural(speakerCount, u"speaker"_s, u"speakers"_s);
    return parts.join(u" · "_s);
}

QString MeetingReviewViewModel::copyText() const
{
    return copied_ ? u"Copied"_s : u"Copy"_s;
}

QString MeetingReviewViewModel::emailText() const
{
    switch (emailStatus_) {
    case EmailStatus::Idle: return u"Email"_s;
    case EmailStatus::Sending: return u"Sending…"_s;
    case EmailStatus::Sent: return u"Sent"_s;
    case EmailStatus::Failed: return u"Try again"_s;
    }
    // Reached only by a value that none of the cases names. Leaving out a default case lets the
    // compiler warn when a status is added without a text.
    return u"Email"_s;
}

QString MeetingReviewViewModel::copyIcon() const
{
    return copied_ ? u"checkmark"_s : u"doc.on.doc"_s;
}

QString MeetingReviewViewModel::emailIcon() const
{
    switch (emailStatus_) {
    case EmailStatus::Sent: return u"checkmark"_s;
    case EmailStatus::Failed: return u"exclamationmark.triangle"_s;
    case EmailStatus::Idle:
    case EmailStatus::Sending: break;
    }
    return u"envelope"_s;
}

QString MeetingReviewViewModel::emailHelp() const
{
    return emailHelp_;
}

void MeetingReviewViewModel::revealCards(bool reduceMotion)
{
    // Each call takes a new round number. Since a scheduled reveal cannot be cancelled, it
    // compares its round with the current one and gives up if the cards were hidden again after it
    // was scheduled.
    const int round = ++revealRound_;
    // reduceMotion is also the wanted starting state: true shows both cards at once, false hides
    // both until their delays have passed.
    if (notesCardShown_ != reduceMotion || transcriptCardShown_ != reduceMotion) {
        notesCardShown_ = reduceMotion;
        transcriptCardShown_ = reduceMotion;
        emit revealChanged();
    }
    if (reduceMotion)
        return;
    QPointer<MeetingReviewViewModel> self(this);
    auto reveal = [self, round](bool MeetingReviewViewModel::*card) {
        return [self, round, card] {
            if (!self || self->revealRound_ != round || self->*card)
                return;
            self->*card = true;
            emit self->revealChanged();
        };
    };
    // Both delays start now and run independently, so the order in which the cards appear rests on
    // the two constants alone.
    services_.scheduler->after(notesRevealDelayMs, reveal(&MeetingReviewViewModel::notesCardShown_));
    services_.scheduler->after(transcriptRevealDelayMs, reveal(&MeetingReviewViewModel::transcriptCardShown_));
}

void MeetingReviewViewModel::copy()
{
    if (!engine_)
        return;
    // A transcription copies the transcript's text, a meeting the Markdown of its notes.
    if (services_.setClipboardText)
        services_.setClipboardText(transcription_ ? engine_->transcriptText() : engine_->notesMarkdown());
    if (!copied_) {
        copied_ = true;
        emit copiedChanged();
    }
    // Every click schedules its own reset; none is cancelled, so the label returns 1.5 s after
    // the first click of a run.
    QPointer<MeetingReviewViewModel> self(this);
    services_.scheduler->after(copiedResetMs, [self] {
        if (self && self->copied_) {
            self->copied_ = false;
            emit self->copiedChanged();
        }
    });
}

QString MeetingReviewViewModel::exportFileName(const QString &subject, MeetingMode mode)
{
    const QString fallback = mode == MeetingMode::transcription ? u"transcript.md"_s : u"meeting_notes.md"_s;
    QString name = subject;
    // "Weekly Sync" becomes "weekly_sync" before MeetingFile turns it into a file name, with the
    // fallback chosen by mode.
    name.replace(u' ', u'_');
    return MeetingFile::exportFileName(name.toLower(), fallback);
}

void MeetingReviewViewModel::exportReview()
{
    if (!engine_ || !services_.chooseExportFile)
        return;
    // The callback owns copies of everything it needs. If the view model is gone when the dialog
    // closes, the file is still written as long as the engine exists, and only the message is
    // dropped.
    QPointer<MeetingSessionEngine> engine = engine_;
    QPointer<MeetingReviewViewModel> self(this);
    auto write = services_.writeFile;
    setOwnSaveError(QString());
    // The document is taken when the dialog closes, with whatever the review holds then.
    services_.chooseExportFile(exportFileName(engine_->subject(), engine_->meetingMode()),
                               [engine, self, write](const QString &path) {
                                   // An empty path means that no file was chosen: nothing is
                                   // written and no error is shown.
                                   if (path.isEmpty() || !engine)
                                       return;
                                   const bool written = write(path, engine->notesMarkdown().toUtf8());
                                   if (self)
                                       self->setOwnSaveError(written ? QString() : MeetingTexts::exportFailed(path));
                               });
}

QString MeetingReviewViewModel::saveError() const
{
    // An error from an export or from saving the default recipients hides the engine's save
    // failure until it is cleared. After that the engine's message shows again if its save still
    // fails.
    if (!ownSaveError_.isEmpty())
        return ownSaveError_;
    if (!engineSaveFailed_)
        return QString();
    return doneRefused_ ? MeetingTexts::meetingKeptUntilSaved() : MeetingTexts::meetingNotSaved();
}

void MeetingReviewViewModel::setOwnSaveError(const QString &error)
{
    if (error == ownSaveError_)
        return;
    ownSaveError_ = error;
    emit saveErrorChanged();
}

void MeetingReviewViewModel::email()
{
    if (!engine_)
        return;
    // Without an account the click only asks for sign-in: the countdown keeps running and the
    // status stays as it was.
    if (account().isEmpty()) {
        if (services_.requestSignIn)
            services_.requestSignIn();
        return;
    }
    MeetingSessionEngine &engine = *engine_;
    // Stopped before the manual send begins, so that the countdown does not run out and mail the
    // same meeting as well.
    engine.cancelAutoSend();
    emailStatus_ = EmailStatus::Sending;
    emit emailChanged();

    QPointer<MeetingReviewViewModel> self(this);
    auto done = [self](bool sent) {
        if (self)
            self->finishEmail(sent);
    };
    const std::optional<QDateTime> start = engine.recordingStart();
    // A recording without a known start is dated with the current time.
    const QString meetingDate = MeetingFile::displayDateTime(start.value_or(QDateTime::currentDateTime()));
    const QString duration = MeetingFile::elapsedString(engine.elapsedTime());
    // The mode decides first, then the notes: a transcription goes out by its own call, a meeting
    // without notes sends its transcript, and a meeting with notes sends them together with the
    // user's own notes and the extra recipients. All three report through the same callback.
    if (engine.meetingMode() == MeetingMode::transcription) {
        engine.sendTranscriptionEmail(engine.additionalRecipients(), done);
    } else if (const std::optional<EnhancedMeetingNotes> notes = engine.enhancedNotes(); !notes) {
        engine.sendMeetingEmail(engine.transcriptText(), engine.subject(), meetingDate, duration, done);
    } else {
        engine.sendEnhancedNotesEmail(MeetingAutoSend::Mail{
                                          .notes = *notes,
                                          .subject = engine.subject(),
                                          .meetingDate = meetingDate,
                                          .duration = duration,
                                          .userNotes = engine.userNotes(),
                                          .recipients = engine.additionalRecipients(),
                                      },
                                      done);
    }
}

void MeetingReviewViewModel::finishEmail(bool sent)
{
    emailStatus_ = sent ? EmailStatus::Sent : EmailStatus::Failed;
    emit emailChanged();
    QPointer<MeetingReviewViewModel> self(this);
    // Sent and Failed both fall back to Idle after the delay, which also brings back the plain
    // label and envelope.
    services_.scheduler->after(emailStatusResetMs, [self] {
        // Another send started meanwhile: its own outcome resets it.
        if (!self || self->emailStatus_ == EmailStatus::Sending || self->emailStatus_ == EmailStatus::Idle)
            return;
        self->emailStatus_ = EmailStatus::Idle;
        emit self->emailChanged();
    });
}

void MeetingReviewViewModel::done()
{
    if (!engine_)
        return;
    // reset() is reached only when no save failure is left. A failed save is tried once more; if
    // it fails again the meeting stays open, and doneRefused_ makes saveError() explain why.
    if (engine_->saveFailed()) {
        // The folder may be writable again (space freed, a permission mended).
        engine_->resaveWithEnhancedNotes();
        if (engine_->saveFailed()) {
            if (!doneRefused_) {
                doneRefused_ = true;
                emit saveErrorChanged();
            }
            return;
        }
    }
    engine_->reset();
}

// --- Notes card --------------------------------------------------------------------------------

MeetingReviewViewModel::NotesState MeetingReviewViewModel::notesStateOf(bool wrappingUp, bool enhancing, bool hasNotes)
{
    // Running work wins over existing notes, so refining notes shows Writing until the request
    // ends.
    if (wrappingUp || enhancing)
        return NotesState::Writing;
    return hasNotes ? NotesState::Notes : NotesState::MakeNotes;
}

QVariantMap MeetingReviewViewModel::notesToMap(const EnhancedMeetingNotes &notes)
{
    // Sections become maps of heading and items. syncFromEngine() compares the whole result with
    // the last one, so a field left out here would change without notesChanged being sent.
    QVariantList sections;
    for (const EnhancedMeetingNotes::Section &section : notes.additionalSections)
        sections << QVariantMap{{u"heading"_s, section.heading}, {u"items"_s, section.items}};
    return {
        {u"title"_s, notes.title},
        {u"attendees"_s, notes.attendees},
        {u"summary"_s, notes.summary},
        {u"keyDecisions"_s, notes.keyDecisions},
        {u"actionItems"_s, notes.actionItems},
        {u"discussionPoints"_s, notes.discussionPoints},
        {u"followUps"_s, notes.followUps},
        {u"additionalSections"_s, sections},
    };
}

void MeetingReviewViewModel::setRefinePrompt(const QString &prompt)
{
    if (prompt == refinePrompt_)
        return;
    refinePrompt_ = prompt;
    emit refinePromptChanged();
}

void MeetingReviewViewModel::submitRefinement()
{
    if (!engine_ || trimBlanksAndTabs(refinePrompt_).isEmpty())
        return;
    const std::optional<EnhancedMeetingNotes> notes = engine_->enhancedNotes();
    if (!notes)
        return; // the field shows only with notes
    // The copy has to be taken before the next line, which empties refinePrompt_.
    const QString instruction = refinePrompt_; // as typed: the trimmed copy only decides
    setRefinePrompt(QString());
    engine_->cancelAutoSend();
    // The engine publishes and saves the result: the request outlives this view.
    engine_->refineNotes(instruction, *notes);
}

void MeetingReviewViewModel::makeNotes()
{
    if (!engine_)
        return;
    // Set before the engine starts, because syncFromEngine() reports a failure only for requests
    // marked here. The old failure message is cleared at once, with a signal only if one was
    // showing.
    notesAsked_ = true;
    if (std::exchange(notesFailed_, false))
        emit notesChanged();
    engine_->generateEnhancedNotes();
}

QString MeetingReviewViewModel::notesError() const
{
    return notesFailed_ ? MeetingTexts::notesNotWritten() : QString();
}

// --- Transcript --------------------------------------------------------------------------------

bool MeetingReviewViewModel::transcriptExpanded() const
{
    // The toggle is stored as a departure from the default, not as open or closed. Untouched, a
    // meeting's transcript is open while there are no notes and closes by itself when they arrive;
    // one click reverses whichever default applies.
    const bool defaultExpanded = transcription_ || !notes_.has_value();
    return transcriptToggled_ != defaultExpanded;
}

QString MeetingReviewViewModel::lineCountText() const
{
    return plural(segments_->count(), u"line"_s, u"lines"_s);
}

void MeetingReviewViewModel::toggleTranscript()
{
    transcriptToggled_ = !transcriptToggled_;
    emit transcriptChanged();
}

void MeetingReviewViewModel::toggleBookmark(int segmentIndex)
{
    if (!engine_)
        return;
    QSet<qint64> bookmarks = engine_->bookmarks();
    // remove() returns false when the index was not in the set, and it is then added. The engine
    // receives the whole new set.
    if (!bookmarks.remove(segmentIndex))
        bookmarks.insert(segmentIndex);
    engine_->setBookmarks(bookmarks);
}

// --- Recipients --------------------------------------------------------------------------------

QString MeetingReviewViewModel::summaryOf(const QString &account, int extraCount)
{
    // No account and 2 extra recipients give "you + 2 more"; without extras the name stands alone.
    const QString who = account.isEmpty() ? u"you"_s : account;
    if (extraCount == 0)
        return who;
    return who + u" + "_s + QString::number(extraCount) + u" more"_s;
}

QString MeetingReviewViewModel::recipientsSummary() const
{
    return summaryOf(account(), static_cast<int>(recipients_.size()));
}

QString MeetingReviewViewModel::accountEmail() const
{
    return account();
}

bool MeetingReviewViewModel::isHideMyEmailAccount(const QString &account)
{
    const QString address = account.isEmpty() ? u"your account email"_s : account;
    return address.toLower().contains(hideMyEmailDomain);
}

bool MeetingReviewViewModel::showHideMyEmailNote() const
{
    const QString address = account();
    return !address.isEmpty() && isHideMyEmailAccount(address);
}

void MeetingReviewViewModel::toggleRecipients()
{
    recipientsOpen_ = !recipientsOpen_;
    emit recipientsChanged();
}

void MeetingReviewViewModel::setNewRecipient(const QString &text)
{
    if (text == newRecipient_)
        return;
    newRecipient_ = text;
    emit newRecipientChanged();
}

void MeetingReviewViewModel::addRecipient()
{
    if (!engine_)
        return;
    QStringList list = engine_->additionalRecipients();
    const std::optional<QString> address = MeetingRecipients::toAdd(newRecipient_, list, account());
    // When toAdd() yields no address the list stays as it is and the typed text remains in the
    // field to be corrected. The field is emptied only after an address was added.
    if (!address)
        return;
    list << *address;
    engine_->setAdditionalRecipients(list);
    setNewRecipient(QString());
}

void MeetingReviewViewModel::removeRecipient(const QString &address)
{
    if (!engine_)
        return;
    QStringList list = engine_->additionalRecipients();
    // Removes every entry equal to the address, so a duplicate does not survive; the comparison is
    // case-sensitive.
    list.removeAll(address);
    engine_->setAdditionalRecipients(list);
}

void MeetingReviewViewModel::saveRecipientsAsDefault()
{
    if (!engine_ || !services_.saveDefaultRecipients)
        return;
    // Clears the message of an earlier attempt, so that an error shown afterwards belongs to this
    // one. Success stays silent.
    setOwnSaveError(QString());
    QPointer<MeetingReviewViewModel> self(this);
    services_.saveDefaultRecipients(engine_->additionalRecipients(), [self](bool saved) {
        if (self && !saved)
            self->setOwnSaveError(MeetingTexts::settingsNotSaved());
    });
}

// --- Audio kept untranscribed ------------------------------------------------------------------

QString MeetingReviewViewModel::keptAudioTitle() const { return MeetingTexts::keptAudioTitle(keptAudioCount_); }

QString MeetingReviewViewModel::keptAudioNote() const
{
    return MeetingTexts::keptAudioNote(keptAudioCount_, keptRetryFailed_);
}

QString MeetingReviewViewModel::keptAudioAction() const { return MeetingTexts::keptAudioAction(keptAudioBusy_); }

void MeetingReviewViewModel::transcribeAgain()
{
    // The busy test keeps a second click from starting another retry while one is known to be
    // running.
    if (!engine_ || keptAudioCount_ == 0 || keptAudioBusy_)
        return;
    keptRetryFailed_ = false;
    emit keptAudioChanged();
    QPointer<MeetingReviewViewModel> self(this);
    engine_->transcribeKeptAudio([self](KeptChunkAudio::Retry retry) {
        if (!self)
            return;
        // One file still kept out of three already counts as a failed retry; only 0 left is a
        // success.
        self->keptRetryFailed_ = retry.stillKept > 0;
        emit self->keptAudioChanged();
    });
}

// --- E-mail countdown and the writing bars -------------------------------------------------------

MeetingReviewViewModel::BottomSlot MeetingReviewViewModel::bottomSlotOf(qint64 countdown, bool cancelled,
                                                                         bool completed)
{
    // A countdown of 1 or more shows unless it was cancelled. At 0, or after a cancel, `completed`
    // alone decides between Emailed and nothing.
    if (countdown >= 1 && !cancelled)
        return BottomSlot::Countdown;
    return completed ? BottomSlot::Emailed : BottomSlot::None;
}

QString MeetingReviewViewModel::countdownText() const
{
    return u"Emailing the notes in "_s + QString::number(countdown_) + u"s"_s;
}

void MeetingReviewViewModel::cancelAutoSend()
{
    if (engine_)
        engine_->cancelAutoSend();
}

double MeetingReviewViewModel::barWidth(int index, double availableWidth)
{
    static constexpr std::array<double, 4> factors{1.0, 0.92, 0.97, 0.6};
    // An index outside 0 to 3 has no bar and gets width 0.
    if (index < 0 || index >= static_cast<int>(factors.size()))
        return 0;
    // Bar 3 is 0.6 of barMaxWidth, or the available width if that is smaller. A negative available
    // width, say -10, gives 0.
    return std::max(0.0, std::min(availableWidth, barMaxWidth * factors[static_cast<std::size_t>(index)]));
}
