#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <type_traits>
#include <utility>

// The program's way of running work off the main thread and coming back to it. Use these
// instead of ad-hoc threads:
//
//   runTask([] { return BackendClient::shared().fetchConfig(); },
//           this, [this](std::optional<QJsonObject> config) { apply(config); });
//
// A "task" runs on a shared pool whose threads may block (network, files); results come back
// to the main thread by a queued call.
//
// At exit, main() calls shutDown() while everything the tasks use still exists: it raises the
// stop flag, which long tasks (reading every meeting file, say) test between their steps to
// end early, and waits for the pool to empty. A task started after that still runs; its
// result is dropped with the main thread's event loop.
namespace Tasks {

// Runs `work` on the task pool.
void run(std::function<void()> work);

// Runs `work` on the main thread: queued (later) when called from another thread or when
// `queued` is true, at once when already on the main thread otherwise.
void onMain(std::function<void()> work, bool queued = false);

// Runs `work` on the main thread after `delayMs`; nothing happens when `context` was
// destroyed meanwhile.
void afterDelay(int delayMs, const QObject *context, std::function<void()> work);

// Blocks until every task queued so far has finished (tests and shutdown only).
void waitForAll();

// True once shutDown() began: a long task stops between two steps and returns what it has
// (its result is never used). Safe from any thread.
bool stopping();

// Raises the stop flag and waits, at most `limitMs`, until no task runs or waits to run; true
// when the pool emptied. Call from the main thread after its event loop ended; calling it
// again waits again (for tasks started by the teardown meanwhile).
bool shutDown(int limitMs);

// Lowers the stop flag again (tests that shut down and go on).
void resetForTests();

// The main thread's event loop must not run again: the display the program draws on is gone,
// and Qt ends the process from inside the loop when it sees that. Waits on the main thread that
// would run a loop (the meeting's wait for its last chunks) deliver only the work posted to the
// main thread then. Safe from any thread; never lowered.
void markEventLoopUnusable();
bool eventLoopUsable();

bool isMainThread();

} // namespace Tasks

void runTask(std::function<void()> work);
void onMain(std::function<void()> work);
void afterDelay(int delayMs, const QObject *context, std::function<void()> work);

// Runs `work` on the pool and hands its result to `then` on the main thread, unless
// `context` is gone by then.
template<typename Work, typename Then>
void runTask(Work work, const QObject *context, Then then)
{
    QPointer<const QObject> guard(context);
    using Result = std::invoke_result_t<Work>;
    if constexpr (std::is_void_v<Result>) {
        Tasks::run([work = std::move(work), then = std::move(then), guard]() mutable {
            work();
            Tasks::onMain([then = std::move(then), guard]() mutable {
                if (guard)
                    then();
            }, true);
        });
    } else {
        Tasks::run([work = std::move(work), then = std::move(then), guard]() mutable {
            auto result = work();
            Tasks::onMain([then = std::move(then), guard, result = std::move(result)]() mutable {
                if (guard)
                    then(std::move(result));
            }, true);
        });
    }
}
