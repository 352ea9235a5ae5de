#include "PulseConnection.h"

#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>

std::shared_ptr<PulseConnection> PulseConnection::open(QString *error)
{
    std::shared_ptr<PulseConnection> connection(new PulseConnection);
    connection->mainloop_ = pa_threaded_mainloop_new();
    if (!connection->mainloop_) {
        *error = QStringLiteral("pa_threaded_mainloop_new failed");
        return nullptr;
    }
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Orvella");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "orvella");
    connection->context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(connection->mainloop_),
                                                        "Orvella", props);
    pa_proplist_free(props);
    if (!connection->context_) {
        *error = QStringLiteral("pa_context_new failed");
        return nullptr;
    }
    pa_context_set_state_callback(connection->context_, &PulseConnection::stateCallback, connection.get());

    // No autospawn: a desktop session starts its sound server itself, and a daemon started by
    // us would outlive the program.
    if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        *error = QStringLiteral("pa_context_connect: ") + connection->lastError();
        return nullptr;
    }
    if (pa_threaded_mainloop_start(connection->mainloop_) < 0) {
        *error = QStringLiteral("pa_threaded_mainloop_start failed");
        return nullptr;
    }
    Lock lock(*connection);
    pa_context *context = connection->context_;
    connection->waitUntil([context] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))
                                             || pa_context_get_state(context) == PA_CONTEXT_READY; });
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY)
        return connection;
    *error = PA_CONTEXT_IS_GOOD(state) ? QStringLiteral("pa_context_connect: the sound server did not answer")
                                       : QStringLiteral("pa_context_connect: ") + connection->lastError();
    return nullptr; // the destructor runs after the lock is released
}

PulseConnection::~PulseConnection()
{
    if (mainloop_)
        pa_threaded_mainloop_stop(mainloop_);
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (mainloop_)
        pa_threaded_mainloop_free(mainloop_);
}

bool PulseConnection::isAlive() const
{
    Lock lock(*this);
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

void PulseConnection::subscribe(pa_subscription_mask_t mask, EventHandler handler)
{
    Lock lock(*this);
    handler_ = std::move(handler);
    pa_context_set_subscribe_callback(context_, &PulseConnection::eventCallback, this);
    waitFor(pa_context_subscribe(context_, mask, [](pa_context *, int, void *userdata) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(userdata), 0);
    }, mainloop_));
}

bool PulseConnection::waitFor(pa_operation *operation, std::chrono::milliseconds timeout) const
{
    if (!operation)
        return false;
    waitUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, timeout);
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        pa_operation_cancel(operation);
        abandon();
    }
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

void PulseConnection::abandon() const
{
    if (PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)))
        pa_context_disconnect(context_);
}

bool PulseConnection::waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout) const
{
    if (done())
        return true;
    // A timer on the mainloop wakes the wait when the time is up, because the mainloop's own
    // wait has no limit.
    // (on the monotonic clock, like our deadline).
    const auto usec = pa_usec_t(std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
    pa_time_event *wake = pa_context_rttime_new(context_, pa_rtclock_now() + usec,
                                                [](pa_mainloop_api *, pa_time_event *, const timeval *, void *userdata) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(userdata), 0);
    }, mainloop_);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool result = false;
    while (!(result = done()) && std::chrono::steady_clock::now() < deadline)
        pa_threaded_mainloop_wait(mainloop_);
    if (wake) {
        pa_mainloop_api *api = pa_threaded_mainloop_get_api(mainloop_);
        api->time_free(wake);
    }
    return result;
}

QString PulseConnection::lastError() const
{
    return QString::fromUtf8(pa_strerror(pa_context_errno(context_)));
}

void PulseConnection::stateCallback(pa_context *context, void *userdata)
{
    auto *self = static_cast<PulseConnection *>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    // A dropped connection cancels pending operations; waiters re-check their state.
    pa_threaded_mainloop_signal(self->mainloop_, 0);
    if ((state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) && self->handler_)
        self->handler_(-1, PA_INVALID_INDEX);
}

void PulseConnection::eventCallback(pa_context *, pa_subscription_event_type_t type, uint32_t index,
                                    void *userdata)
{
    auto *self = static_cast<PulseConnection *>(userdata);
    if (self->handler_)
        self->handler_(int(type), index);
}
