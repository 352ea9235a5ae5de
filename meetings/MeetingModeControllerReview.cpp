// The finished meeting under review (MeetingModeController.h): its notes, how it reaches the
// disk (its file, written again at every change; a review closed before its file could be
// written kept for later) and a review closed while chunks or notes of it were under way set
// aside (ClosedMeetings.h).
#include "MeetingModeController.h"

#include "AppLog.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

// --- Notes and the review's file --------------------------------------------------------------

void MeetingModeController::generateEnhancedNotes()
{
    if (!ports_.notifier.writeNotes)
        return;
    isEnhancing_ = true;
    notesAsked_ = true;
    ++notesInFlight_;
    emit notesChanged();
    const quint64 generation = generation_;
    std::weak_ptr<int> alive = alive_;
    ports_.notifier.writeNotes(record(), [this, alive, generation](std::optional<EnhancedMeetingNotes> notes) {
        if (!alive.lock())
            return;
        --notesInFlight_;
        if (generation != generation_) {
            // The review was closed meanwhile: the notes go into that meeting's file only.
            closed_.notesArrived(generation, std::move(notes));
            return;
        }
        isEnhancing_ = false;
        if (!notes) {
            emit notesChanged();
            return;
        }
        liveMeeting_.setNotesMade(std::move(*notes));
        resaveWithEnhancedNotes();
        loadPastMeetings();
        emit notesChanged();
        if (ports_.notifier.startAutoSend)
            ports_.notifier.startAutoSend();
    });
}

void MeetingModeController::refineNotes(const QString &instruction, const EnhancedMeetingNotes &notes)
{
    if (!ports_.notifier.refineNotes)
        return;
    isEnhancing_ = true;
    ++notesInFlight_;
    emit notesChanged();
    const quint64 generation = generation_;
    std::weak_ptr<int> alive = alive_;
    ports_.notifier.refineNotes(instruction, notes, transcriptText(), liveMeeting_.subject(),
                                [this, alive, generation](std::optional<EnhancedMeetingNotes> refined) {
                                    if (!alive.lock())
                                        return;
                                    --notesInFlight_;
                                    if (generation != generation_) {
                                        // The review was closed meanwhile: its own file gets them.
                                        closed_.notesArrived(generation, std::move(refined));
                                        return;
                                    }
                                    isEnhancing_ = false;
                                    if (refined) {
                                        liveMeeting_.setNotesMade(std::move(*refined));
                                        resaveWithEnhancedNotes();
                                        loadPastMeetings();
                                    }
                                    emit notesChanged();
                                });
}

void MeetingModeController::resaveWithEnhancedNotes()
{
    saveReview(record(), true);
}

bool MeetingModeController::saveReview(const MeetingRecord &record, bool resave)
{
    // Nothing to write, or no folder to write in (the service absent), is no failure.
    if (!MeetingFile::hasContent(record) || fileWriter_.directory().isEmpty())
        return false;
    const bool saved = resave ? fileWriter_.resaveWithEnhancedNotes(record) : fileWriter_.saveTranscript(record, now());
    if (saved) {
        reviewEdited_ = false;
        liveMeeting_.discard(fileWriter_.currentPath()); // the meeting's own file holds what its live copy held
    }
    if (saved == reviewSaveFailed_) {
        reviewSaveFailed_ = !saved;
        emit reviewSaveFailedChanged();
    }
    return saved;
}

void MeetingModeController::tellHistoryNotSaved()
{
    // The meeting's own file is another matter (told by itself); what is missing is its line in
    // the History and its figures, and every later meeting's while the folder stays as it is:
    // told once, not at each one.
    if (historyNotSavedTold_ || !ports_.notifier.tell)
        return;
    historyNotSavedTold_ = true;
    ports_.notifier.tell(u"Meetings are not being saved to your History"_s,
                         u"Orvella could not write its statistics in ~/.murmo. Your meetings are not kept in the "
                         u"History or the figures until Orvella can write there."_s);
}

