#include "AppLog.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// One test: the log file stays open between lines, so the order of these steps matters.
TEST(AppLogTest, AppendsWholeLinesAndNeverTruncates)
{
    const QString path = logFilePath();
    EXPECT_TRUE(path.endsWith(u"/.local/state/Orvella/Orvella.log"_s)) << path.toStdString();

    // The first open fails (a file stands where the log's folder should be); the next line
    // tries again once the way is clear.
    const QString folder = QFileInfo(path).absolutePath();
    TestEnvironment::writeFile(folder, "in the way");
    appLog(u"[Murmo] lost"_s);
    appLogFlush();
    EXPECT_FALSE(QFile::exists(path));
    QFile::remove(folder);
    // The folder made for the log is private.
    appLog(u"[Murmo] folder made"_s);
    appLogFlush();
    EXPECT_EQ(QFile::permissions(folder) & (QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther), 0);

    // A log from an earlier run stays.
    TestEnvironment::writeFile(path, "earlier run\n");
    appLog(u"[Murmo] first"_s);
    appLog(QString());
    // A line break in a message (a reply quoted) cannot begin a line of its own.
    appLog(u"ok\n[Murmo] ERROR: fake\r"_s);
    appLogFlush();
    EXPECT_EQ(TestEnvironment::readFile(path), QByteArray("earlier run\n[Murmo] first\n\nok\\n[Murmo] ERROR: fake\\r\n"));

    // Eight threads, each writing its own numbered lines: every line arrives whole, once, and
    // each thread's lines in the order it logged them.
    constexpr int threads = 8, perThread = 400;
    const QString padding(200, u'x');
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, &padding] {
            for (int i = 0; i < perThread; ++i)
                appLog(u"[Murmo] t%1 i%2 %3"_s.arg(t).arg(i).arg(padding));
        });
    }
    for (auto &w : workers)
        w.join();
    appLogFlush();

    const QList<QByteArray> lines = TestEnvironment::readFile(path).split('\n');
    QSet<QByteArray> seen;
    std::vector<int> next(threads, 0);
    for (const QByteArray &line : lines) {
        if (!line.startsWith("[Murmo] t"))
            continue;
        ASSERT_TRUE(line.endsWith(padding.toUtf8())) << line.left(80).toStdString();
        seen.insert(line);
        const QList<QByteArray> fields = line.split(' ');
        const int t = fields[1].mid(1).toInt();
        EXPECT_EQ(fields[2], "i" + QByteArray::number(next[t]++)) << line.left(40).toStdString();
    }
    EXPECT_EQ(seen.size(), threads * perThread);

    // Deleted while the program runs: the next line creates it again, privately.
    QFile::remove(path);
    appLog(u"[Murmo] after deletion"_s);
    appLogFlush();
    EXPECT_EQ(TestEnvironment::readFile(path), QByteArray("[Murmo] after deletion\n"));
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    // Replaced by another file: the new one gets the lines.
    TestEnvironment::writeFile(path + u".new"_s, "rotated\n");
    std::rename(QFile::encodeName(path + u".new"_s).constData(), QFile::encodeName(path).constData());
    appLog(u"[Murmo] after rotation"_s);
    appLogFlush();
    EXPECT_EQ(TestEnvironment::readFile(path), QByteArray("rotated\n[Murmo] after rotation\n"));

    // A FIFO in the log's place, with nobody reading it: the line is lost, the program goes on;
    // once it is gone the log starts again.
    QFile::remove(path);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    appLog(u"[Murmo] into a FIFO"_s);
    appLogFlush();
    QFile::remove(path);
    appLog(u"[Murmo] after the FIFO"_s);
    appLogFlush();
    EXPECT_EQ(TestEnvironment::readFile(path), QByteArray("[Murmo] after the FIFO\n"));
}

