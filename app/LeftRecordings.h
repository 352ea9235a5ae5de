#pragma once

#include <QString>
#include <QStringList>

// The recordings a copy of the program left in the private temporary folder when it ended
// without its quit (killed, a crash, a power cut): the audio of a dictation that was being
// recorded or transcribed then, and the upload copies made of it; and in its "meetings"
// folder the chunks of a meeting that were being transcribed, with their upload copies. The
// quit keeps a dictation's audio in failed_recordings, and a meeting's beside the meeting;
// the next start does the same with what is left.
//
// A program of the same user may run in another desktop session on the same temporary folder:
// each copy holds a shared lock on the folder's ".in-use" file while it runs, and the files are
// taken only when no other copy holds it. Main thread, once, after the single-instance claim
// and before anything records.
class LeftRecordings final
{
public:
    // The folder of a meeting's chunk files and their upload copies, in `temporaryFolder`.
    static QString meetingChunkFolder(const QString &temporaryFolder);

    // Holds the folder for this copy's life; when no other copy holds it, moves the dictation
    // recordings found in it (named by a UUID, in either case: an older version named a
    // meeting's chunks in lower case) into `keptIn` on a task
    // (DictationController::keepRecordings) and tells the user once (SetAsideFiles, reported
    // for `keptIn`); removes the upload copies of a meeting's audio (the audio itself is kept)
    // and keeps the meeting's chunks for takeMeetingChunks(). Returns the dictation recordings
    // it takes.
    static QStringList claim(const QString &temporaryFolder, const QString &keptIn);

    // The meeting chunks the claim found ("meeting_<start>-chunk<n>.wav"), once: the meeting
    // recovery moves them beside their meetings. Any thread.
    static QStringList takeMeetingChunks();
};
