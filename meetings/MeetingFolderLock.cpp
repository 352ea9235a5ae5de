#include "MeetingFolderLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

MeetingFolderLock::MeetingFolderLock(const QString &directory, Kind kind)
{
    fd_ = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    const int operation = kind == Kind::Shared ? LOCK_SH : LOCK_EX | LOCK_NB;
    int result = 0;
    do {
        result = ::flock(fd_, operation);
    } while (result != 0 && errno == EINTR);
    // Only "someone holds it" is an answer; a file system that cannot lock has no other holder
    // this program could see either.
    held_ = result == 0 || errno != EWOULDBLOCK;
}

MeetingFolderLock::~MeetingFolderLock()
{
    if (fd_ >= 0)
        ::close(fd_); // closing the only descriptor releases the flock
}
