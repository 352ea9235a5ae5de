#include "RecordedProcess.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The start time of the process that has the id `pid`; none when there is none, or when it has
// ended and waits to be reaped (a zombie: its parent still holds the id, but it runs no more).
std::optional<quint64> startTimeOf(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = file.readAll();
    // The fields after the command's name, which may hold spaces and ")": the state is the
    // third field of the file, the start time its twenty-second.
    const qsizetype nameEnd = stat.lastIndexOf(") ");
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
    if (fields.size() < 20 || fields[0] == "Z")
        return std::nullopt;
    bool ok = false;
    const quint64 start = fields[19].toULongLong(&ok);
    return ok ? std::optional<quint64>(start) : std::nullopt;
}

} // namespace

std::optional<RecordedProcess> RecordedProcess::of(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const std::optional<quint64> start = startTimeOf(pid);
    if (!start)
        return std::nullopt;
    return RecordedProcess{pid, *start};
}

std::optional<RecordedProcess> RecordedProcess::sessionSoundServer()
{
    QFile file(qEnvironmentVariable("ORVELLA_TEST_SESSION_DIR") + QStringLiteral("/sound-server.pid"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    bool pidOk = false;
    bool startOk = false;
    const pid_t pid = pid_t(lines.value(0).toLong(&pidOk));
    const quint64 start = lines.value(1).toULongLong(&startOk);
    if (!pidOk || !startOk || pid <= 0)
        return std::nullopt;
    return RecordedProcess{pid, start};
}

bool RecordedProcess::running() const
{
    return pid > 0 && startTimeOf(pid) == startTime;
}

bool RecordedProcess::signal(int signal) const
{
    if (pid <= 0)
        return false;
    // The pidfd names whichever process has the id now. If that process has this start time
    // after the pidfd was taken, it is this one: a process given the id later started later.
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return false;
    const bool sent = startTimeOf(pid) == startTime
                      && ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
    ::close(pidfd);
    return sent;
}

bool signalChild(QProcess &process, int signal)
{
    if (process.state() != QProcess::Running || process.processId() <= 0)
        return false;
    return ::kill(pid_t(process.processId()), signal) == 0;
}
