#include "MeetingFolderLock.h"

#include "AppLog.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

MeetingFolderLock::MeetingFolderLock(const QString &directory, Kind kind, int sharedWaitMs)
{
    fd_ = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    if (kind != Kind::Shared) {
        int result = 0;
        do {
            result = ::flock(fd_, LOCK_EX | LOCK_NB);
        } while (result != 0 && errno == EINTR);
        // Only "someone holds it" is an answer; a file system that cannot lock has no other
        // holder this program could see either.
        held_ = result == 0 || errno != EWOULDBLOCK;
        return;
    }
    // flock() has no time-out of its own: poll without blocking, backing off up to 20 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(sharedWaitMs);
    auto pause = std::chrono::microseconds(200);
    while (::flock(fd_, LOCK_SH | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            held_ = true; // as above: no holder to wait for
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            appLog(QStringLiteral("[Murmo] ERROR: the meetings folder %1 stayed locked for %2 ms; going ahead "
                                  "without its lock")
                       .arg(directory)
                       .arg(sharedWaitMs));
            return;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20'000));
    }
    held_ = true;
}

MeetingFolderLock::~MeetingFolderLock()
{
    if (fd_ >= 0)
        ::close(fd_); // closing the only descriptor releases the flock
}
