// What the user sets for the meeting being recorded or under review, and how it reaches the
// disk (MeetingModeController.h): the live copy while recording, the meeting's file during the
// review, a review closed before its file could be written kept for later, and one closed while
// chunks or notes of it were under way set aside (ClosedMeetings.h).
#include "MeetingModeController.h"

#include "AppLog.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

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

void MeetingModeController::keepUnsavedReview(bool closing)
{
    const MeetingRecord finished = reviewRecord();
    if (saveReview(finished, true)) {
        loadPastMeetings();
        return;
    }
    if (fileWriter_.directory().isEmpty())
        return;
    // Still not written: its live copy (what the recording wrote, with what came and was set
    // since) is there for the next start, and a closed review's meeting is tried again.
    const QString meetingPath = fileWriter_.currentPath().isEmpty() ? fileWriter_.plannedPath(finished, now())
                                                                   : fileWriter_.currentPath();
    const bool kept = liveMeeting_.keep({meetingPath, finished});
    if (closing)
        unsaved_.push_back(UnsavedMeeting{finished, fileWriter_, kept});
    tellUnsaved(QFileInfo(meetingPath).fileName(), kept, closing);
}

void MeetingModeController::tellUnsaved(const QString &name, bool kept, bool triedAgain)
{
    if (kept)
        appLog(u"[Murmo] ERROR: Meeting not saved: "_s + name + u" is kept for the next start"_s);
    else if (triedAgain)
        appLog(u"[Murmo] ERROR: Meeting not saved, nor kept on disk: "_s + name + u" is tried again later"_s);
    else
        appLog(u"[Murmo] ERROR: Meeting not saved, nor kept on disk: "_s + name + u" is lost"_s);
    if (!ports_.notifier.tell)
        return;
    QString body = u"Its file could not be written. "_s;
    if (kept)
        body += u"Orvella keeps it and adds it to your meetings at the next start."_s;
    else if (triedAgain)
        body += u"Orvella tries again at the next stop and when it quits: free some space or make "
                u"~/.murmo/meetings writable."_s;
    else
        body += u"Nothing of it could be kept on disk: ~/.murmo/meetings cannot be written."_s;
    ports_.notifier.tell(u"This meeting is not saved"_s, body);
}

void MeetingModeController::retryUnsaved(bool atExit)
{
    if (unsaved_.empty())
        return;
    std::vector<UnsavedMeeting> still;
    QStringList saved;
    for (UnsavedMeeting &meeting : unsaved_) {
        if (meeting.writer.resaveWithEnhancedNotes(meeting.record)) {
            liveMeeting_.discard(meeting.writer.currentPath());
            saved << QFileInfo(meeting.writer.currentPath()).fileName();
        } else {
            still.push_back(std::move(meeting));
        }
    }
    unsaved_ = std::move(still);
    if (atExit) {
        // On disk as they are before the program goes (it may not come back from a sleep).
        for (UnsavedMeeting &meeting : unsaved_) {
            const QString path = meeting.writer.currentPath();
            const bool kept = liveMeeting_.keep({path, meeting.record});
            if (!meeting.kept)
                tellUnsaved(QFileInfo(path).fileName(), kept, false);
            meeting.kept = meeting.kept || kept;
        }
    }
    if (saved.isEmpty())
        return;
    loadPastMeetings();
    appLog(u"[Murmo] Meeting saved after all: "_s + saved.join(u", "_s));
    if (ports_.notifier.tell)
        ports_.notifier.tell(u"Your meeting is saved now"_s, saved.join(u", "_s));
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
    if (due && hasReview())
        keepUnsavedReview(true);
    const MeetingRecord finished = reviewRecord();
    const bool notesDue = notesWanted && finished.meetingMode == MeetingMode::meeting && !liveMeeting_.enhancedNotes()
                          && !isEnhancing_ && !notesAsked_;
    if (!isActive_ && (hasChunksInFlight(generation_) || isEnhancing_ || (notesDue && !segments_.empty()))) {
        const quint64 generation = generation_;
        ++generation_;
        notesAsked_ = false;
        closed_.setAside(generation, ClosedMeetings::Meeting{finished, fileWriter_, origins_, notesDue, isEnhancing_});
        return;
    }
    ++generation_;
    notesAsked_ = false;
}

ClosedMeetings::Hooks MeetingModeController::closedMeetingHooks()
{
    ClosedMeetings::Hooks hooks;
    hooks.chunksInFlight = [this](quint64 generation) { return hasChunksInFlight(generation); };
    hooks.written = [this] { loadPastMeetings(); };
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