// A log that grows past 10 MiB is moved aside whole, once: the newest lines are in the log, the
// ones before them in "Orvella.log.1", none lost between them, and never more than the two.
TEST(AppLogTest, TheLogIsBoundedByOneRotatedFile)
{
    constexpr qint64 bound = 10 * 1024 * 1024;
    const QString path = logFilePath();
    const QString rotated = path + u".1"_s;
    QFile::remove(rotated);
    TestEnvironment::writeFile(path, "earlier run\n");
    // Standard error gets every line too: 25 MiB of them go nowhere.
    const int savedStderr = ::dup(STDERR_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(devNull, 0);
    ::dup2(devNull, STDERR_FILENO);
    const QString filler(4000, u'x');
    constexpr int lines = 6400; // about 25 MiB: two rotations
    for (int i = 0; i < lines; ++i)
        appLog(u"[Murmo] line "_s + QString::number(i).rightJustified(5, u'0') + u' ' + filler);
    appLogFlush();
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    ::close(devNull);

    const QByteArray newest = TestEnvironment::readFile(path);
    const QByteArray older = TestEnvironment::readFile(rotated);
    EXPECT_LE(newest.size(), bound);
    EXPECT_LE(older.size(), bound);
    EXPECT_GT(older.size(), bound - 4100) << "a rotated file is a full one";
    EXPECT_FALSE(QFile::exists(path + u".2"_s));
    EXPECT_FALSE(older.contains("earlier run")) << "rotated out twice";
    EXPECT_EQ(QFile::permissions(rotated) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    // Whole lines, in order, from the older file into the newer, up to the last one.
    const QList<QByteArray> kept = (older + newest).split('\n');
    ASSERT_GT(kept.size(), 2);
    int next = kept.first().mid(13, 5).toInt();
    for (qsizetype n = 0; n + 1 < kept.size(); ++n) {
        ASSERT_TRUE(kept[n].startsWith("[Murmo] line ") && kept[n].size() == 19 + filler.size())
            << kept[n].left(40).toStdString();
        ASSERT_EQ(kept[n].mid(13, 5).toInt(), next++);
    }
    EXPECT_EQ(next, lines);
    EXPECT_TRUE(kept.last().isEmpty());
}

// Standard error is a pipe nobody reads (a terminal scrolled back, a parent process that
// stopped reading): the callers go on; the lines follow, in order, once the pipe drains.
TEST(AppLogTest, ACallerNeverWaitsForAStalledStandardError)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    const int savedStderr = ::dup(STDERR_FILENO);
    ASSERT_GE(savedStderr, 0);
    ::fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
    const QByteArray filler(4096, 'f');
    while (::write(pipeFds[1], filler.constData(), size_t(filler.size())) > 0) {
    }
    ::fcntl(pipeFds[1], F_SETFL, 0);
    const QByteArray before = (appLogFlush(), TestEnvironment::readFile(logFilePath()));
    ::dup2(pipeFds[1], STDERR_FILENO);

    constexpr int count = 200;
    std::atomic<bool> returned{false};
    std::thread caller([&returned] {
        for (int i = 0; i < count; ++i)
            appLog(u"[Murmo] while stalled %1"_s.arg(i));
        returned = true;
    });
    const bool wentOn = TestEnvironment::waitFor([&returned] { return returned.load(); });

    // Whatever happened, the pipe drains: its reader sees the end once the last write is out.
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    ::close(pipeFds[1]);
    std::thread reader([fd = pipeFds[0]] {
        char buffer[65536];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
    });
    caller.join();
    reader.join();
    ::close(pipeFds[0]);
    EXPECT_TRUE(wentOn) << "appLog() waited for standard error";

    appLogFlush();
    const QByteArray after = TestEnvironment::readFile(logFilePath()).mid(before.size());
    QByteArray expected;
    for (int i = 0; i < count; ++i)
        expected += "[Murmo] while stalled " + QByteArray::number(i) + '\n';
    EXPECT_EQ(after, expected);
}

// Run in a process of its own by the next test: lines logged up to the end of the program,
// and by its exit handlers, all come out.
TEST(AppLogChild, LogsUntilItExits)
{
    if (!qEnvironmentVariableIsSet("ORVELLA_APPLOG_CHILD"))
        GTEST_SKIP() << "started by LinesLoggedUntilTheExitAreWritten";
    // Registered before the log's own exit handler exists, so it runs after it.
    std::atexit([] { appLog(u"[Murmo] from an exit handler"_s); });
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < 2000; ++i)
                appLog(u"[Murmo] t%1 i%2"_s.arg(t).arg(i));
        });
    }
    for (auto &w : workers)
        w.join();
    appLog(u"[Murmo] last"_s);
    std::exit(0); // no flush
}

