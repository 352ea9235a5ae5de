#include "StoreLoad.h"

#include "Tasks.h"

StoreLoad::StoreLoad(std::function<void()> load)
    : load_(std::move(load))
{
}

void StoreLoad::startInBackground()
{
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::NotBegun)
            return;
    }
    Tasks::run([this] { ensure(); });
}

void StoreLoad::ensure()
{
    if (loaded())
        return;
    std::unique_lock lock(mutex_);
    if (state_ == State::Running) {
        done_.wait(lock, [this] { return state_ == State::Done; });
        return;
    }
    if (state_ == State::Done)
        return;
    state_ = State::Running;
    lock.unlock();
    load_();
    lock.lock();
    state_ = State::Done;
    loaded_.store(true, std::memory_order_release);
    done_.notify_all();
}

bool StoreLoad::readyOrWaitOffMain()
{
    if (loaded())
        return true;
    if (Tasks::isMainThread())
        return false;
    ensure();
    return true;
}
