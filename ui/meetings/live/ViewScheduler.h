#pragma once

#include <QObject>

#include <functional>
#include <memory>

// Delayed work of the meeting views (the Copied label's 1.5 s, the e-mail status's 3.0 s),
// behind an interface so that tests step time themselves. Main thread only.
class ViewScheduler
{
public:
    virtual ~ViewScheduler() = default;
    // Runs `work` on the main thread after `delayMs`; nothing cancels it. `work` must check
    // that what it touches still exists.
    virtual void after(int delayMs, std::function<void()> work) = 0;

    // Qt's timers on the main thread.
    static std::shared_ptr<ViewScheduler> qtTimers();
    // Over a delayed-call function of the program's kind (MeetingTabServices::afterDelay),
    // whose work is dropped once `context` is gone.
    using AfterDelay = std::function<void(int delayMs, const QObject *context, std::function<void()> work)>;
    static std::shared_ptr<ViewScheduler> over(AfterDelay afterDelay, const QObject *context);
};
