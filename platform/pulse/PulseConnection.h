#pragma once

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

// One connection to the sound server (PulseAudio, or PipeWire's PulseAudio server): a
// threaded mainloop with its own thread and one context. Used only inside platform/pulse.
//
// Locking: every libpulse call on the context or on a stream made from it happens with the
// mainloop lock held (Lock below), except from libpulse callbacks, which already run on the
// mainloop thread with the lock held. Never take the lock on the mainloop thread.
class PulseConnection final
{
public:
    // Connects and waits until the context is ready. Returns null, with a reason in `error`,
    // when the server cannot be reached.
    static std::shared_ptr<PulseConnection> open(QString *error);

    ~PulseConnection();
    PulseConnection(const PulseConnection &) = delete;
    PulseConnection &operator=(const PulseConnection &) = delete;

    pa_threaded_mainloop *mainloop() const { return mainloop_; }
    pa_context *context() const { return context_; }

    // True while the context is connected. Takes the lock: do not call with it held.
    bool isAlive() const;

    // Called on the mainloop thread for every server event and when the connection drops
    // (type -1 then). Set once, before subscribe().
    using EventHandler = std::function<void(int facilityAndType, uint32_t index)>;
    void subscribe(pa_subscription_mask_t mask, EventHandler handler);

    // How long any wait on the server may take. A server that is stopped or hung accepts the
    // connection and then never answers; libpulse's own limit for that is 30 s.
    static constexpr std::chrono::milliseconds replyTimeout{1000};

    // Waits (lock held) until `operation` has finished, then unrefs it. False when it was
    // cancelled, for example because the connection dropped, or did not finish in `timeout`:
    // it is cancelled then, so its callback never runs afterwards, and the connection is
    // abandoned.
    bool waitFor(pa_operation *operation, std::chrono::milliseconds timeout = replyTimeout) const;

    // Waits (lock held) until `done()` holds, re-checking whenever the mainloop signals, for at
    // most `timeout`. Returns done()'s last value.
    bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = replyTimeout) const;

    // Gives up on a server that did not answer in time (lock held): the context is
    // disconnected, so every later call on this connection fails at once and its owner opens
    // a new one.
    void abandon() const;

    class Lock
    {
    public:
        explicit Lock(const PulseConnection &connection) : mainloop_(connection.mainloop_)
        {
            pa_threaded_mainloop_lock(mainloop_);
        }
        ~Lock() { pa_threaded_mainloop_unlock(mainloop_); }
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        pa_threaded_mainloop *mainloop_;
    };

    // The last error of the context, as libpulse words it.
    QString lastError() const;

private:
    PulseConnection() = default;
    static void stateCallback(pa_context *context, void *userdata);
    static void eventCallback(pa_context *context, pa_subscription_event_type_t type, uint32_t index,
                              void *userdata);

    pa_threaded_mainloop *mainloop_ = nullptr;
    pa_context *context_ = nullptr;
    EventHandler handler_;
};
