#include "LiveMeetingFile.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "DataFolder.h"
#include "MeetingFileReader.h"
#include "MeetingFolderLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMultiHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A meeting's lines as the queue keeps them, in the order they came, and what the document's
// head and metadata block take of them, kept up to date line by line.
struct KeptLines {
    std::vector<TranscriptSegment> lines;
    std::vector<Speaker> speakers; // in order of first appearance
    QSet<qint64> speakerIds;
    QMultiHash<qint64, double> timestamps; // by index: the stamps of bookmarks

    void clear() { *this = {}; }
    void add(const TranscriptSegment &line)
    {
        lines.push_back(line);
        if (!speakerIds.contains(line.speaker.id)) {
            speakerIds.insert(line.speaker.id);
            speakers.push_back(line.speaker);
        }
        timestamps.insert(line.index, line.timestamp);
    }
    // As MeetingFile::transcriptFacts gives them for these lines.
    MeetingFile::TranscriptFacts facts(const QSet<qint64> &bookmarks) const
    {
        MeetingFile::TranscriptFacts facts{speakers, qsizetype(lines.size()), {}};
        std::vector<std::pair<double, qint64>> marked;
        for (const qint64 index : bookmarks) {
            for (auto at = timestamps.constFind(index); at != timestamps.cend() && at.key() == index; ++at)
                marked.emplace_back(*at, index);
        }
        std::sort(marked.begin(), marked.end());
        for (const auto &[timestamp, index] : marked)
            facts.bookmarkStamps << MeetingFile::elapsedString(timestamp);
        return facts;
    }
};

// What a live file holds, as the queue wrote it: where its parts end, and what its lines were
// written with (an append adds lines made the same way after the last one).
struct FileLayout {
    QByteArray headWithoutDuration;
    qint64 headBytes = 0;
    qint64 linesBytes = 0;
    qint64 blockBytes = 0;
    QMap<qint64, QString> speakerNames;
    QSet<qint64> bookmarks;
    std::optional<TranscriptSegment> lastLine; // in transcript order
    bool cut = false;                          // lines left out at the file's size bound
};

} // namespace

struct LiveMeetingFile::Batch {
    QString meetingPath;
    MeetingRecord record;                 // without its lines
    std::vector<TranscriptSegment> lines; // the lines that came since the last batch, or all of them
    bool allLines = false;
};

struct LiveMeetingFile::Disk {
    // Queue thread only.
    QString path;                            // the live file written last, empty once it went
    std::unique_ptr<MeetingFolderLock> lock; // held while a live file of ours is there
    QString linesOf;                         // the meeting file whose lines `kept` holds
    KeptLines kept;
    std::optional<FileLayout> onDisk; // what `path` holds; none when unknown: the next write is whole
    // Written on the queue, read on the main thread.
    std::atomic<qint64> lastBytes{0};
    std::atomic<bool> lastFailed{false};
    std::atomic<qint64> bytesWritten{0};
};

