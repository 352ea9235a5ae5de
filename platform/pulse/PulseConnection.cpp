#include "PulseConnection.h"

#include <QtGlobal>

#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <thread>

// A pa_mainloop on a thread of its own, locked and signalled like pa_threaded_mainloop, whose
// poll function paces the thread (see the header). pa_threaded_mainloop cannot be paced: it
// keeps its poll function to itself.
//
// The poll function runs without the lock. It first looks without waiting: whatever is ready
// is handled at once, so a wake-up drains everything that has arrived. Only when nothing is
// ready and the mainloop would block does it rest until `pace` after the last wake-up, on an
// eventfd that a waiting or stopping thread writes to, and never past the mainloop's own
// timeout (its next timer); then it blocks as usual.
class PulseConnection::PacedLoop
{
public:
    using Clock = std::chrono::steady_clock;

    explicit PacedLoop(std::chrono::milliseconds pace)
        : loop_(pa_mainloop_new()), interrupt_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), pace_(pace)
    {
        if (loop_)
            pa_mainloop_set_poll_func(loop_, &PacedLoop::poll, this);
    }
    ~PacedLoop()
    {
        stop();
        if (loop_)
            pa_mainloop_free(loop_);
        if (interrupt_ >= 0)
            ::close(interrupt_);
    }
    PacedLoop(const PacedLoop &) = delete;
    PacedLoop &operator=(const PacedLoop &) = delete;

    bool valid() const { return loop_ && interrupt_ >= 0; }
    pa_mainloop_api *api() const { return pa_mainloop_get_api(loop_); }

    void start()
    {
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "pulse-paced");
            std::lock_guard guard(mutex_);
            int ignored = 0;
            pa_mainloop_run(loop_, &ignored);
        });
    }
    void stop()
    {
        if (!thread_.joinable())
            return;
        ++urgent_; // never lowered again: the loop ends
        {
            std::lock_guard guard(mutex_);
            pa_mainloop_quit(loop_, 0);
        }
        interrupt();
        thread_.join();
    }

    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    void wait()
    {
        ++urgent_;
        interrupt();
        std::unique_lock held(mutex_, std::adopt_lock);
        changed_.wait(held);
        held.release(); // still locked: the caller's Lock unlocks it
        --urgent_;
    }
    void signal() { changed_.notify_all(); }

private:
    void interrupt()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(interrupt_, &one, sizeof(one));
    }

    // Rests for `duration` unless a thread is waiting or stopping, or starts to.
    void rest(std::chrono::milliseconds duration)
    {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(interrupt_, &count, sizeof(count)); // old news
        if (urgent_ > 0)
            return;
        pollfd interrupted{interrupt_, POLLIN, 0};
        ::poll(&interrupted, 1, int(duration.count()));
    }

    static int poll(pollfd *fds, unsigned long count, int timeoutMs, void *userdata)
    {
        auto *self = static_cast<PacedLoop *>(userdata);
        self->mutex_.unlock();
        int ready = ::poll(fds, count, 0);
        if (ready == 0 && timeoutMs != 0) {
            const auto now = Clock::now();
            if (now < self->resume_) {
                auto restFor = std::chrono::ceil<std::chrono::milliseconds>(self->resume_ - now);
                if (timeoutMs > 0)
                    restFor = std::min(restFor, std::chrono::milliseconds(timeoutMs));
                self->rest(restFor);
                if (timeoutMs > 0) {
                    const auto rested = std::chrono::ceil<std::chrono::milliseconds>(Clock::now() - now);
                    timeoutMs = int(std::max<std::int64_t>(0, timeoutMs - rested.count()));
                }
            }
            ready = ::poll(fds, count, timeoutMs);
            if (ready > 0)
                self->resume_ = Clock::now() + self->pace_;
        }
        const int error = errno;
        self->mutex_.lock();
        errno = error; // the mainloop reads it after a failure
        return ready;
    }

    pa_mainloop *loop_;
    const int interrupt_;
    const std::chrono::milliseconds pace_;
    // Held by the loop thread except while it polls or rests.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<int> urgent_{0}; // threads waiting for an answer, or stopping the loop
    Clock::time_point resume_;   // the loop thread's: when it may next wait for the server
    std::thread thread_;
};

PulseConnection::PulseConnection() = default;

