#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The one reading of a shared store's file, off the main thread. A store of the user's data
// grows with the years (ten thousand words read and indexed take a third of a second), so the
// program's instance is made empty, at once, wherever it is first named, and reads its file on
// a task:
//
//   StoreLoad load_{[this] { load(); }};
//   load_.startInBackground();            // when the shared instance is made
//   ...
//   if (!load_.readyOrWaitOffMain())      // in a read: the main thread never waits
//       return {};                        //   (nothing loaded yet: an empty store)
//   load_.ensure();                       // in a change: whoever changes first waits
//
// Whoever needs the contents first runs the load if no task has begun it, or waits for the task
// that has; it runs once. The load itself may use the store's own reads and writes: on its thread
// they see the contents read so far and wait for nothing. A store that was read before its load
// ended tells its readers when the contents arrive (its change signal), so a view shows them then.
//
// The task that startInBackground() queued uses the store until it ends, whoever ran the load: the
// destructor waits for it (declare the StoreLoad last, so it goes first). At exit the program's
// shared stores go after main(), while the pool's threads still run.
class StoreLoad final
{
public:
    explicit StoreLoad(std::function<void()> load);

    ~StoreLoad();

    StoreLoad(const StoreLoad &) = delete;
    StoreLoad &operator=(const StoreLoad &) = delete;

    // Runs the load on the task pool unless it has begun. Any thread.
    void startInBackground();

    // Returns once the load has run: runs it here when nobody has begun it, else waits for it.
    void ensure();

    // True when loaded; off the main thread, loads (or waits) first. The main thread gets false
    // until the load has ended, and never waits.
    bool readyOrWaitOffMain();

    bool loaded() const { return loaded_.load(std::memory_order_acquire); }

private:
    enum class State { NotBegun, Running, Done };

    std::function<void()> load_;
    std::mutex mutex_;
    std::condition_variable done_;
    State state_ = State::NotBegun;
    std::thread::id loader_;   // the thread running the load
    std::atomic<bool> loaded_ = false;
    bool taskQueued_ = false;  // a task of startInBackground() has not ended
};
