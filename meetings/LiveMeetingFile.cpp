#include "LiveMeetingFile.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "DataFolder.h"
#include "MeetingFileReader.h"
#include "MeetingFolderLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

struct LiveMeetingFile::Disk {
    // Queue thread only.
    QString path;                            // the live file written last, empty once it went
    std::unique_ptr<MeetingFolderLock> lock; // held while a live file of ours is there
    // What `path` holds, as written (empty when unknown: the next write is whole).
    MeetingFile::FileParts onDisk;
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

// Appends to the live file `path`, which holds `before`, the lines `after` has beyond it and
// `after`'s block, written over the old block and flushed. False when it cannot (the file is
// not as written, or a write failed): the caller writes the file whole.
bool appendLines(const QString &path, const MeetingFile::FileParts &before, const MeetingFile::FileParts &after,
                 qint64 *written)
{
    if (before.head.isEmpty() || withoutDuration(before.head) != withoutDuration(after.head)
        || !after.lines.startsWith(before.lines))
        return false;
    const qint64 blockAt = before.head.size() + before.lines.size();
    const QByteArray tail = after.lines.mid(before.lines.size()) + after.block;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::lseek(fd, 0, SEEK_END) == blockAt + before.block.size();
    for (qsizetype done = 0; ok && done < tail.size();) {
        const ssize_t n = ::pwrite(fd, tail.constData() + done, size_t(tail.size() - done), blockAt + done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? n : 0;
    }
    ok = ok && ::ftruncate(fd, blockAt + tail.size()) == 0 && ::fdatasync(fd) == 0;
    ::close(fd);
    if (ok)
        *written = tail.size();
    return ok;
}

} // namespace

int LiveMeetingFile::gapMs(qint64 bytes)
{
    const qint64 forSize = std::max<qint64>(bytes, 0) * 1000 / bytesPerSecond;
    return int(std::clamp<qint64>(forSize, minGapMs, 24 * 60 * 60 * 1000));
}

LiveMeetingFile::LiveMeetingFile(std::shared_ptr<MeetingClock> clock, std::function<std::optional<Snapshot>()> current)
    : clock_(std::move(clock)), current_(std::move(current)), disk_(std::make_shared<Disk>())
{
}

LiveMeetingFile::~LiveMeetingFile()
{
    if (scheduled_)
        clock_->cancel(scheduled_);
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
    std::optional<Snapshot> snapshot = current_();
    if (!snapshot || snapshot->meetingPath.isEmpty())
        return;
    lastWrite_ = clock_->now();
    currentPath_ = snapshot->meetingPath;
    queue_.async([disk = disk_, snapshot = std::move(*snapshot), hold = std::move(hold)] {
        writeOnQueue(*disk, snapshot, true);
    });
}

bool LiveMeetingFile::writeOnQueue(Disk &disk, const Snapshot &snapshot, bool mayAppend)
{
    const QString path = pathFor(snapshot.meetingPath);
    const QString directory = QFileInfo(path).absolutePath();
    // A new meeting, or one whose last write failed (the folder may have been removed since).
    // The live file of one whose own file was never written stays for the recovery (and keeps
    // the folder locked while this program runs).
    if (path != disk.path || disk.lastFailed) {
        if (!DataFolder::ensureFolder(directory)) {
            appLog(u"[Murmo] ERROR: Meeting not kept on disk while recording: cannot create the folder "_s + directory);
            disk.lastFailed = true;
            return false;
        }
        if (!disk.lock)
            disk.lock = std::make_unique<MeetingFolderLock>(directory, MeetingFolderLock::Kind::Shared);
    }
    // As the stop writes it: never more than the library reads.
    std::optional<MeetingFile::FileParts> parts = MeetingFile::fileParts(snapshot.record);
    if (!parts) {
        disk.lastFailed = true;
        return false;
    }
    qint64 appended = 0;
    bool written = mayAppend && path == disk.path && !disk.lastFailed && appendLines(path, disk.onDisk, *parts, &appended);
    qint64 size = parts->head.size() + parts->lines.size() + parts->block.size();
    if (written) {
        disk.bytesWritten += appended;
    } else {
        QByteArray bytes;
        bytes.reserve(size);
        bytes += parts->head;
        bytes += parts->lines;
        bytes += parts->block;
        written = AtomicFile::write(path, bytes);
        // The folder removed while recording (a data folder deleted): made again at once.
        if (!written && !QFileInfo::exists(directory) && DataFolder::ensureFolder(directory)) {
            appLog(u"[Murmo] The meetings folder was gone while recording; made again: "_s + directory);
            written = AtomicFile::write(path, bytes);
        }
        if (written)
            disk.bytesWritten += size;
    }
    disk.lastFailed = !written;
    if (!written) {
        disk.onDisk = {};
        return false;
    }
    disk.lastBytes = size;
    if (path != disk.path) {
        AtomicFile::syncFolderOf(path); // the new name survives a power cut
        disk.path = path;
    }
    // The head as it is in the file: an append leaves the old one (its older duration).
    if (appended > 0)
        parts->head = std::move(disk.onDisk.head);
    disk.onDisk = std::move(*parts);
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
        *kept = writeOnQueue(own, snapshot, false);
        disk->bytesWritten += own.bytesWritten.load();
        if (*kept && disk->path == own.path)
            disk->onDisk = {};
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
        disk->onDisk = {};
        disk->lock.reset();
    });
}
