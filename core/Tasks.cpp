#include "Tasks.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <mutex>

#if defined(__SANITIZE_THREAD__)
#define ORVELLA_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVELLA_TSAN 1
#endif
#endif
#ifndef ORVELLA_TSAN
#define ORVELLA_TSAN 0
#endif
#if ORVELLA_TSAN
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
#endif

namespace Tasks {

namespace {

std::atomic<bool> stopFlag{false};
std::atomic<bool> loopUnusable{false};

QThreadPool &pool()
{
    // Tasks block on the network and on files, so the pool is larger than the core count.
    static QThreadPool *p = [] {
        auto *pool = new QThreadPool;
        pool->setMaxThreadCount(qMax(16, QThread::idealThreadCount() * 2));
        pool->setExpiryTimeout(30'000);
        return pool;
    }();
    return *p;
}

#if ORVELLA_TSAN
// The posted-event queue is guarded by a Qt lock ThreadSanitizer cannot see, so a function
// handed to the main thread through invokeMethod looks raced between the thread that built it
// and the main thread that runs it. In sanitizer builds the function travels in an event of
// ours whose address carries the happens-before note from postEvent to delivery.
class MainCallEvent : public QEvent
{
public:
    static QEvent::Type eventType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    explicit MainCallEvent(std::function<void()> work)
        : QEvent(eventType()), work(std::move(work))
    {
    }
    std::function<void()> work;
};

class MainCallReceiver : public QObject
{
public:
    bool event(QEvent *event) override
    {
        // Before anything reads the event, its type included.
        __tsan_acquire(event);
        if (event->type() != MainCallEvent::eventType())
            return QObject::event(event);
        auto work = std::move(static_cast<MainCallEvent *>(event)->work);
        work();
        return true;
    }
};

QObject *mainCallReceiver(QCoreApplication *app)
{
    // Lives on the main thread for the life of the process (sanitizer builds only); made
    // again should a test make a second application object.
    static std::mutex lock;
    static QCoreApplication *owner = nullptr;
    static MainCallReceiver *receiver = nullptr;
    std::lock_guard guard(lock);
    if (!receiver || owner != app) {
        receiver = new MainCallReceiver;
        receiver->moveToThread(app->thread());
        owner = app;
    }
    return receiver;
}
#endif

} // namespace

bool isMainThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void run(std::function<void()> work)
{
#if ORVELLA_TSAN
    // The pool hands work to its threads under Qt's own futex-based lock, which
    // ThreadSanitizer cannot see (Qt is not instrumented): without this note every object a
    // task reads, made before run(), looks raced. Everything before run() happens before the
    // task starts, which the pool's lock guarantees.
    static char handOver;
    std::function<void()> job = [work = std::move(work)]() mutable {
        __tsan_acquire(&handOver);
        work();
    };
    __tsan_release(&handOver);
    pool().start(std::move(job));
#else
    pool().start(std::move(work));
#endif
}

void onMain(std::function<void()> work, bool queued)
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return;
    if (!queued && isMainThread()) {
        work();
        return;
    }
#if ORVELLA_TSAN
    auto *event = new MainCallEvent(std::move(work));
    __tsan_release(event);
    QCoreApplication::postEvent(mainCallReceiver(app), event);
#else
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
#endif
}

void afterDelay(int delayMs, const QObject *context, std::function<void()> work)
{
    onMain([delayMs, guard = QPointer<const QObject>(context), hadContext = context != nullptr,
            work = std::move(work)]() mutable {
        const QObject *target = hadContext ? guard.data() : QCoreApplication::instance();
        if (!target)
            return;
        QTimer::singleShot(delayMs, target, std::move(work));
    });
}

void waitForAll()
{
    pool().waitForDone();
}

bool stopping()
{
    return stopFlag.load(std::memory_order_relaxed);
}

bool shutDown(int limitMs)
{
    stopFlag.store(true, std::memory_order_relaxed);
    return pool().waitForDone(limitMs);
}

void resetForTests()
{
    stopFlag.store(false, std::memory_order_relaxed);
}

void markEventLoopUnusable()
{
    loopUnusable.store(true);
}

bool eventLoopUsable()
{
    return !loopUnusable.load();
}

} // namespace Tasks

void runTask(std::function<void()> work) { Tasks::run(std::move(work)); }
void onMain(std::function<void()> work) { Tasks::onMain(std::move(work)); }
void afterDelay(int delayMs, const QObject *context, std::function<void()> work)
{
    Tasks::afterDelay(delayMs, context, std::move(work));
}
