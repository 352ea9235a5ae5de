#pragma once

// The main thread's steps, timed: an application that times every event it delivers on its own
// thread (a click, a task's result handed over, a frame drawn by the software renderer), and the
// helpers the window benchmarks share. The longest step is the longest the windows could not
// answer; the processor time of that step says whether it worked or waited for a core.
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <ctime>
#include <functional>

// The process's resident memory (VmRSS), in megabytes.
inline double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// CPU time of the calling thread.
inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs the event loop until `condition` holds (a minute at the most), sleeping between events:
// a wait that spun would count its own turns as the main thread's time while a task works.
inline bool waitSleeping(const std::function<bool()> &condition)
{
    const QDeadlineTimer deadline(60'000);
    QTimer tick; // wakes the loop now and then, should no event come
    tick.start(50);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return condition();
}

// A word typed and taken back a letter at a time, as a person searching does: "m", "me", ...,
// the whole word, ..., "me", "m", "me", ...
struct TypedAndTakenBack {
    QString word;
    qsizetype length = 0;
    bool growing = true;

    QString next()
    {
        length += growing ? 1 : -1;
        if (length == word.size())
            growing = false;
        else if (length == 1)
            growing = true;
        return word.left(length);
    }
};

// The application, timing every event it delivers on the main thread: the longest is the
// longest the window could not answer.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        // Other threads deliver events too (the QML loader thread compiles a file in one).
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = threadCpuMs();
        const bool handled = QApplication::notify(receiver, event);
        note(double(timer.nsecsElapsed()) / 1e6, threadCpuMs() - cpuBefore);
        return handled;
    }
    void note(double wallMs, double cpuMs)
    {
        longestMs = std::max(longestMs, wallMs);
        longestCpuMs = std::max(longestCpuMs, cpuMs);
    }
    void reset() { longestMs = longestCpuMs = 0; }
    // On a loaded machine the wall time also holds the moments the thread waited for a core.
    double longestMs = 0;
    double longestCpuMs = 0;
};

// The longest single event the main thread handled while `recording` (a click, a task's
// result handed over, a frame drawn by the software renderer): the window's longest stall.
class StepTimingApplication : public TimedApplication
{
public:
    using TimedApplication::TimedApplication;
    static inline bool recording = false;
    static inline qint64 longestNs = 0;
    static inline double longestCpuMs = 0; // the same step's own processor time

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!recording || depth_ > 0 || QThread::currentThread() != thread())
            return TimedApplication::notify(receiver, event);
        ++depth_;
        const QEvent::Type eventType = event->type(); // the event may be gone afterwards
        QElapsedTimer clock;
        clock.start();
        timespec before{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        const bool handled = TimedApplication::notify(receiver, event);
        timespec after{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        if (clock.nsecsElapsed() > longestNs) {
            longestNs = clock.nsecsElapsed();
            longestCpuMs = double(after.tv_sec - before.tv_sec) * 1e3 + double(after.tv_nsec - before.tv_nsec) / 1e6;
            if (qEnvironmentVariableIsSet("ORVELLA_BENCH_STEPS"))
                qInfo() << "longest step so far" << longestNs / 1e6 << "ms, cpu" << longestCpuMs << eventType;
        }
        --depth_;
        return handled;
    }

private:
    int depth_ = 0;
};

inline TimedApplication &timedApp() { return *static_cast<TimedApplication *>(QCoreApplication::instance()); }

// Runs `f` as one main-thread step (what a click or a keystroke's handler does), timed.
template <typename F>
void step(F &&f)
{
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = threadCpuMs();
    f();
    timedApp().note(double(timer.nsecsElapsed()) / 1e6, threadCpuMs() - cpuBefore);
}
