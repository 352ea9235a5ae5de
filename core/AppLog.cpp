#include "AppLog.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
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
        if (fd_ < 0 && !triedOpen_) {
            triedOpen_ = true;
            const QString path = logFilePath();
            QDir().mkpath(QFileInfo(path).absolutePath());
            fd_ = ::open(QFile::encodeName(path).constData(),
                         O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        }
        if (fd_ >= 0)
            writeAll(fd_, line);
    }

private:
    std::mutex mutex_;
    int fd_ = -1;
    bool triedOpen_ = false;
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
