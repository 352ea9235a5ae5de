// The saved meetings of the controller's folder: the list, one meeting read whole, its
// deletion, and notes written into a saved meeting's file (MeetingModeController.h).
#include "MeetingModeController.h"

#include "MeetingLibrary.h"
#include "MeetingNotes.h"
#include "Tasks.h"

std::vector<PastMeeting> MeetingModeController::filteredPastMeetings() const
{
    return MeetingLibrary::filteredPastMeetings(pastMeetings_, searchQuery_);
}

std::optional<QString> MeetingModeController::searchSnippet(const PastMeeting &meeting) const
{
    return MeetingLibrary::searchSnippet(meeting, searchQuery_);
}

void MeetingModeController::loadPastMeetings()
{
    // Only what the lists show, from the index beside the files: a file is read when it is new
    // or changed, and a meeting whole when it is opened (pastMeeting).
    ++pastMeetingLists_;
    pastMeetings_ = fileWriter_.directory().isEmpty() ? std::vector<PastMeeting>()
                                                      : MeetingLibrary::listPastMeetings(fileWriter_.directory());
    emit pastMeetingsChanged();
}

std::optional<PastMeeting> MeetingModeController::pastMeeting(const QString &id) const
{
    if (fileWriter_.directory().isEmpty())
        return std::nullopt;
    return MeetingLibrary::loadPastMeeting(fileWriter_.directory(), id);
}

bool MeetingModeController::deletePastMeeting(const PastMeeting &meeting)
{
    const bool deleted = !fileWriter_.directory().isEmpty()
                         && MeetingLibrary::deletePastMeeting(fileWriter_.directory(), meeting);
    // A finished meeting still held (its last chunks or notes under way, or its file written
    // again later) is never written again: it would come back.
    if (deleted)
        closed_.forget(meeting.id);
    loadPastMeetings(); // `meeting` may have lived in the old list: not used after this
    return deleted;
}

void MeetingModeController::saveSummaryToPastMeeting(const PastMeeting &meeting, const EnhancedMeetingNotes &notes,
                                                     std::function<void(bool)> saved)
{
    // Copies: `meeting` and `notes` may live in pastMeetings_, which the reload replaces.
    saveSummaryToPastMeeting(QString(meeting.id), EnhancedMeetingNotes(notes), std::move(saved));
}

void MeetingModeController::saveSummaryToPastMeeting(const QString &fileName, const EnhancedMeetingNotes &notes,
                                                     std::function<void(bool)> saved)
{
    MeetingNotes::saveToPastMeeting(pastMeetingWriter_, fileWriter_.directory(), fileName, notes, this,
                                    [this, fileName, saved = std::move(saved)](bool written) {
                                        loadPastMeetings();
                                        if (written)
                                            emit pastMeetingSaved(fileName);
                                        if (saved)
                                            saved(written);
                                    });
}

void MeetingModeController::writeNotesForPastMeeting(const QString &fileName,
                                                     std::function<std::optional<EnhancedMeetingNotes>()> write,
                                                     std::function<void(std::optional<EnhancedMeetingNotes>, bool)> done)
{
    ++notesInFlight_;
    pastNotesInFlight_.append(fileName);
    emit pastMeetingNotesChanged(fileName);
    runTask(std::move(write), this,
            [this, fileName, done = std::move(done)](std::optional<EnhancedMeetingNotes> notes) {
                --notesInFlight_;
                if (!notes) {
                    pastNotesInFlight_.removeOne(fileName);
                    emit pastMeetingNotesChanged(fileName);
                    if (done)
                        done(std::nullopt, false);
                    return;
                }
                // Still being written until the file holds them: a screen that opens the
                // meeting meanwhile shows the progress, then the notes.
                saveSummaryToPastMeeting(fileName, *notes, [this, fileName, done, notes](bool written) {
                    pastNotesInFlight_.removeOne(fileName);
                    emit pastMeetingNotesChanged(fileName);
                    if (done)
                        done(notes, written);
                });
            });
}
