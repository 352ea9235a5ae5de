#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <mutex>

// Tells the call detector when a call may have begun, so that it polls only while something
// could be a call: a call application that joins a call opens a recording stream, and until
// some program records, no poll can find a call. SoundServerCallActivity (SystemCallEvidence.h)
// is the real one: the sound server's record-stream events. Tests note activity by hand.
//
// Each activity bumps `generation`. The detector reads it before gathering a poll's evidence;
// when that evidence shows nothing that could become a call, armSince() rests detection until
// the next activity, unless activity came in between, which the poll may have missed.
class CallActivityWatch
{
public:
    virtual ~CallActivityWatch() = default;

    // Makes sure activity is being watched, connecting again after a drop; false when it
    // cannot be (the detector then keeps polling). Worker thread, never twice at once.
    virtual bool watch() = 0;
    // Closes what watch() opened once detection is off. Worker thread.
    virtual void unwatch() {}

    // Main thread: whether detection is on. watch() opens nothing while it is off, and
    // unwatch() closes nothing while it is on, whatever order the tasks that call them run in.
    void setWanted(bool wanted) { wanted_ = wanted; }

    // Activity seen so far; any thread.
    quint64 generation() const { return generation_.load(); }

    // Main thread. Unless activity came after `since` (a generation() read earlier), `wake`
    // will run once, on the main thread, at the next activity, and true is returned; otherwise
    // nothing is armed and false is returned. A second call replaces the first's `wake`.
    bool armSince(quint64 since, std::function<void()> wake);
    // Main thread: `wake` will not run.
    void disarm();

protected:
    bool wanted() const { return wanted_.load(); }
    // Any thread: activity seen.
    void noteActivity();

private:
    std::atomic<quint64> generation_{0};
    std::atomic<bool> wanted_{false};
    std::mutex mutex_;
    std::function<void()> wake_; // mutex_
};