namespace {

// The document's head without its "Duration" line, which changes at every write.
QByteArray withoutDuration(const QByteArray &head)
{
    static const QByteArray mark = QByteArrayLiteral("\n**Duration:** ");
    const qsizetype start = head.indexOf(mark);
    if (start < 0)
        return head;
    const qsizetype end = head.indexOf('\n', start + 1);
    return end < 0 ? head.left(start) : head.left(start) + head.mid(end);
}

// Appends to the live file `path`, laid out as `file`, the lines `added` in transcript order and
// the metadata block `block`, written over the old block and flushed; the bytes written. Nothing
// when it cannot (the head changed, the lines would be written otherwise or land before the last
// one, the file would pass its bound, the file is not as written, or a write failed): the
// caller writes the file whole.
std::optional<qint64> appendLines(const QString &path, FileLayout &file, const MeetingRecord &record,
                                  const QByteArray &head, const QByteArray &block, std::vector<TranscriptSegment> added)
{
    if (file.cut || file.headWithoutDuration != withoutDuration(head) || file.speakerNames != record.speakerNames
        || file.bookmarks != record.bookmarks)
        return std::nullopt;
    sortSegmentsByTime(added);
    if (!added.empty() && file.lastLine && segmentComesBefore(added.front(), *file.lastLine))
        return std::nullopt;
    QByteArray tail;
    for (const TranscriptSegment &line : added)
        tail += MeetingFile::transcriptLine(record, line).toUtf8();
    const qint64 lines = tail.size();
    const qint64 budget = MeetingLibrary::maxFileBytes - std::max<qint64>(file.headBytes, head.size()) - block.size();
    if (file.linesBytes + lines > budget - MeetingFile::cutLineRoom)
        return std::nullopt;
    tail += block;
    const qint64 blockAt = file.headBytes + file.linesBytes;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    bool ok = ::lseek(fd, 0, SEEK_END) == blockAt + file.blockBytes;
    for (qsizetype done = 0; ok && done < tail.size();) {
        const ssize_t n = ::pwrite(fd, tail.constData() + done, size_t(tail.size() - done), blockAt + done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? n : 0;
    }
    ok = ok && ::ftruncate(fd, blockAt + tail.size()) == 0 && ::fdatasync(fd) == 0;
    ::close(fd);
    if (!ok)
        return std::nullopt;
    file.linesBytes += lines;
    file.blockBytes = block.size();
    if (!added.empty())
        file.lastLine = added.back();
    return tail.size();
}

// The last of `lines` in transcript order.
std::optional<TranscriptSegment> lastInTranscript(const std::vector<TranscriptSegment> &lines)
{
    const auto last = std::max_element(lines.begin(), lines.end(), segmentComesBefore);
    return last == lines.end() ? std::nullopt : std::optional<TranscriptSegment>(*last);
}

} // namespace

int LiveMeetingFile::gapMs(qint64 bytes)
{
    const qint64 forSize = std::max<qint64>(bytes, 0) * 1000 / bytesPerSecond;
    return int(std::clamp<qint64>(forSize, minGapMs, 24 * 60 * 60 * 1000));
}

LiveMeetingFile::LiveMeetingFile(std::shared_ptr<MeetingClock> clock, Current current)
    : clock_(std::move(clock)), current_(std::move(current)), disk_(std::make_shared<Disk>())
{
}

LiveMeetingFile::~LiveMeetingFile()
{
    if (scheduled_)
        clock_->cancel(scheduled_);
}

void LiveMeetingFile::lineAdded(const TranscriptSegment &segment)
{
    if (!allLines_)
        added_.push_back(segment);
    changed();
}

void LiveMeetingFile::linesChanged()
{
    allLines_ = true;
    added_.clear();
    changed();
}

void LiveMeetingFile::restart()
{
    allLines_ = true;
    added_.clear();
    handedOver_ = 0;
}

void LiveMeetingFile::changed()
{
    if (scheduled_)
        return; // the write due takes this change too
    const int gap = disk_->lastFailed ? gapAfterFailureMs : gapMs(disk_->lastBytes);
    const qint64 since = lastWrite_ ? lastWrite_->msecsTo(clock_->now()) : qint64(gap);
    if (since >= gap || since < 0) { // a clock set back does not hold the write up
        write();
        return;
    }
    scheduled_ = clock_->schedule(int(gap - since), [this] {
        scheduled_ = 0;
        write();
    });
}

void LiveMeetingFile::writeNow(std::shared_ptr<const MeetingFolderLock> hold)
{
    if (scheduled_) {
        clock_->cancel(scheduled_);
        scheduled_ = 0;
    }
    write(std::move(hold));
}

void LiveMeetingFile::write(std::shared_ptr<const MeetingFolderLock> hold)
{
    std::optional<Snapshot> snapshot = current_(allLines_);
    // Lines that changed untold, or another meeting's: its lines are taken anew.
    if (snapshot && !allLines_
        && (snapshot->meetingPath != currentPath_ || handedOver_ + qsizetype(added_.size()) != snapshot->lines)) {
        allLines_ = true;
        added_.clear();
        snapshot = current_(true);
    }
    if (!snapshot || snapshot->meetingPath.isEmpty()) {
        restart(); // nothing to keep yet: once there is, its lines are taken whole
        return;
    }
    lastWrite_ = clock_->now();
    currentPath_ = snapshot->meetingPath;
    Batch batch;
    batch.meetingPath = std::move(snapshot->meetingPath);
    batch.allLines = allLines_;
    if (allLines_) {
        batch.lines = std::move(snapshot->record.segments);
        handedOver_ = qsizetype(batch.lines.size());
    } else {
        batch.lines = std::move(added_);
        handedOver_ += qsizetype(batch.lines.size());
    }
    snapshot->record.segments.clear();
    batch.record = std::move(snapshot->record);
    added_.clear();
    allLines_ = false;
    queue_.async([disk = disk_, batch = std::move(batch), hold = std::move(hold)]() mutable {
        writeOnQueue(*disk, batch);
    });
}

bool LiveMeetingFile::writeOnQueue(Disk &disk, Batch &batch)
{
    const QString path = pathFor(batch.meetingPath);
    const QString directory = QFileInfo(path).absolutePath();
    // The meeting's lines as they came: anew, or the new ones after those taken before.
    const bool anew = batch.allLines || disk.linesOf != batch.meetingPath;
    if (anew) {
        disk.kept.clear();
        disk.linesOf = batch.meetingPath;
    }
    for (const TranscriptSegment &line : batch.lines)
        disk.kept.add(line);
    // A new meeting, or one whose last write failed (the folder may have been removed since).
    // The live file of one whose own file was never written stays for the recovery (and keeps
    // the folder locked while this program runs).
    if (path != disk.path || disk.lastFailed) {
        if (!DataFolder::ensureFolder(directory)) {
            appLog(u"[Murmo] ERROR: Meeting not kept on disk while recording: cannot create the folder "_s + directory);
            disk.lastFailed = true;
            disk.onDisk.reset();
            return false;
        }
        if (!disk.lock)
            disk.lock = std::make_unique<MeetingFolderLock>(directory, MeetingFolderLock::Kind::Shared);
    }
    // As the stop writes it: never more than the library reads. The head and the block are
    // made from the facts of the lines kept, not from the lines.
    const QDateTime now = QDateTime::currentDateTime();
    const MeetingFile::TranscriptFacts facts = disk.kept.facts(batch.record.bookmarks);
    const QByteArray head = MeetingFile::documentHead(batch.record, facts, now).toUtf8();
    const QByteArray block = MeetingFile::metadataBlock(batch.record, facts).toUtf8();
    std::optional<qint64> written;
    if (!anew && path == disk.path && !disk.lastFailed && disk.onDisk)
        written = appendLines(path, *disk.onDisk, batch.record, head, block, std::move(batch.lines));
    if (!written) {
        disk.onDisk.reset();
        MeetingRecord whole = std::move(batch.record);
        whole.segments = disk.kept.lines;
        std::optional<MeetingFile::FileParts> parts = MeetingFile::fileParts(whole, now);
        bool ok = false;
        qint64 size = 0;
        if (parts) {
            size = parts->head.size() + parts->lines.size() + parts->block.size();
            QByteArray bytes;
            bytes.reserve(size);
            bytes += parts->head;
            bytes += parts->lines;
            bytes += parts->block;
            ok = AtomicFile::write(path, bytes);
            // The folder removed while recording (a data folder deleted): made again at once.
            if (!ok && !QFileInfo::exists(directory) && DataFolder::ensureFolder(directory)) {
                appLog(u"[Murmo] The meetings folder was gone while recording; made again: "_s + directory);
                ok = AtomicFile::write(path, bytes);
            }
        }
        if (!ok) {
            disk.lastFailed = true;
            return false;
        }
        written = size;
        disk.onDisk = FileLayout{withoutDuration(parts->head), parts->head.size(), parts->lines.size(),
                                 parts->block.size(), whole.speakerNames, whole.bookmarks,
                                 lastInTranscript(whole.segments), parts->linesLeftOut > 0};
    }
    disk.lastFailed = false;
    disk.lastBytes = *written;
    disk.bytesWritten += *written;
    if (path != disk.path) {
        AtomicFile::syncFolderOf(path); // the new name survives a power cut
        disk.path = path;
    }
    return true;
}

bool LiveMeetingFile::keep(const Snapshot &snapshot)
{
    if (snapshot.meetingPath.isEmpty())
        return false;
    auto kept = std::make_shared<std::atomic<bool>>(false);
    queue_.async([disk = disk_, snapshot, kept] {
        // Whole, and never taken for the copy a later meeting's save removes.
        Disk own;
        own.lastFailed = true; // makes the folder again when it is gone
        Batch batch{snapshot.meetingPath, snapshot.record, {}, true};
        batch.lines = std::move(batch.record.segments);
        *kept = writeOnQueue(own, batch);
        disk->bytesWritten += own.bytesWritten.load();
        if (*kept && disk->path == own.path)
            disk->onDisk.reset();
    });
    queue_.waitUntilIdle();
    return *kept;
}

std::optional<std::size_t> LiveMeetingFile::linesIn(const QString &meetingPath)
{
    const QFileInfo live(pathFor(meetingPath));
    const std::optional<MeetingLibrary::files::FileVersion> version =
        MeetingLibrary::files::meetingFileVersion(live.absolutePath(), live.dir().canonicalPath(), live.fileName());
    const std::optional<QString> text = version ? MeetingLibrary::files::readMeetingFile(*version) : std::nullopt;
    if (!text)
        return std::nullopt;
    return MeetingLibrary::readPastMeeting(QFileInfo(meetingPath).fileName(), *text).segments.size();
}

bool LiveMeetingFile::lastWriteFailed() const
{
    return disk_->lastFailed;
}

qint64 LiveMeetingFile::bytesWritten() const
{
    return disk_->bytesWritten;
}

void LiveMeetingFile::discard(const QString &meetingPath)
{
    // The meeting being kept now: its next write (a new meeting's) waits for nothing. Another
    // meeting's (a finished one saved at last while this one records) changes nothing here.
    if (meetingPath == currentPath_) {
        if (scheduled_) {
            clock_->cancel(scheduled_);
            scheduled_ = 0;
        }
        lastWrite_.reset();
        currentPath_.clear();
        restart();
    }
    queue_.async([disk = disk_, own = pathFor(meetingPath)] {
        // This meeting's copy, whichever was written last: the last may be a later meeting's
        // (this one's own file was written only now), or an earlier one's whose own file was
        // never written (then this meeting's writes all failed): that one stays.
        if (QFile::remove(own))
            AtomicFile::syncFolderOf(own);
        else if (QFileInfo::exists(own))
            appLog(u"[Murmo] ERROR: cannot remove "_s + own + u" (the meeting is saved; it goes at the next start)"_s);
        if (disk->path != own)
            return;
        disk->lastBytes = 0;
        disk->lastFailed = false;
        disk->path.clear();
        disk->onDisk.reset();
        disk->linesOf.clear();
        disk->kept.clear();
        disk->lock.reset();
    });
}
