#include "FileLock.h"

#include "AppLog.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

QString FileLock::lockPathFor(const QString &filePath)
{
    return filePath + QStringLiteral(".lock");
}

FileLock::FileLock(const QString &filePath, int waitMs)
{
    const QString lockPath = lockPathFor(filePath);
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // No folder yet or no right to create: nothing else can hold a lock there either.
        return;
    }
    // flock() has no time-out of its own: poll without blocking, backing off up to 20 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    auto pause = std::chrono::microseconds(200);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(fd);
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            if (waitMs > 0)
                appLog(QStringLiteral("[Murmo] ERROR: %1 stayed locked for %2 ms; going ahead without the lock")
                           .arg(lockPath).arg(waitMs));
            ::close(fd);
            return;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20'000));
    }
    fd_ = fd;
}

FileLock::~FileLock()
{
    if (fd_ >= 0)
        ::close(fd_);  // closing the only descriptor releases the flock
}
