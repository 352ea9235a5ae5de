#pragma once

#include <QString>

// A cross-process lock for a read-modify-write of a shared file: an advisory flock() on
// `<file>.lock` beside it (created with mode 0600, never removed, so every process locks the
// same inode). Another start of the program, a test or a tool touching the same file waits
// for the holder instead of overwriting what it just wrote. Take it inside the in-process
// mutex of the file's owner (flock locks of one process on separate descriptors exclude each
// other too, but the mutex keeps the order simple).
//
//   std::lock_guard lock(mutex_);
//   FileLock fileLock(path_);          // blocks up to kWaitMs
//   read(); change(); AtomicFile::write(path_, bytes);
//
// The wait is bounded: a holder that never lets go (a stopped process) costs at most kWaitMs,
// after which the work goes ahead unlocked and one line is logged. A wait of 0 is a try: the
// lock when it is free at once, else none (locked() false), and nothing logged.
class FileLock final
{
public:
    static constexpr int kWaitMs = 10'000;

    explicit FileLock(const QString &filePath, int waitMs = kWaitMs);
    ~FileLock();

    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool locked() const { return fd_ >= 0; }

    // filePath + ".lock".
    static QString lockPathFor(const QString &filePath);

private:
    int fd_ = -1;
};
