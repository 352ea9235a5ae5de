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

void ClosedMeetings::finishIfDone(quint64 generation)
{
    const auto found = meetings_.find(generation);
    if (found == meetings_.end())
        return;
    Meeting &meeting = found->second;
    if ((hooks_.chunksInFlight && hooks_.chunksInFlight(generation)) || meeting.notesInFlight)
        return;
    if (meeting.notesWanted && KeptChunkAudio::hasTranscribedText(meeting.record.segments) && hooks_.askNotes) {
        meeting.notesWanted = false;
        meeting.notesInFlight = true;
        hooks_.askNotes(generation, meeting.record);
        return;
    }
    meetings_.erase(found);
}

void ClosedMeetings::notesArrived(quint64 generation, std::optional<EnhancedMeetingNotes> notes)
{
    const auto found = meetings_.find(generation);
    if (found == meetings_.end())
        return;
    Meeting &meeting = found->second;
    meeting.notesInFlight = false;
    if (notes) {
        meeting.record.enhancedNotes = std::move(notes);
        meeting.writer.resaveWithEnhancedNotes(meeting.record);
        if (hooks_.written)
            hooks_.written();
    }
    finishIfDone(generation);
}
