/*
 * Passes work to the main thread through a locked queue and starts pool tasks with a hand-over
 * ThreadSanitizer can follow. post() appends an item and then requests one drain(), which takes
 * one item from the front, so wake-ups and items stay matched.
 */
#include "MainThreadQueue.h"

#include "Tasks.h"

#include <QCoreApplication>

#include <memory>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
#endif

MainThreadQueue &MainThreadQueue::shared()
{
    // Lives as long as the process: queued work may still arrive while the application shuts
    // down. Its thread is the application's, wherever it is first used.
    static MainThreadQueue *queue = [] {
        auto *created = new MainThreadQueue;
        // Without an application object the queue stays on the thread that created it.
        if (auto *app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        return created;
    }();
    return *queue;
}

void MainThreadQueue::post(std::function<void()> work)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    // The slot is looked up by its name at run time, so renaming drain() means changing this
    // string too.
    QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
}

void MainThreadQueue::drain()
{
    std::function<void()> work;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty())
            return;
        work = std::move(queue_.front());
        queue_.pop_front();
    }
    // Runs after the lock is released, so the work may itself call post() without deadlocking on
    // the non-recursive mutex.
    work();
}

void runTracedTask(std::function<void()> work)
{
    auto *job = new std::function<void()>(std::move(work));
#if defined(__SANITIZE_THREAD__)
    __tsan_release(job);
#endif
    Tasks::run([job] {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(job);
#endif
        // Takes ownership before the call, so the job is freed even if the work throws.
        const std::unique_ptr<std::function<void()>> owned(job);
        (*owned)();
    });
}
