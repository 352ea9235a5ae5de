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
};
