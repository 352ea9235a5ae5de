#pragma once

#include "CalendarEvent.h"
#include "IcsCalendarFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Expands calendar files in a child process, so that no calendar can stall the program.
//
// libical is not ours to bound: a 162-byte rule (FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30) makes
// its iterator search for ever, and zone and parser code can loop as well. IcsCalendarFile
// bounds what it drives (a budget of steps and time, rules that cannot occur are never
// expanded), but a call into libical that never returns cannot be stopped inside the process:
// a thread can only be abandoned, and it would keep a core busy and hold libical's
// (thread-unsafe) zone cache for as long as the program runs. A process can be killed.
//
// So read() forks one child for the files it is given (their contents already read by the
// caller), which parses and expands them one after the other and writes each file's result to
// a pipe, announcing every file before it starts on it. The calling thread waits on the pipe
// with a deadline per file: a file that overruns it gets its child killed (SIGKILL) and reaped,
// is reported TimedOut, and a new child takes the files after it. A child that dies (a crash
// inside libical) costs the file it was on the same way. The child only parses, expands and
// writes; it ends with _exit, never running the program's exit handlers, and dies with its
// parent (PR_SET_PDEATHSIG).
//
// fork() without exec in a threaded program: the child may find a lock held that another
// thread of the parent had at the moment of the fork (malloc's are reset by glibc; the time-zone
// and Qt's own are not). It then hangs and is killed like a hanging file: the caller retries a
// timed-out file once before it gives up on it (IcsEventStore).
//
// read() blocks (at most the per-file time-out for each file given, plus the child's start):
// call it off the main thread. It is safe to call from several threads at once; each call has
// its own children.
class CalendarReader
{
public:
    struct Params
    {
        int fileTimeoutMs = 10'000;                // one file's parse and expansion in the child
        IcsCalendarFile::Budget budget;            // the file's expansion budget
        // Tests only: run in the child before each file (to make one hang or crash).
        std::function<void(const QString &path)> inChildBeforeFile;
        // Tests only: run in the calling thread with each child's wait status once it is
        // reaped (a child that crashed after its last result costs no file, and says so only
        // here).
        std::function<void(int waitStatus)> childReaped;
    };

    struct Source
    {
        QString path;
        QByteArray contents;
    };

    enum class Outcome {
        Invalid,
        Read,       // parsed and expanded: `events` holds its occurrences
        NoCalendar, // libical found no calendar in it
        TooDeep,    // refused unread: its components nest deeper than libical can free
        OverBudget, // its expansion exceeded the budget
        TimedOut,   // its child was killed at the deadline
        Failed,     // its child died, or could not be started
    };

    struct Result
    {
        Outcome outcome = Outcome::Invalid;
        std::vector<CalendarEvent> events;
    };

    // One result per source, in order. The occurrences are those of
    // IcsCalendarFile::occurrences(from, to, userEmails) for each file.
    static std::vector<Result> read(const std::vector<Source> &sources, const QDateTime &from,
                                    const QDateTime &to, const QStringList &userEmails,
                                    const Params &params);
    static std::vector<Result> read(const std::vector<Source> &sources, const QDateTime &from,
                                    const QDateTime &to, const QStringList &userEmails);
};