// --- Changes and saves ----------------------------------------------------------------------------

bool MeetingModeController::hasReview() const
{
    return !isActive_ && (!segments_.empty() || !liveMeeting_.userNotes().trimmed().isEmpty());
}

void MeetingModeController::reviewEdited()
{
    reviewEdited_ = true;
    if (reviewSave_)
        return; // the write due takes this change too
    std::weak_ptr<int> alive = alive_;
    reviewSave_ = ports_.clock->schedule(reviewSaveDelayMs, [this, alive] {
        if (!alive.lock())
            return;
        reviewSave_ = 0;
        writeReviewEdits();
    });
}

void MeetingModeController::writeReviewEdits()
{
    if (!reviewEdited_ || !hasReview())
        return;
    if (saveReview(reviewRecord(), true))
        loadPastMeetings();
}

std::optional<bool> MeetingModeController::keepUnsavedReview(bool closing)
{
    const MeetingRecord finished = reviewRecord();
    if (saveReview(finished, true)) {
        loadPastMeetings();
        return std::nullopt;
    }
    if (fileWriter_.directory().isEmpty())
        return std::nullopt;
    // Still not written: its live copy (what the recording wrote, with what came and was set
    // since) is there for the next start, and a closed review's meeting is tried again.
    const QString meetingPath = fileWriter_.currentPath().isEmpty() ? fileWriter_.plannedPath(finished, now())
                                                                   : fileWriter_.currentPath();
    const bool kept = liveMeeting_.keep({meetingPath, finished});
    tellUnsaved(meetingPath, finished.segments.size(), kept, closing);
    return kept;
}

void MeetingModeController::tellUnsaved(const QString &path, std::size_t lines, bool kept, bool triedAgain)
{
    const QString name = QFileInfo(path).fileName();
    // Lost as it is now: what an earlier write of its live copy holds is what the next start
    // recovers, and that is what is said.
    const std::optional<std::size_t> onDisk = kept || triedAgain ? std::nullopt : LiveMeetingFile::linesIn(path);
    if (kept) {
        appLog(u"[Murmo] ERROR: Meeting not saved: "_s + name + u" is kept for the next start"_s);
    } else if (triedAgain) {
        appLog(u"[Murmo] ERROR: Meeting not saved, nor kept on disk: "_s + name + u" is tried again later"_s);
    } else if (onDisk) {
        appLog(u"[Murmo] ERROR: Meeting not saved, nor kept as it is: %1 keeps %2 of its %3 lines for the next start"_s
                   .arg(name)
                   .arg(*onDisk)
                   .arg(lines));
    } else {
        appLog(u"[Murmo] ERROR: Meeting not saved, nor kept on disk: "_s + name + u" is lost"_s);
    }
    if (!ports_.notifier.tell)
        return;
    QString body = u"Its file could not be written. "_s;
    if (kept) {
        body += u"Orvella keeps it and adds it to your meetings at the next start."_s;
    } else if (triedAgain) {
        body += u"Orvella tries again at the next stop and when it quits: free some space or make "
                u"~/.murmo/meetings writable."_s;
    } else if (onDisk) {
        const QString held = *onDisk == lines ? u"its %1 lines"_s.arg(lines)
                             : lines > 0      ? u"%1 of its %2 lines"_s.arg(*onDisk).arg(lines)
                                              : u"its notes"_s;
        body += u"What an earlier write kept of it on disk (%1) is added to your meetings when Orvella next "
                u"starts with ~/.murmo/meetings writable; the rest is lost."_s.arg(held);
    } else {
        body += u"Nothing of it could be kept on disk: ~/.murmo/meetings cannot be written."_s;
    }
    ports_.notifier.tell(u"This meeting is not saved"_s, body);
}

