#include "CallActivityWatch.h"

#include "Tasks.h"

bool CallActivityWatch::armSince(quint64 since, std::function<void()> wake)
{
    std::lock_guard lock(mutex_);
    // noteActivity() bumps the generation before it looks for `wake`, so an activity either
    // shows here or finds `wake` armed.
    if (generation_.load() != since) {
        wake_ = nullptr;
        return false;
    }
    wake_ = std::move(wake);
    return true;
}

void CallActivityWatch::disarm()
{
    std::lock_guard lock(mutex_);
    wake_ = nullptr;
}

void CallActivityWatch::noteActivity()
{
    ++generation_;
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        wake = std::exchange(wake_, nullptr);
    }
    if (wake)
        Tasks::onMain(std::move(wake), true);
}