std::shared_ptr<PulseConnection> PulseConnection::open(QString *error, std::chrono::milliseconds pace)
{
    std::shared_ptr<PulseConnection> connection(new PulseConnection);
    pa_mainloop_api *api = nullptr;
    if (pace.count() > 0) {
        connection->paced_ = std::make_unique<PacedLoop>(pace);
        if (!connection->paced_->valid()) {
            *error = QStringLiteral("pa_mainloop_new failed");
            return nullptr;
        }
        api = connection->paced_->api();
    } else {
        connection->mainloop_ = pa_threaded_mainloop_new();
        if (!connection->mainloop_) {
            *error = QStringLiteral("pa_threaded_mainloop_new failed");
            return nullptr;
        }
        api = pa_threaded_mainloop_get_api(connection->mainloop_);
    }
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Orvella");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "orvella");
    connection->context_ = pa_context_new_with_proplist(api, "Orvella", props);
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
    if (connection->paced_) {
        connection->paced_->start();
    } else if (pa_threaded_mainloop_start(connection->mainloop_) < 0) {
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
    stopThread();
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (mainloop_)
        pa_threaded_mainloop_free(mainloop_);
    paced_.reset();
}

void PulseConnection::stopThread()
{
    if (mainloop_)
        pa_threaded_mainloop_stop(mainloop_);
    else if (paced_)
        paced_->stop();
}

void PulseConnection::lock() const
{
    if (mainloop_)
        pa_threaded_mainloop_lock(mainloop_);
    else
        paced_->lock();
}

void PulseConnection::unlock() const
{
    if (mainloop_)
        pa_threaded_mainloop_unlock(mainloop_);
    else
        paced_->unlock();
}

void PulseConnection::wait() const
{
    if (mainloop_)
        pa_threaded_mainloop_wait(mainloop_);
    else
        paced_->wait();
}

void PulseConnection::signal() const
{
    if (mainloop_)
        pa_threaded_mainloop_signal(mainloop_, 0);
    else
        paced_->signal();
}

bool PulseConnection::subscribe(pa_subscription_mask_t mask, EventHandler handler)
{
    Lock lock(*this);
    handler_ = std::move(handler);
    pa_context_set_subscribe_callback(context_, &PulseConnection::eventCallback, this);
    // An operation that timed out is cancelled: the callback never runs after waitFor().
    struct Reply {
        const PulseConnection *connection;
        bool success = false;
    } reply{this};
    const bool done = waitFor(pa_context_subscribe(context_, mask, [](pa_context *, int success, void *userdata) {
        auto *reply = static_cast<Reply *>(userdata);
        reply->success = success != 0;
        reply->connection->signal();
    }, &reply));
    return done && reply.success;
}

std::chrono::milliseconds PulseConnection::replyTimeout()
{
    bool ok = false;
    const int set = qEnvironmentVariableIntValue("ORVELLA_SOUND_SERVER_REPLY_MS", &ok);
    return std::chrono::milliseconds(ok && set > 0 ? set : 1000);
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
    ready_.store(false, std::memory_order_release);
    if (PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)))
        pa_context_disconnect(context_);
}

bool PulseConnection::waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout) const
{
    if (done())
        return true;
    // A timer on the mainloop ends the wait, because the mainloop's own wait has no limit. The
    // timer alone says when the time is up: a deadline of our own, read from a second clock a
    // moment after the timer was set, would still lie ahead when the timer fired if this
    // thread was preempted in between, and the wait would then go on with nothing left to
    // wake it but libpulse's 30 s limit.
    struct Wake {
        const PulseConnection *connection;
        bool expired = false; // written and read with the lock held
    } wake{this};
    const auto usec = pa_usec_t(std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
    pa_time_event *timer = pa_context_rttime_new(context_, pa_rtclock_now() + usec,
                                                 [](pa_mainloop_api *, pa_time_event *, const timeval *, void *userdata) {
        auto *wake = static_cast<Wake *>(userdata);
        wake->expired = true;
        wake->connection->signal();
    }, &wake);
    if (!timer)
        return done();
    bool result = false;
    while (!(result = done()) && !wake.expired)
        wait();
    pa_mainloop_api *api = paced_ ? paced_->api() : pa_threaded_mainloop_get_api(mainloop_);
    api->time_free(timer);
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
    self->ready_.store(state == PA_CONTEXT_READY, std::memory_order_release);
    // A dropped connection cancels pending operations; waiters re-check their state.
    self->signal();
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
