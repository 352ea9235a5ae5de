#pragma once

#include <QString>
#include <QStringList>

// The recordings a copy of the program left in the private temporary folder when it ended
// without its quit (killed, a crash, a power cut): the audio of a dictation that was being
// recorded or transcribed then, and the upload copies made of it. The quit keeps such audio in
// failed_recordings; the next start does the same with what is left.
//
// A program of the same user may run in another desktop session on the same temporary folder:
// each copy holds a shared lock on the folder's ".in-use" file while it runs, and the files are
// taken only when no other copy holds it. Main thread, once, after the single-instance claim
// and before anything records.
class LeftRecordings final
{
public:
    // Holds the folder for this copy's life; when no other copy holds it, moves the dictation
    // recordings found in it (named by an upper-case UUID) into `keptIn` on a task (DictationController::keepRecordings) and tells the
    // user once (SetAsideFiles, reported for `keptIn`). Returns the files it takes.
    static QStringList claim(const QString &temporaryFolder, const QString &keptIn);
};
