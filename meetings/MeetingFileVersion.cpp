/*
 * Finds out which file a folder entry stands for, reads that file within the size cap and decodes
 * it, and shares loops out over threads. A FileVersion is taken first, by path or through an open
 * folder descriptor, and readMeetingBytes later opens its path and checks that device and inode
 * are still the same. readMeetingFile joins that read with the decoding, while both steps can also
 * be called alone with buffers that are reused. The functions keep no state between calls; spread
 * holds its own in a block shared with its helpers.
 */
#include "MeetingFileVersion.h"

#include "AppLog.h"
#include "Tasks.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace MeetingLibrary::files {

bool isMeetingFileName(const QString &name)
{
    return name.endsWith(u".md"_s) || name.endsWith(u".txt"_s);
}

static FileVersion versionOf(const QString &path, const struct stat &st)
{
    return FileVersion{path, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

qint64 nanoseconds(const timespec &t)
{
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Read from the real-time clock because the result is compared with file times, which a monotonic
// clock could not be.
qint64 wallClockNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

std::optional<FileVersion> meetingFileVersion(const QString &folder, const QString &canonicalFolder,
                                              const QString &name)
{
    QString path = folder + u'/' + name;
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    if (S_ISLNK(st.st_mode)) {
        // canonicalFilePath resolves the whole chain of links and is empty when the target does
        // not exist. Comparing the parent folder exactly also refuses a target in a subfolder.
        const QFileInfo target(QFileInfo(path).canonicalFilePath());
        if (canonicalFolder.isEmpty() || target.filePath().isEmpty() || target.path() != canonicalFolder)
            return std::nullopt;
        // The version carries the target's path, not the link's, as readMeetingBytes opens with
        // O_NOFOLLOW and would fail on the link.
        path = target.filePath();
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return std::nullopt;
    }
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    return versionOf(path, st);
}

bool readMeetingBytes(const FileVersion &version, QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(version.path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // A file renamed into place since the version was taken has another inode and is refused; size
    // and times are not compared, so an edit in place is read as it now stands.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == version.device
        && st.st_ino == version.inode;
    bool overCap = false;
    if (ok) {
        // One byte more than the size the file said (at most the cap's): a file that grew
        // meanwhile is read on, up to the cap.
        constexpr qsizetype cap = MeetingLibrary::maxFileBytes;
        // For a 100-byte file the buffer is 101: the first read fills 100, the next finds the end
        // in the spare byte, and nothing has to grow.
        bytes.resize(std::min<qsizetype>(qsizetype(st.st_size), cap) + 1);
        qsizetype filled = 0;
        while (ok) {
            if (filled == bytes.size()) {
                // A full buffer of cap + 1 bytes proves that the file is over the cap; one of
                // exactly the cap's size leaves the last byte free and is kept whole.
                if (bytes.size() > cap) {
                    overCap = true;
                    break;
                }
                bytes.resize(std::min<qsizetype>(bytes.size() * 2, cap + 1));
            }
            const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                ok = false;
            else if (got == 0)
                break;
            else
                filled += got;
        }
        bytes.truncate(filled);
        if (overCap) {
            // Larger than a meeting file may be (another program's, or an older version's):
            // its head, up to its last whole line.
            bytes.truncate(cap);
            // Without a line end after the first byte the cut stays at the cap, which may split a
            // character; decoding then gives U+FFFD there.
            if (const qsizetype lastLine = bytes.lastIndexOf('\n'); lastLine > 0)
                bytes.truncate(lastLine + 1);
        }
    }
    ::close(fd);
    return ok;
}

bool decodeMeetingText(QByteArrayView utf8, QString &text)
{
    // A UTF-8 text never has more UTF-16 units than bytes.
    text.resize(utf8.size());
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QChar *end = decoder.appendToBuffer(text.data(), utf8);
    text.truncate(end - text.constData());
    return !decoder.hasError();
}

void logIfReadByItsHead(const FileVersion &version)
{
    if (version.size <= MeetingLibrary::maxFileBytes)
        return;
    appLog(u"[Murmo] ERROR: Meeting file %1 is %2 bytes, over the %3 MB a meeting file holds: it is listed by its "
           "first %3 MB"_s.arg(version.path).arg(qint64(version.size)).arg(MeetingLibrary::maxFileBytes / (1024 * 1024)));
}

std::optional<QString> readMeetingFile(const FileVersion &version, bool *valid)
{
    QByteArray bytes;
    if (!readMeetingBytes(version, bytes))
        return std::nullopt;
    QString text;
    const bool wellFormed = decodeMeetingText(bytes, text);
    if (valid)
        *valid = wellFormed;
    return text;
}

std::optional<FileVersion> meetingFileVersionAt(int folderFd, const QString &folder, const QString &canonicalFolder,
                                                const QString &name)
{
    struct stat st;
    if (::fstatat(folderFd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    // A regular entry is settled by this one lookup; only links pay for resolving paths.
    if (S_ISREG(st.st_mode))
        return versionOf(folder + u'/' + name, st);
    if (S_ISLNK(st.st_mode))
        return meetingFileVersion(folder, canonicalFolder, name);
    return std::nullopt;
}

void spread(size_t count, const std::function<void(size_t)> &work)
{
    // Held by shared_ptr because a helper may start after spread has returned. It then draws an
    // index at or past count and never touches `work`, which points into the caller's frame.
    struct Shared {
        const std::function<void(size_t)> *work = nullptr;
        size_t count = 0;
        std::atomic<size_t> next{0};
        std::mutex mutex;
        std::condition_variable finished;
        size_t done = 0;

        void run()
        {
            for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
                // At exit the rest is skipped: the caller's result is never used.
                if (!Tasks::stopping())
                    (*work)(i);
                // Skipped items are counted too, or the wait below would not end at exit. Counting
                // under the mutex means the waiter cannot miss the last notice, and it sees the
                // results written before it.
                std::lock_guard lock(mutex);
                if (++done == count)
                    finished.notify_all();
            }
        }
    };
    if (count == 0)
        return;
    auto shared = std::make_shared<Shared>();
    shared->work = &work;
    shared->count = count;
    // At most seven helpers, and one for each full 16 items: 40 items ask for two, fewer than 16
    // run on the calling thread alone.
    const qsizetype helpers = std::min<qsizetype>(QThread::idealThreadCount(), 8) - 1;
    for (qsizetype h = 0; h < std::min<qsizetype>(helpers, qsizetype(count) / 16); ++h)
        Tasks::run([shared] { shared->run(); });
    shared->run();
    std::unique_lock lock(shared->mutex);
    // The calling thread has run out of indices here, but helpers may still be inside their last
    // calls.
    shared->finished.wait(lock, [&] { return shared->done == shared->count; });
}

} // namespace MeetingLibrary::files
