/*
 * Keeps closed meetings in a map by generation until nothing of them is pending. Changes go
 * through save(), which writes the file and tracks failure, and finishIfDone() then decides
 * whether the entry may go. Since that can erase the entry, a pointer from find() must not be used
 * after it.
 */
#include "ClosedMeetings.h"

#include "KeptChunkAudio.h"

#include <QFileInfo>

#include <utility>

ClosedMeetings::ClosedMeetings(Hooks hooks)
    : hooks_(std::move(hooks))
{
}

void ClosedMeetings::setAside(quint64 generation, Meeting meeting)
{
    meetings_.insert_or_assign(generation, std::move(meeting));
    finishIfDone(generation);
}

ClosedMeetings::Meeting *ClosedMeetings::find(quint64 generation)
{
    const auto found = meetings_.find(generation);
    return found == meetings_.end() ? nullptr : &found->second;
}

std::optional<quint64> ClosedMeetings::generationOf(const QString &fileName) const
{
    std::optional<quint64> generation;
    // Keys ascend, so the highest generation wins when several meetings share the file name.
    for (const auto &[key, meeting] : meetings_) {
        if (QFileInfo(meeting.writer.currentPath()).fileName() == fileName)
            generation = key;
    }
    return generation;
}

QStringList ClosedMeetings::notesWaiting() const
{
    QStringList names;
    for (const auto &[generation, meeting] : meetings_) {
        if (meeting.notesInFlight)
            names << QFileInfo(meeting.writer.currentPath()).fileName();
    }
    return names;
}

bool ClosedMeetings::save(Meeting &meeting, bool changed)
{
    // A retry passes false: the record is the same, so a live copy that matched it still does.
    if (changed)
        meeting.kept = false;
    if (!meeting.writer.saveTranscript(meeting.record)) {
        meeting.unsaved = true;
        // Without a notWritten hook the flag stays false, so a later success is not reported as
        // coming after a warning.
        if (!meeting.toldUnsaved && hooks_.notWritten) {
            meeting.toldUnsaved = true;
            hooks_.notWritten(meeting.writer.currentPath(), meeting.record.segments.size());
        }
        return false;
    }
    const bool afterAll = meeting.toldUnsaved;
    meeting.unsaved = false;
    meeting.toldUnsaved = false;
    if (hooks_.written)
        hooks_.written(meeting.writer.currentPath(), afterAll);
    return true;
}

bool ClosedMeetings::write(quint64 generation)
{
    Meeting *meeting = find(generation);
    return meeting && save(*meeting, true);
}

void ClosedMeetings::retryUnsaved()
{
    std::vector<quint64> written;
    for (auto &[generation, meeting] : meetings_) {
        if (meeting.unsaved && save(meeting, false))
            written.push_back(generation);
    }
    // Finishing waits until the loop above is over, because erasing an entry there would
    // invalidate the iterator in use.
    for (const quint64 generation : written)
        finishIfDone(generation);
}

std::vector<ClosedMeetings::Meeting *> ClosedMeetings::unsaved()
{
    std::vector<Meeting *> meetings;
    for (auto &[generation, meeting] : meetings_) {
        if (meeting.unsaved)
            meetings.push_back(&meeting);
    }
    return meetings;
}

void ClosedMeetings::forget(const QString &fileName)
{
    std::erase_if(meetings_, [&](const auto &entry) {
        return QFileInfo(entry.second.writer.currentPath()).fileName() == fileName;
    });
}

void ClosedMeetings::finishIfDone(quint64 generation)
{
    const auto found = meetings_.find(generation);
    if (found == meetings_.end())
        return;
    Meeting &meeting = found->second;
    // The order of the checks matters: chunks first, so that the notes are asked for from the full
    // transcript, and the unsaved test last, so that a failed write does not hold up the notes.
    if ((hooks_.chunksInFlight && hooks_.chunksInFlight(generation)) || meeting.notesInFlight)
        return;
    if (meeting.notesWanted && KeptChunkAudio::hasTranscribedText(meeting.record.segments) && hooks_.askNotes) {
        // Both flags change before the hook runs: an answer that comes at once through
        // notesArrived() may erase this entry, so nothing here touches it afterwards.
        meeting.notesWanted = false;
        meeting.notesInFlight = true;
        hooks_.askNotes(generation, meeting.record);
        return;
    }
    if (meeting.unsaved)
        return; // held until its file is written
    meetings_.erase(found);
}

void ClosedMeetings::notesArrived(quint64 generation, std::optional<EnhancedMeetingNotes> notes)
{
    const auto found = meetings_.find(generation);
    if (found == meetings_.end())
        return;
    Meeting &meeting = found->second;
    meeting.notesInFlight = false;
    // A failed request leaves record and file as they were, and as notesWanted is already cleared,
    // finishIfDone() does not ask again.
    if (notes) {
        meeting.record.enhancedNotes = std::move(notes);
        save(meeting, true);
    }
    finishIfDone(generation);
}
