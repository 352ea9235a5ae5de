// Signals reach the process a test means, never one given its id later nor the test's own
// process group. The probe is SIGWINCH, blocked in the receiver: a signal sent shows at once as
// pending in /proc/PID/status, and one sent astray is ignored by everyone else.
#include "RecordedProcess.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace {

// `sleep 600` with SIGWINCH blocked: what it is sent stays pending.
std::unique_ptr<QProcess> startSleeper()
{
    auto process = std::make_unique<QProcess>();
    process->setChildProcessModifier([] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGWINCH);
        sigprocmask(SIG_BLOCK, &set, nullptr);
    });
    process->start(QStringLiteral("sleep"), {QStringLiteral("600")});
    return process;
}

// Whether a SIGWINCH sent to the process `pid` waits in its pending set.
bool winchPending(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("ShdPnd:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGWINCH - 1)) & 1;
    }
    return false;
}

void stop(QProcess &process)
{
    process.kill();
    process.waitForFinished();
}

// The clock that start times count in: ticks since boot.
quint64 ticksNow()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const quint64 perSecond = quint64(sysconf(_SC_CLK_TCK));
    return quint64(now.tv_sec) * perSecond + quint64(now.tv_nsec) * perSecond / 1'000'000'000;
}

// The process-id namespace the test ran in, given to the copy of it that runs in a namespace
// of its own ("pid:[4026531836]").
constexpr char outerNamespaceVariable[] = "ORVELLA_OUTER_PID_NAMESPACE";

// The process-id namespace this process is in, as /proc/self/ns/pid names it; empty when it
// cannot be read.
QByteArray pidNamespace()
{
    char target[64] = {};
    const ssize_t length = readlink("/proc/self/ns/pid", target, sizeof target - 1);
    return length > 0 ? QByteArray(target, length) : QByteArray();
}

// Whether this process runs in a process-id namespace made for it: the first process of a
// namespace other than the one the test was started in. The variable alone (leaked into a
// shell) does not make it so: a process it reached runs in the namespace it names, or is not
// the first of its own.
bool inOwnNamespace()
{
    const QByteArray outer = qgetenv(outerNamespaceVariable);
    const QByteArray own = pidNamespace();
    return !outer.isEmpty() && !own.isEmpty() && own != outer && getpid() == 1;
}

bool setLastId(const QByteArray &id)
{
    QFile last(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
    return last.open(QIODevice::WriteOnly) && last.write(id) == id.size();
}

// A process started at the id `pid` (free now), which the kernel is told to give next. In the
// test's own namespace nothing else takes it; a retry is kept for a child of the test still
// ending. The counter goes on from where it was afterwards.
std::unique_ptr<QProcess> startSleeperAt(qint64 pid)
{
    const QByteArray last = TestEnvironment::readFile(QStringLiteral("/proc/sys/kernel/ns_last_pid")).trimmed();
    std::unique_ptr<QProcess> started;
    for (int attempt = 0; attempt < 100 && !started && setLastId(QByteArray::number(pid - 1)); ++attempt) {
        auto process = startSleeper();
        if (process->waitForStarted() && process->processId() == pid)
            started = std::move(process);
        else
            stop(*process);
    }
    setLastId(last);
    return started;
}

// The id is handed over on purpose through /proc/sys/kernel/ns_last_pid. Outside a namespace
// of its own that is the whole machine's counter, which every process races for: so the test
// runs itself again in a process-id namespace of its own (`unshare`, root only), where the
// counter and the ids are its alone, and never writes the machine's.
TEST(RecordedProcessTest, ASignalReachesTheProcessRecordedAndNotALaterOneGivenItsId)
{
    if (!inOwnNamespace()) {
        const QByteArray outer = pidNamespace();
        if (outer.isEmpty())
            GTEST_SKIP() << "cannot read /proc/self/ns/pid";
        QProcess probe;
        probe.start(QStringLiteral("unshare"),
                    {QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--mount-proc"),
                     QStringLiteral("--kill-child"), QStringLiteral("true")});
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            GTEST_SKIP() << "no process-id namespace of its own can be made here (unshare --pid needs root)";
        QProcess inner;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(outerNamespaceVariable), QString::fromLatin1(outer));
        inner.setProcessEnvironment(environment);
        inner.setProcessChannelMode(QProcess::MergedChannels);
        const auto *info = testing::UnitTest::GetInstance()->current_test_info();
        inner.start(QStringLiteral("unshare"),
                    {QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--mount-proc"),
                     QStringLiteral("--kill-child"), QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                     QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(info->test_suite_name()),
                                                                 QString::fromLatin1(info->name()))});
        ASSERT_TRUE(inner.waitForStarted());
        inner.waitForFinished(-1);
        const QByteArray output = inner.readAll();
        ASSERT_EQ(inner.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
        if (output.contains("[  SKIPPED ]"))
            GTEST_SKIP() << "in its own namespace: " << output.toStdString();
        return;
    }
    if (!QFile(QStringLiteral("/proc/sys/kernel/ns_last_pid")).open(QIODevice::WriteOnly))
        GTEST_SKIP() << "needs to write /proc/sys/kernel/ns_last_pid in its own namespace (root)";
    auto first = startSleeper();
    ASSERT_TRUE(first->waitForStarted());
    const qint64 id = first->processId();
    const std::optional<RecordedProcess> recorded = RecordedProcess::of(pid_t(id));
    ASSERT_TRUE(recorded);
    EXPECT_TRUE(recorded->running());
    ASSERT_TRUE(recorded->signal(SIGWINCH));
    EXPECT_TRUE(winchPending(id));

    // A start time counts clock ticks; the id goes round every other within one only here,
    // where it is handed over on purpose.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return ticksNow() > recorded->startTime + 1; }));
    stop(*first); // reaped: the id is free
    EXPECT_FALSE(recorded->running());
    auto later = startSleeperAt(id);
    ASSERT_TRUE(later) << "the id " << id << " could not be given to a new process";
    EXPECT_FALSE(recorded->running());
    EXPECT_FALSE(recorded->signal(SIGWINCH));
    EXPECT_FALSE(winchPending(id)) << "the signal reached the process given the id later";
    stop(*later);
}

TEST(RecordedProcessTest, AChildIsSignalledWhileItRunsAndTheTestsGroupNever)
{
    auto child = startSleeper();
    ASSERT_TRUE(child->waitForStarted());
    ASSERT_TRUE(signalChild(*child, SIGWINCH));
    EXPECT_TRUE(winchPending(child->processId()));
    stop(*child);

    // Ended: processId() is 0, and kill(0, …) would reach this process and its whole group.
    sigset_t winch;
    sigemptyset(&winch);
    sigaddset(&winch, SIGWINCH);
    sigset_t before;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &winch, &before), 0);
    EXPECT_FALSE(signalChild(*child, SIGWINCH));
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGWINCH)) << "the test's own process group was signalled";
    // A stray SIGWINCH (ignored by default) is taken before the mask is put back.
    if (sigismember(&pending, SIGWINCH)) {
        int taken = 0;
        sigwait(&winch, &taken);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

TEST(RecordedProcessTest, TheSessionsSoundServerIsRecordedRunning)
{
    if (qEnvironmentVariableIsEmpty("ORVELLA_TEST_SESSION_DIR"))
        GTEST_SKIP() << "needs tests/support/test-session";
    const std::optional<RecordedProcess> server = RecordedProcess::sessionSoundServer();
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->running());
    EXPECT_EQ(RecordedProcess::of(server->pid)->startTime, server->startTime);
}

} // namespace
