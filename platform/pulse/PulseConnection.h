#pragma once

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

// One connection to the sound server (PulseAudio, or PipeWire's PulseAudio server): a
// mainloop with its own thread and one context. Used only inside platform/pulse.
//
// Locking: every libpulse call on the context or on a stream made from it happens with the
// mainloop lock held (Lock below), except from libpulse callbacks, which already run on the
// mainloop thread with the lock held. Never take the lock on the mainloop thread.
//
// Pacing: the server hands a record stream every block its output renders, as it renders it:
// 100 and more blocks a second per stream when a call application asks for a short latency,
// and one wake-up of the mainloop thread each. A connection opened with a `pace` runs its own
// mainloop (pa_mainloop on a std::thread) whose thread, once it has handled a wake-up, rests
// until `pace` has passed since that wake-up before it looks at the server again, and then
// handles everything that arrived in one go: nothing is lost or reordered, it only arrives
// later, in batches. The rest ends at once when a thread waits on the connection (a request
// that expects an answer: start, stop, listings), when it is stopped, or when one of the
// mainloop's timers is due. For recordings that are drained every few seconds; never for
// playback or for the microphone, whose latency matters. Without a pace the connection is a
// pa_threaded_mainloop, and mainloop() returns it.
class PulseConnection final
{
public:
    // Connects and waits until the context is ready. Returns null, with a reason in `error`,
    // when the server cannot be reached. `pace` as above (zero: no pacing).
    static std::shared_ptr<PulseConnection> open(QString *error,
                                                 std::chrono::milliseconds pace = std::chrono::milliseconds(0));

    ~PulseConnection();
    PulseConnection(const PulseConnection &) = delete;
    PulseConnection &operator=(const PulseConnection &) = delete;

    // The threaded mainloop; null for a paced connection (use signal() and stopThread()).
    pa_threaded_mainloop *mainloop() const { return mainloop_; }
    pa_context *context() const { return context_; }

    // Wakes every thread waiting in waitFor()/waitUntil() to re-check (pa_threaded_mainloop_signal).
    void signal() const;

    // Stops the mainloop thread (lock not held, not on the mainloop thread): no callback runs
    // afterwards and the connection can no longer be used. Safe twice.
    void stopThread();

    // True while the context is connected. Never waits: a recording start asks it, and the
    // mainloop thread holds the lock through every callback it runs.
    bool isAlive() const { return ready_.load(std::memory_order_acquire); }

    // Called on the mainloop thread for every server event and when the connection drops
    // (type -1 then). Set once, before subscribe(). False when the server did not confirm the
    // subscription (refused it, or did not answer in time).
    using EventHandler = std::function<void(int facilityAndType, uint32_t index)>;
    bool subscribe(pa_subscription_mask_t mask, EventHandler handler);

    // How long any wait on the server may take: 1 s. A server that is stopped or hung accepts
    // the connection and then never answers; libpulse's own limit for that is 30 s.
    // ORVELLA_SOUND_SERVER_REPLY_MS replaces it (read at every wait): the test session, whose
    // sound server can take longer than a second to answer on a busy machine, sets a longer one.
    static std::chrono::milliseconds replyTimeout();

    // Waits (lock held) until `operation` has finished, then unrefs it. False when it was
    // cancelled, for example because the connection dropped, or did not finish in `timeout`:
    // it is cancelled then, so its callback never runs afterwards, and the connection is
    // abandoned.
    bool waitFor(pa_operation *operation, std::chrono::milliseconds timeout = replyTimeout()) const;

    // Waits (lock held) until `done()` holds, re-checking whenever the mainloop signals, for at
    // most `timeout`. Returns done()'s last value.
    bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = replyTimeout()) const;

    // Gives up on a server that did not answer in time (lock held): the context is
    // disconnected, so every later call on this connection fails at once and its owner opens
    // a new one.
    void abandon() const;

    class Lock
    {
    public:
        explicit Lock(const PulseConnection &connection) : connection_(connection) { connection_.lock(); }
        ~Lock() { connection_.unlock(); }
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        const PulseConnection &connection_;
    };

    // The last error of the context, as libpulse words it.
    QString lastError() const;

private:
    class PacedLoop;

    PulseConnection();
    void lock() const;
    void unlock() const;
    void wait() const; // lock held: releases it until signal()
    static void stateCallback(pa_context *context, void *userdata);
    static void eventCallback(pa_context *context, pa_subscription_event_type_t type, uint32_t index,
                              void *userdata);

    pa_threaded_mainloop *mainloop_ = nullptr; // or:
    std::unique_ptr<PacedLoop> paced_;
    pa_context *context_ = nullptr;
    EventHandler handler_;
    mutable std::atomic<bool> ready_{false}; // the context's state is PA_CONTEXT_READY
};
