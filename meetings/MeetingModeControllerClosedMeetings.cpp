// Meetings whose review closed while chunks or notes of theirs were under way
// (MeetingModeController.h): set aside, they get what comes back in their own files.
#include "MeetingModeController.h"

using namespace Qt::StringLiterals;

void MeetingModeController::closeReview(bool notesWanted)
{
    if (wrapUp_) {
        ports_.clock->cancel(wrapUp_);
        wrapUp_ = 0;
        // The wrap-up's re-save is due: what came after the stop's save is written now.
        if (!isActive_ && !segments_.empty()) {
            saveReview(reviewRecord(), true);
            loadPastMeetings();
        }
    }
    const MeetingRecord finished = reviewRecord();
    const bool notesDue = notesWanted && finished.meetingMode == MeetingMode::meeting && !enhancedNotes_
                          && !isEnhancing_ && !notesAsked_;
    if (!isActive_ && (hasChunksInFlight(generation_) || isEnhancing_ || (notesDue && !segments_.empty()))) {
        ClosedMeeting closed{finished, fileWriter_, origins_, notesDue, isEnhancing_};
        closed_.insert_or_assign(generation_, std::move(closed));
        const quint64 generation = generation_;
        ++generation_;
        notesAsked_ = false;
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
    if (hasChunksInFlight(generation) || meeting.notesInFlight)
        return;
    if (meeting.notesWanted && hasTranscribedText(meeting.record.segments) && ports_.notifier.writeNotes) {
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
    finishClosedIfDone(generation);
}
