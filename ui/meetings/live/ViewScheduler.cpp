/*
 * Runs a function after a delay, either on Qt's single-shot timers or through a delayed-call
 * function given by the caller, with the timers as the fallback when that function is empty.
 */
#include "ViewScheduler.h"

#include <QTimer>

namespace {

class QtTimers final : public ViewScheduler
{
public:
    void after(int delayMs, std::function<void()> work) override
    {
        QTimer::singleShot(delayMs, std::move(work));
    }
};

class OverAfterDelay final : public ViewScheduler
{
public:
    OverAfterDelay(AfterDelay afterDelay, const QObject *context) : afterDelay_(std::move(afterDelay)), context_(context) {}
    void after(int delayMs, std::function<void()> work) override
    {
        afterDelay_(delayMs, context_, std::move(work));
    }

private:
    AfterDelay afterDelay_;
    // Not owned and not dereferenced here: it is only handed on to afterDelay_ with each call.
    const QObject *context_;
};

} // namespace

std::shared_ptr<ViewScheduler> ViewScheduler::qtTimers()
{
    return std::make_shared<QtTimers>();
}

std::shared_ptr<ViewScheduler> ViewScheduler::over(AfterDelay afterDelay, const QObject *context)
{
    if (!afterDelay)
        return qtTimers();
    return std::make_shared<OverAfterDelay>(std::move(afterDelay), context);
}