void MeetingModeController::retryUnsaved(bool atExit)
{
    closed_.retryUnsaved(); // each one written is told (closedMeetingHooks)
    if (!atExit)
        return;
    // On disk as they are before the program goes (it may not come back from a sleep).
    for (ClosedMeetings::Meeting *meeting : closed_.unsaved()) {
        if (meeting->kept)
            continue; // its live copy holds it as it is
        const QString path = meeting->writer.currentPath();
        meeting->kept = liveMeeting_.keep({path, meeting->record});
        tellUnsaved(path, meeting->record.segments.size(), meeting->kept, false);
    }
}

void MeetingModeController::liveWritten(bool written)
{
    if (!isActive_ || written != liveSaveFailed_)
        return;
    liveSaveFailed_ = !written;
    appLog(written ? u"[Murmo] The meeting being recorded is kept on disk again"_s
                   : u"[Murmo] ERROR: The meeting being recorded cannot be kept on disk: its live copy was not written"_s);
    emit liveSaveFailedChanged();
}

// --- A review closed while chunks or notes of it are under way (ClosedMeetings.h) ----------------

void MeetingModeController::closeReview(bool notesWanted)
{
    // The wrap-up's re-save or the review's changes are due, or its file was never written:
    // what the review shows is written now, or kept.
    const bool due = wrapUp_ || reviewSave_ || reviewEdited_ || reviewSaveFailed_;
    if (wrapUp_) {
        ports_.clock->cancel(wrapUp_);
        wrapUp_ = 0;
    }
    if (reviewSave_) {
        ports_.clock->cancel(reviewSave_);
        reviewSave_ = 0;
    }
    // Whether its live copy holds it, when its file could not be written.
    const std::optional<bool> unsavedKept = due && hasReview() ? keepUnsavedReview(true) : std::nullopt;
    const MeetingRecord finished = reviewRecord();
    const bool notesDue = notesWanted && finished.meetingMode == MeetingMode::meeting && !liveMeeting_.enhancedNotes()
                          && !isEnhancing_ && !notesAsked_;
    if (!isActive_
        && (unsavedKept || hasChunksInFlight(generation_) || isEnhancing_ || (notesDue && !segments_.empty()))) {
        // The one copy of the finished meeting from now on: what comes back of it is added to
        // it, and it is written until its file holds it.
        ClosedMeetings::Meeting meeting{finished, fileWriter_, origins_, notesDue, isEnhancing_};
        meeting.unsaved = unsavedKept.has_value();
        meeting.toldUnsaved = meeting.unsaved; // keepUnsavedReview told it
        meeting.kept = unsavedKept.value_or(false);
        const quint64 generation = generation_;
        ++generation_;
        notesAsked_ = false;
        closed_.setAside(generation, std::move(meeting));
        return;
    }
    ++generation_;
    notesAsked_ = false;
}

ClosedMeetings::Hooks MeetingModeController::closedMeetingHooks()
{
    ClosedMeetings::Hooks hooks;
    hooks.chunksInFlight = [this](quint64 generation) { return hasChunksInFlight(generation); };
    hooks.written = [this](const QString &path, bool afterAll) {
        liveMeeting_.discard(path); // its file holds what its live copy held
        loadPastMeetings();
        if (!afterAll)
            return;
        const QString name = QFileInfo(path).fileName();
        appLog(u"[Murmo] Meeting saved after all: "_s + name);
        if (ports_.notifier.tell)
            ports_.notifier.tell(u"Your meeting is saved now"_s, name);
    };
    hooks.notWritten = [this](const QString &path, std::size_t lines) { tellUnsaved(path, lines, false, true); };
    if (ports_.notifier.writeNotes) {
        hooks.askNotes = [this](quint64 generation, const MeetingRecord &record) {
            ++notesInFlight_;
            std::weak_ptr<int> alive = alive_;
            ports_.notifier.writeNotes(record, [this, alive, generation](std::optional<EnhancedMeetingNotes> notes) {
                if (!alive.lock())
                    return;
                --notesInFlight_;
                closed_.notesArrived(generation, std::move(notes));
            });
        };
    }
    return hooks;
}
