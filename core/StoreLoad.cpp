/*
 * Runs a load function once, on whichever thread asks first, while other callers of ensure() wait.
 * The mutex guards the state, the loading thread's id and the queued flag. loaded_ repeats Done as
 * an atomic, so later calls skip the lock.
 */
#include "StoreLoad.h"

#include "Tasks.h"

#include <thread>

StoreLoad::StoreLoad(std::function<void()> load)
    : load_(std::move(load))
{
}

StoreLoad::~StoreLoad()
{
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return !taskQueued_; });
}

void StoreLoad::startInBackground()
{
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::NotBegun || taskQueued_)
            return;
        taskQueued_ = true;
    }
    Tasks::run([this] {
        ensure();
        // The last touch of this object: the destructor takes the mutex after it.
        std::lock_guard lock(mutex_);
        taskQueued_ = false;
        done_.notify_all();
    });
}

void StoreLoad::ensure()
{
    if (loaded())
        return;
    std::unique_lock lock(mutex_);
    if (state_ == State::Running) {
        if (loader_ == std::this_thread::get_id())
            return; // the load itself (its own save, say) sees what it has read so far
        done_.wait(lock, [this] { return state_ == State::Done; });
        return;
    }
    if (state_ == State::Done)
        return;
    state_ = State::Running;
    loader_ = std::this_thread::get_id();
    // Unlocked because the load may call back into ensure() or readyOrWaitOffMain(), which take
    // this mutex and recognise their own thread by loader_.
    lock.unlock();
    load_();
    lock.lock();
    state_ = State::Done;
    // Release order pairs with the acquire in loaded(): a thread that reads true also sees what
    // the load wrote.
    loaded_.store(true, std::memory_order_release);
    done_.notify_all();
}

bool StoreLoad::readyOrWaitOffMain()
{
    if (loaded())
        return true;
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::Running && loader_ == std::this_thread::get_id())
            return true;
    }
    if (Tasks::isMainThread())
        return false;
    ensure();
    return true;
}
