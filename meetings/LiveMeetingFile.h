#pragma once

#include "MeetingFile.h"
#include "MeetingFolderLock.h"
#include "MeetingPorts.h"
#include "SerialQueue.h"

#include <QDateTime>
#include <QLatin1StringView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The copy on disk of a meeting still being recorded, so that a program that never reaches the
// stop (killed, crashed, a power cut) loses at most its last seconds: the meeting file's own
// text (MeetingFile::fileBytes), kept current as the lines arrive, in a file beside the one the
// stop will write, named as it + ".recording" ("meeting_<start>.md.recording"). The stop writes
// the meeting's file and this copy goes; the recovery at the next start (MeetingRecovery.h)
// makes a copy that is still there the meeting's file.
//
// A file of its own, not the meeting's: no reader of the folder lists a name that ends in
// ".recording" (this version's and older ones), so a meeting still being recorded is never
// shown as saved, opened, deleted or given notes while its recorder rewrites it, and the
// meeting file's format is untouched.
//
// Writes are throttled and never on the caller's thread: a change is written at once when the
// last write is older than the gap, else once the gap has passed (the changes meanwhile go in
// one write). A write that only adds lines at the transcript's end appends them (over the
// metadata block, which follows them again), flushed to disk: it costs what it adds, whatever
// the meeting's length, since the lines written before are neither made again nor compared (the
// queue keeps the meeting's lines as they are handed over, lineAdded(), and what the file holds
// of them). Any other change (the notes, a name, a bookmark, the title, a line that lands before
// others, lines taken back) writes the file whole (a new file renamed over the old one, flushed
// to disk). The gap after a write is 2 s, longer after a large one: a write of B bytes waits
// B / 64 KiB seconds, so that lines are appended every 2 s at any length of meeting, and
// megabytes of pasted notes are not written again every second (8 MB: every 2 minutes). The
// document's "Duration" line is written with the whole file only; the metadata block, which the
// library reads, has the meeting's time at every write. After a failed write the next waits 30 s
// (one log line each time), and the folder is made again when it is gone.
//
// Main thread only, except the writes, which run on a queue of their own in the order asked.
class LiveMeetingFile final
{
public:
    // What is written: the meeting's file path and its state now. Its record's lines are all of
    // them when asked for (and for keep()); otherwise it has none, and `lines` is how many the
    // meeting has (the live file knows them from lineAdded()).
    struct Snapshot {
        QString meetingPath;
        MeetingRecord record;
        qsizetype lines = 0;
    };

    static constexpr QLatin1StringView suffix{".recording"};
    static constexpr int minGapMs = 2000;
    static constexpr qint64 bytesPerSecond = 64 * 1024;
    static constexpr int gapAfterFailureMs = 30'000;

    // The live file of the meeting file `meetingPath`.
    static QString pathFor(const QString &meetingPath) { return meetingPath + suffix; }
    // The wait after a write of `bytes`.
    static int gapMs(qint64 bytes);

    // `current` gives the state to write, nothing when there is none (no meeting records, or
    // nothing was said or noted yet); its record's lines only when `withLines`. Called on the
    // main thread when a write is due.
    using Current = std::function<std::optional<Snapshot>(bool withLines)>;
    LiveMeetingFile(std::shared_ptr<MeetingClock> clock, Current current);
    ~LiveMeetingFile();

    LiveMeetingFile(const LiveMeetingFile &) = delete;
    LiveMeetingFile &operator=(const LiveMeetingFile &) = delete;

    // A line came, after every line handed over so far (the meeting's lines in the order they
    // came): written within the gap.
    void lineAdded(const TranscriptSegment &segment);
    // Lines handed over changed (one taken back, one replaced): the next write takes the
    // meeting's lines anew, whole; within the gap.
    void linesChanged();
    // A new meeting begins: its lines are taken anew.
    void restart();
    // The meeting changed otherwise (the notes, a name, the title): written within the gap.
    void changed();
    // Written now, whatever the gap (audio kept beside the meeting that its file must name);
    // `hold` (the folder's lock) is kept until the write is done.
    void writeNow(std::shared_ptr<const MeetingFolderLock> hold = nullptr);
    // The meeting of the file `meetingPath` is saved in it now: its live file goes (after any
    // write still queued), also when another meeting's was written since. The live file of
    // another meeting stays.
    void discard(const QString &meetingPath);
    // Writes `snapshot` as its meeting's live file now, whole, and waits for the write: a
    // meeting whose own file could not be written is kept so for the next start's recovery.
    // Whether it is on disk.
    bool keep(const Snapshot &snapshot);
    // How many transcript lines the live file of the meeting file `meetingPath` holds on disk
    // (what the next start recovers); nothing when there is none or it cannot be read.
    static std::optional<std::size_t> linesIn(const QString &meetingPath);
    // Whether the last write failed (none yet: false).
    bool lastWriteFailed() const;
    // Bytes written to live files so far (benchmarks).
    qint64 bytesWritten() const;
    // Blocks until every write and removal asked so far is done.
    void waitUntilIdle() { queue_.waitUntilIdle(); }

private:
    struct Disk;  // the queue's side: the meeting's lines, the file being kept, the folder's lock
    struct Batch; // one write handed to the queue

    void write(std::shared_ptr<const MeetingFolderLock> hold = nullptr);
    // On the queue: takes `batch`'s lines and writes its meeting into its live file (appending
    // what is new when it can); whether it is on disk.
    static bool writeOnQueue(Disk &disk, Batch &batch);

    std::shared_ptr<MeetingClock> clock_;
    Current current_;
    quint64 scheduled_ = 0;              // the pending write, 0 when none
    std::optional<QDateTime> lastWrite_; // of this meeting
    QString currentPath_;                // the meeting file of the meeting written last
    // The lines handed over since the last write, and how many the queue has before them;
    // `allLines`: the next write takes the meeting's lines anew (a new meeting, lines changed).
    std::vector<TranscriptSegment> added_;
    qsizetype handedOver_ = 0;
    bool allLines_ = true;
    std::shared_ptr<Disk> disk_;
    // Last, so that it is drained first at destruction.
    SerialQueue queue_{QStringLiteral("meetings.live")};
};
