#include "AppLog.h"

#include "DataFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>
#include <unistd.h>

namespace {

QString stateHome()
{
    const QByteArray env = qgetenv("XDG_STATE_HOME");
    // The XDG rules say a relative value is invalid and must be ignored.
    if (!env.isEmpty() && env.startsWith('/'))
        return QString::fromLocal8Bit(env);
    return QDir::homePath() + QStringLiteral("/.local/state");
}

// write() may be cut short by a signal or a full pipe; keep going until all bytes are out.
void writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        left -= n;
    }
}

class LogFile
{
public:
    void append(const QByteArray &line)
    {
        std::lock_guard lock(mutex_);
        // The file may have been deleted or replaced since (a user clearing logs, a cleaner):
        // lines written to an unlinked file would be lost, so open the path again. A failed
        // open is tried again at the next line.
        if (fd_ >= 0 && isGone())
            closeFile();
        if (fd_ < 0)
            open();
        if (fd_ >= 0)
            writeAll(fd_, line);
    }

private:
    void open()
    {
        const QString path = logFilePath();
        // What the program did can tell what the user dictated: the folder is private.
        DataFolder::ensureFolder(QFileInfo(path).absolutePath());
        // Non-blocking, and regular files only: a FIFO in the log's place must not hold the
        // program at its first line.
        fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                     0600);
        struct stat status {};
        if (fd_ >= 0 && (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)))
            closeFile();
        if (fd_ >= 0)
            ::fchmod(fd_, 0600);  // a log an older version left readable by others
    }

    bool isGone() const
    {
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd_, &opened) != 0 || opened.st_nlink == 0)
            return true;
        if (::stat(QFile::encodeName(logFilePath()).constData(), &named) != 0)
            return true;
        return named.st_ino != opened.st_ino || named.st_dev != opened.st_dev;
    }

    void closeFile()
    {
        ::close(fd_);
        fd_ = -1;
    }

    std::mutex mutex_;
    int fd_ = -1;
};

LogFile &logFile()
{
    static LogFile file;
    return file;
}

std::mutex &stderrMutex()
{
    static std::mutex m;
    return m;
}

} // namespace

const QString &logFilePath()
{
    static const QString path = stateHome() + QStringLiteral("/Orvella/Orvella.log");
    return path;
}

void appLog(const QString &message)
{
    const QByteArray line = (message + QLatin1Char('\n')).toUtf8();
    {
        std::lock_guard lock(stderrMutex());
        writeAll(STDERR_FILENO, line);
    }
    logFile().append(line);
}