TEST(AppLogTest, LinesLoggedUntilTheExitAreWritten)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"ORVELLA_APPLOG_CHILD"_s, u"1"_s);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=AppLogChild.*"_s});
    ASSERT_TRUE(child.waitForFinished(120'000));
    ASSERT_EQ(child.exitCode(), 0);

    QList<QByteArray> lines;
    for (const QByteArray &line : child.readAllStandardError().split('\n'))
        if (line.startsWith("[Murmo] "))
            lines.append(line);
    ASSERT_EQ(lines.size(), 4 * 2000 + 2);
    std::vector<int> next(4, 0);
    for (qsizetype n = 0; n < 4 * 2000; ++n) {
        const QList<QByteArray> fields = lines[n].split(' ');
        ASSERT_EQ(fields.size(), 3) << lines[n].toStdString();
        const int t = fields[1].mid(1).toInt();
        EXPECT_EQ(fields[2], "i" + QByteArray::number(next[t]++));
    }
    EXPECT_EQ(lines[4 * 2000], "[Murmo] last");
    EXPECT_EQ(lines[4 * 2000 + 1], "[Murmo] from an exit handler");
}

// Run in a process of its own by the next test, its standard error a pipe that nobody reads
// yet: the writer is still behind on the queued lines when the program's statics go at exit.
TEST(AppLogChild, ExitsWhileTheWriterIsBehind)
{
    if (!qEnvironmentVariableIsSet("ORVELLA_APPLOG_BEHIND_CHILD"))
        GTEST_SKIP() << "started by TheWriterOutlivesTheStaticsAtExit";
    // The log goes where the parent reads it, not into this process's own home, which goes at
    // its exit.
    qputenv("XDG_STATE_HOME", qgetenv("ORVELLA_APPLOG_BEHIND_STATE"));
    const QString filler(1000, u'x');
    for (int i = 0; i < 480; ++i)
        appLog(u"[Murmo] behind %1 "_s.arg(i) + filler);
    // Once half the pipe is taken the writer is in a write of those lines that only the reader
    // ends; the lines after it stay queued until the statics are gone.
    const int capacity = ::fcntl(STDERR_FILENO, F_GETPIPE_SZ);
    for (int queued = 0; ::ioctl(STDERR_FILENO, FIONREAD, &queued) == 0 && queued < capacity / 2;)
        std::this_thread::yield();
    for (int i = 480; i < 500; ++i)
        appLog(u"[Murmo] behind %1 "_s.arg(i) + filler);
    std::fputs("exiting\n", stdout);
    std::fflush(stdout);
    std::exit(0); // the statics go while the writer waits for the pipe
}

TEST(AppLogTest, TheWriterOutlivesTheStaticsAtExit)
{
    const QString state = TestEnvironment::home() + u"/behind-state"_s;
    const QByteArray stateName = QFile::encodeName(state);
    int out[2], err[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    // Made before the fork: between fork and exec the child calls nothing that allocates.
    std::vector<QByteArray> environment{"ORVELLA_APPLOG_BEHIND_CHILD=1", "ORVELLA_APPLOG_BEHIND_STATE=" + stateName,
                                        // Freed memory is overwritten at once, so a writer reading
                                        // what the exit freed (the log file's path) goes astray
                                        // instead of finding the old bytes still there; the cache
                                        // of small blocks skips the overwrite.
                                        "MALLOC_PERTURB_=165", "GLIBC_TUNABLES=glibc.malloc.tcache_count=0"};
    for (char **entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    std::vector<char *> envp;
    for (QByteArray &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char filter[] = "--gtest_filter=AppLogChild.ExitsWhileTheWriterIsBehind";
    char *argv[] = {const_cast<char *>(program.constData()), filter, nullptr};
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // Standard error is read only once the child is in its exit, so the writer is behind then.
    QByteArray said;
    char buffer[4096];
    for (ssize_t n; !said.contains("exiting") && (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, n);
    QByteArray lines;
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;)
        lines.append(buffer, n);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(out[0]);
    ::close(err[0]);
    EXPECT_TRUE(said.contains("exiting"));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << lines.right(2000).toStdString();
    EXPECT_EQ(lines.count("[Murmo] behind "), 500);
    EXPECT_EQ(TestEnvironment::readFile(state + u"/Orvella/Orvella.log"_s).count("[Murmo] behind "), 500);
}
