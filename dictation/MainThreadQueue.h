#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

// Hands work from any thread to the main thread, in order, like Tasks::onMain, with one
// difference: the work travels through a queue under a std::mutex and the wake-up is a queued
// call by name, so the hand-over is visible to ThreadSanitizer (the functor that
// QMetaObject::invokeMethod allocates is built in our code but ordered only by Qt's own,
// uninstrumented queue). The dictation's task uses it for every hop to the main thread.
class MainThreadQueue final : public QObject
{
    Q_OBJECT

public:
    // The one queue; call it once on the main thread first (the delegate's controller does).
    static MainThreadQueue &shared();

    // Queues `work` for the main thread; it runs after the work queued before it.
    void post(std::function<void()> work);

private slots:
    void drain();

private:
    MainThreadQueue() = default;

    std::mutex mutex_;
    std::deque<std::function<void()>> queue_; // guarded by mutex_
};

// Tasks::run(work) with the hand-over made visible to ThreadSanitizer in the same way: the
// pool's queue is Qt's, so the sanitizer is told that everything done before the call
// happens before the work. Any thread.
void runTracedTask(std::function<void()> work);
