// Meetings whose review closed while chunks or notes of theirs were under way
// (MeetingModeController.h): set aside, they get what comes back in their own files.
#include "MeetingModeController.h"

using namespace Qt::StringLiterals;

// Closes the review by moving to a new generation, and sets the meeting aside under the old one if
// something of it is still to come. At generation 4 with a chunk in flight, the entry is stored
// under 4 and generation_ becomes 5, so the late result no longer matches the open review.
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
    const bool notesDue = notesWanted && finished.meetingMode == MeetingMode::meeting && !enhancedNotes_
                          && !isEnhancing_ && !notesAsked_;
    if (!isActive_ && (hasChunksInFlight(generation_) || isEnhancing_ || (notesDue && !segments_.empty()))) {
        ClosedMeeting closed{finished, fileWriter_, origins_, notesDue, isEnhancing_};
        closed_.insert_or_assign(generation_, std::move(closed));
        const quint64 generation = generation_;
        ++generation_;
        notesAsked_ = false;
        // With no chunk or notes under way, this asks for the wanted notes at once; otherwise the
        // entry stays and waits.
        finishClosedIfDone(generation);
        return;
    }
    ++generation_;
    notesAsked_ = false;
}

void MeetingModeController::finishClosedIfDone(quint64 generation)
{
    const auto found = closed_.find(generation);
    if (found == closed_.end())
        return;
    ClosedMeeting &meeting = found->second;
    // Notes wait for the last chunk, so that they are written from the whole transcript.
    if (hasChunksInFlight(generation) || meeting.notesInFlight)
        return;
    if (meeting.notesWanted && hasTranscribedText(meeting.record.segments) && ports_.notifier.writeNotes) {
        // Both flags change before the call, so notes are asked for once. An answer given within
        // the call could erase the entry, which is why `meeting` is not used after it.
        meeting.notesWanted = false;
        meeting.notesInFlight = true;
        ++notesInFlight_;
        std::weak_ptr<int> alive = alive_;
        ports_.notifier.writeNotes(meeting.record, [this, alive, generation](std::optional<EnhancedMeetingNotes> notes) {
            if (!alive.lock())
                return;
            --notesInFlight_;
            closedNotesArrived(generation, std::move(notes));
        });
        return;
    }
    closed_.erase(found);
}

void MeetingModeController::closedNotesArrived(quint64 generation, std::optional<EnhancedMeetingNotes> notes)
{
    const auto found = closed_.find(generation);
    if (found == closed_.end())
        return;
    ClosedMeeting &meeting = found->second;
    meeting.notesInFlight = false;
    if (notes) {
        meeting.record.enhancedNotes = std::move(notes);
        meeting.writer.resaveWithEnhancedNotes(meeting.record);
        loadPastMeetings();
    }
    // When no notes came, the file stays as it was; notesWanted is false by now, so the entry is
    // dropped instead of asking again.
    finishClosedIfDone(generation);
}
