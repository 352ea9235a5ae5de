#include "Tasks.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

namespace Tasks {

namespace {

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

} // namespace

bool isMainThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void run(std::function<void()> work)
{
    pool().start(std::move(work));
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
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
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

} // namespace Tasks

void runTask(std::function<void()> work) { Tasks::run(std::move(work)); }
void onMain(std::function<void()> work) { Tasks::onMain(std::move(work)); }
void afterDelay(int delayMs, const QObject *context, std::function<void()> work)
{
    Tasks::afterDelay(delayMs, context, std::move(work));
}
