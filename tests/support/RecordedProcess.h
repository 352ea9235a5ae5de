#pragma once

// Signals sent by tests only to the process they mean.
//
// A process id names a process only while it lives: once the process has ended and its parent
// has reaped it, the kernel gives the id to a later process (pid_max is often 32768, and a
// build beside the tests goes round it in minutes). A signal sent to an id recorded earlier
// can then end another test's program or a compile job.
//
// - A child the test started with QProcess: QProcess's own terminate() and kill(), or
//   signalChild() for any other signal. Qt reaps its child only when this thread's event loop
//   or a waitFor…() call handles its end, so while state() is Running its id is the child's
//   (a child that has ended stays a zombie until then). `::kill(process.processId(), …)` is
//   wrong twice over: after the end processId() is 0, and kill(0, …) signals the test's own
//   process group (the test, CTest and every test beside it).
// - A process the test did not start (the session's sound server, which
//   tests/support/test-session records with its start time): a RecordedProcess.
//
//   const auto server = RecordedProcess::sessionSoundServer();
//   ASSERT_TRUE(server);
//   ASSERT_TRUE(server->signal(SIGSTOP));
#include <QProcess>
#include <QString>

#include <optional>
#include <sys/types.h>

// A process known by its id and its start time (field 22 of /proc/PID/stat, in clock ticks
// after boot): a process given the same id later started later, unless the kernel handed out
// every other id within one tick (a hundredth of a second).
struct RecordedProcess
{
    pid_t pid = 0;
    quint64 startTime = 0;

    // The process that has the id `pid` now; none when no process has it (or it has ended and
    // waits to be reaped).
    static std::optional<RecordedProcess> of(pid_t pid);
    // The session's sound server as tests/support/test-session recorded it in
    // "sound-server.pid": its id, and its start time on the next line.
    static std::optional<RecordedProcess> sessionSoundServer();

    // True while this process runs (a stopped one included).
    bool running() const;
    // Sends `signal` to this process if it still runs; false, with nothing sent, once it has
    // ended. The start time is checked on a pidfd taken first, and the signal goes through that
    // pidfd: the process checked is the process signalled.
    bool signal(int signal) const;
};

// Sends `signal` to the QProcess's child while it runs; false, with nothing sent, once it has
// ended (see above).
bool signalChild(QProcess &process, int signal);
