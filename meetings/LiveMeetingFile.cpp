#include "LiveMeetingFile.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "DataFolder.h"
#include "MeetingFolderLock.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>

using namespace Qt::StringLiterals;

struct LiveMeetingFile::Disk {
    // Queue thread only.
    QString path;                            // the live file written last, empty once it went
    std::unique_ptr<MeetingFolderLock> lock; // held while a live file of ours is there
    // Written on the queue, read on the main thread.
    std::atomic<qint64> lastBytes{0};
    std::atomic<bool> lastFailed{false};
};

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
    queue_.async([disk = disk_, snapshot = std::move(*snapshot), hold = std::move(hold)] {
        const QString path = pathFor(snapshot.meetingPath);
        if (path != disk->path) {
            // A new meeting. The live file of one whose own file was never written stays for
            // the recovery (and keeps the folder locked while this program runs).
            const QString directory = QFileInfo(path).absolutePath();
            if (!DataFolder::ensureFolder(directory)) {
                appLog(u"[Murmo] ERROR: Meeting not kept on disk while recording: cannot create the folder "_s + directory);
                disk->lastFailed = true;
                return;
            }
            if (!disk->lock)
                disk->lock = std::make_unique<MeetingFolderLock>(directory, MeetingFolderLock::Kind::Shared);
        }
        // As the stop writes it: never more than the library reads.
        const std::optional<QByteArray> bytes = MeetingFile::fileBytes(snapshot.record);
        const bool written = bytes && AtomicFile::write(path, *bytes);
        disk->lastFailed = !written;
        if (!written)
            return;
        disk->lastBytes = bytes->size();
        if (path != disk->path) {
            AtomicFile::syncFolderOf(path); // the new name survives a power cut
            disk->path = path;
        }
    });
}

void LiveMeetingFile::discard()
{
    if (scheduled_) {
        clock_->cancel(scheduled_);
        scheduled_ = 0;
    }
    lastWrite_.reset();
    queue_.async([disk = disk_] {
        disk->lastBytes = 0;
        disk->lastFailed = false;
        if (disk->path.isEmpty())
            return;
        if (!QFile::remove(disk->path) && QFileInfo::exists(disk->path))
            appLog(u"[Murmo] ERROR: cannot remove "_s + disk->path + u" (the meeting is saved; it goes at the next start)"_s);
        AtomicFile::syncFolderOf(disk->path);
        disk->path.clear();
        disk->lock.reset();
    });
}
