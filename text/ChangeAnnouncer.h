#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>

// Delivers a shared store's change signal on the main thread, where its listeners (the windows'
// view models) live. A change made on the main thread is announced at once, before the changing
// call returns; one made on another thread (a dictation's task, a load moved to the pool) is
// handed to the main thread without waiting for it. Listeners read the store when they hear the
// signal, so changes made off the main thread while one announcement is on its way share it.
// An announcement still on its way when the owner goes is dropped with it. Without an application
// object (tools, fuzzing) the signal is emitted on the caller's thread.
//
// Call announce() after the change, with no lock of the store held: a listener on the main
// thread reads the store from inside the call.
class ChangeAnnouncer final
{
public:
    // `emitChange` emits the owner's signal; the owner outlives this object (it is a member).
    ChangeAnnouncer(QObject *owner, std::function<void()> emitChange);

    ChangeAnnouncer(const ChangeAnnouncer &) = delete;
    ChangeAnnouncer &operator=(const ChangeAnnouncer &) = delete;

    // Safe from any thread; never blocks on the main thread.
    void announce();

private:
    QObject *const owner_;
    const std::function<void()> emitChange_;
    std::atomic<bool> queued_ = false; // an announcement is on its way to the main thread
};
