#pragma once

#include <QString>
#include <QStringList>

// Meetings whose program ended before their stop (killed, crashed, a power cut, an older
// version that kept nothing on disk while recording) are made into meeting files, so that the
// library lists them with their kept audio. Runs when the recording controller is made, before
// the folder is listed, on a task. What it finds in the meetings folder, and does:
//
// - "meeting_<start>.md.recording", the live copy of a meeting being recorded
//   (LiveMeetingFile.h): becomes "meeting_<start>.md", the meeting as it was at its last write
//   (its duration then). When "meeting_<start>.md" exists, the stop wrote it and only the
//   copy's removal was lost: the copy goes.
// - "meeting_<start>.md.recording.XXXXXX", a write of that copy cut short: removed (the copy
//   itself holds the write before).
// - "meeting_<start>-chunk<n>.wav", audio kept untranscribed (KeptChunkAudio.h), that its
//   meeting does not name because the program ended between keeping it and writing the meeting:
//   tied back, as one "[Audio not transcribed, kept in …]" line each at the end of the
//   transcript (speaker "Speaker 1", its time told by the file's own time and length), so that
//   "Transcribe again" finds it. Audio of a meeting that has no file at all becomes a meeting of
//   its own, named after it, holding those lines. Audio beside a meeting file that does not name
//   it (text that came back after its file was written, while its removal failed) is left: it
//   goes with the meeting.
//
// - The chunks of a meeting that were being transcribed when the program ended, which it left
//   in the temporary folder named as their kept audio would be ("meeting_<start>-chunk<n>.wav",
//   `leftChunks`, found by LeftRecordings): moved first beside their meeting as kept audio (the
//   file's time kept, which tells the line's), then tied back as above, also into a meeting
//   whose stop had written its file (its last chunks were still out). A chunk whose audio the
//   program's end had kept already is removed.
//
// Nothing runs while a program records a meeting into the folder (MeetingFolderLock.h): its
// live file is not a leftover, and chunks left in flight wait in the temporary folder for a
// later start. Each recovered meeting is logged.
namespace MeetingRecovery {

// The meeting files written or renamed into place, the leftovers removed, and the meeting
// files that took chunks left in flight.
struct Outcome {
    QStringList recovered;
    QStringList removed;
    QStringList keptWith;
};

Outcome recover(const QString &directory, const QStringList &leftChunks = {});

// The meeting text `text` with one kept-audio line per name of `lines` (the name and the
// line's time in seconds) added at the end of its transcript, and its "segments: " count raised
// to match.
QString withKeptAudioLines(const QString &text, const QList<QPair<QString, double>> &lines);

} // namespace MeetingRecovery
