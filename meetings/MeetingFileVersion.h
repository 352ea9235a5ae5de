#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <ctime>
#include <functional>
#include <optional>
#include <sys/types.h>

// One version of a meeting file, and how it is read: only a regular file, at most
// maxFileBytes of it, and a link only when it points to such a file in the same folder (a
// FIFO, a device or a link elsewhere is never opened); a larger file reads as its head, up to
// its last whole line. Bytes that are not UTF-8 read as replacement characters (U+FFFD).

namespace MeetingLibrary {

// The most of a meeting file that is read, and the most the writer writes (an hour of meeting
// is about 65 kB): a larger file is read by its head.
inline constexpr qint64 maxFileBytes = 8 * 1024 * 1024;

} // namespace MeetingLibrary

// How the library's parts (the listing, its index, the search) reach the files; not for
// other callers.
namespace MeetingLibrary::files {

// Calls f(line) for every line of `text` split at LF (a final LF gives a last empty line);
// f returns false to stop.
template <typename F>
void forEachLine(QStringView text, F &&f)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        const QStringView line = text.sliced(start, (end < 0 ? text.size() : end) - start);
        if (!f(line) || end < 0)
            return;
        start = end + 1;
    }
}

// Whether a folder entry of this name is a meeting file (".md" or ".txt").
bool isMeetingFileName(const QString &name);

// What identifies one version of a meeting file: a rewrite (always a new file renamed into
// place) gives a new inode, an edit in place a new size or change time (nanoseconds).
struct FileVersion {
    QString path; // the regular file to read: the entry itself, or where its link points
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileVersion &other) const
    {
        return path == other.path && device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
            && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

qint64 nanoseconds(const timespec &t);
qint64 wallClockNs();

// File times have a coarse grain (a clock tick, two seconds on some file systems): a file
// modified within that grain of when its version was taken can change again unseen, with the
// same size and times. Such a version is read again until it has aged (what git calls racily
// clean). The change time only has to differ: it moves with every change, also one that puts
// the modification time back.
inline constexpr qint64 kTimeGrainNs = 2'000'000'000;

// Whether a version taken at `statedAtNs` still stands for the file now at `current`.
inline bool stillCurrent(const FileVersion &known, qint64 statedAtNs, const FileVersion &current)
{
    return known == current && nanoseconds(known.modified) < statedAtNs - kTimeGrainNs;
}

// The version of the meeting file `name` of `folder`, when it is one that may be read: a
// regular file directly in the folder. A link is followed only to a
// regular file of the same folder; a FIFO, a device or a link out of the folder is never
// opened (it could block the reader or never end). `canonicalFolder` is the folder with its
// links resolved, made once per listing.
std::optional<FileVersion> meetingFileVersion(const QString &folder, const QString &canonicalFolder,
                                              const QString &name);

// The version of the entry `name` of the folder open as `folderFd` (`folder` its path), looked
// up through the descriptor; links go through meetingFileVersion.
std::optional<FileVersion> meetingFileVersionAt(int folderFd, const QString &folder, const QString &canonicalFolder,
                                                const QString &name);

// Reads the file of `version` as UTF-8, invalid bytes as U+FFFD (`valid`, when given, tells
// whether there were none); nothing when it is no longer that version's regular file or cannot
// be read. Of a file larger than maxFileBytes (also one that grew meanwhile), its head up to
// its last whole line within the cap.
std::optional<QString> readMeetingFile(const FileVersion &version, bool *valid = nullptr);

// readMeetingFile's bytes, into `bytes` (whose memory is reused); false when the file is no
// longer that version's regular file or cannot be read.
bool readMeetingBytes(const FileVersion &version, QByteArray &bytes);

// Logs that the file of `version` is larger than a meeting file may be and is listed by its
// head; nothing for a file within the cap. The listings call it for each file they read.
void logIfReadByItsHead(const FileVersion &version);

// `utf8` decoded into `text` (whose memory is reused), invalid bytes as U+FFFD; false when
// there were any.
bool decodeMeetingText(QByteArrayView utf8, QString &text);

// Calls work(i) for every i below `count`, spread over the calling thread and helpers on the
// task pool; returns when every call has returned. The calling thread takes its share like
// the helpers, so the work finishes even when the pool is busy (or when this runs on a task
// itself); a helper that starts late finds nothing left and returns. At exit the rest is
// skipped (Tasks::stopping()).
void spread(size_t count, const std::function<void(size_t)> &work);

} // namespace MeetingLibrary::files
