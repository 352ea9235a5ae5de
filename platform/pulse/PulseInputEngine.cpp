#include "PulseInputEngine.h"

#include "PulseConnection.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>

#include <algorithm>
#include <cstring>

PulseInputEngine::PulseInputEngine(std::shared_ptr<PulseConnection> connection, QString sourceName,
                                   Format format, const pa_channel_map &channelMap, InputKind kind)
    : connection_(std::move(connection))
    , source_(std::move(sourceName))
    , format_(format)
    , channelMap_(channelMap)
    , kind_(source_.isEmpty() && kind != InputKind::Unanswered ? InputKind::None : kind)
{
}

PulseInputEngine::~PulseInputEngine()
{
    if (!connection_)
        return;
    PulseConnection::Lock lock(*connection_);
    tap_ = nullptr;
    releaseStream();
}

void PulseInputEngine::installTap(std::size_t bufferFrames, Tap tap)
{
    if (!connection_) {
        tap_ = std::move(tap);
        return;
    }
    PulseConnection::Lock lock(*connection_);
    tap_ = std::move(tap);
    blockFrames_ = std::max<std::size_t>(bufferFrames, 1);
    block_.assign(blockFrames_, 0.0f);
    filled_ = 0;
}

void PulseInputEngine::removeTap()
{
    if (!connection_) {
        tap_ = nullptr;
        return;
    }
    // The tap runs with this lock held, so once we have it no tap call is in progress.
    PulseConnection::Lock lock(*connection_);
    tap_ = nullptr;
}

bool PulseInputEngine::start(QString *error)
{
    if (!connection_ || kind_ != InputKind::Microphone || format_.sampleRateHz <= 0) {
        *error = kind_ == InputKind::Monitor      ? QStringLiteral("%1 is the monitor of an output, not a microphone").arg(source_)
                 : kind_ == InputKind::Unanswered ? QStringLiteral("the sound server did not answer")
                                                  : QStringLiteral("no input device");
        return false;
    }
    PulseConnection::Lock lock(*connection_);
    if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY && !held_)
        return true;
    releaseStream(); // also one the server moved off the microphone: it records its source again
    if (pa_context_get_state(connection_->context()) != PA_CONTEXT_READY) {
        *error = QStringLiteral("the sound server connection is closed");
        return false;
    }

    // The source's own channels and map, so that the server passes the frames through unmixed.
    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(format_.sampleRateHz),
                        uint8_t(std::clamp(format_.channels, 1, int(PA_CHANNELS_MAX)))};
    const bool ownMap = pa_channel_map_valid(&channelMap_) && channelMap_.channels == spec.channels;
    if (!ownMap && spec.channels > 2)
        spec.channels = 2; // without its map a wider layout could be remixed anyway
    stream_ = pa_stream_new(connection_->context(), "Microphone", &spec, ownMap ? &channelMap_ : nullptr);
    if (!stream_) {
        *error = QStringLiteral("pa_stream_new: ") + connection_->lastError();
        return false;
    }
    pa_stream_set_state_callback(stream_, &PulseInputEngine::stateCallback, this);
    pa_stream_set_read_callback(stream_, &PulseInputEngine::readCallback, this);
    pa_stream_set_suspended_callback(stream_, &PulseInputEngine::suspendedCallback, this);
    pa_stream_set_moved_callback(stream_, &PulseInputEngine::movedCallback, this);
    pa_stream_set_overflow_callback(stream_, &PulseInputEngine::overflowCallback, this);
    pa_stream_set_event_callback(stream_, &PulseInputEngine::eventCallback, this);

    // Small fragments: the server hands over what the source recorded every ~20 ms instead of
    // in blocks of its own choosing (a null sink's monitor otherwise renders in 2 s blocks, and
    // a microphone's first data comes late), so the first word spoken after start is already
    // here when the user begins. The tap is still re-blocked into buffers of its own size.
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(pa_usec_to_bytes(fragmentUsec, &spec));
    const QByteArray device = source_.toUtf8();
    if (pa_stream_connect_record(stream_, device.constData(), &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
        *error = QStringLiteral("pa_stream_connect_record: ") + connection_->lastError();
        releaseStream();
        return false;
    }
    streams_.fetch_add(1, std::memory_order_relaxed);
    pa_stream *stream = stream_;
    connection_->waitUntil([stream] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    const pa_stream_state_t state = pa_stream_get_state(stream_);
    if (state != PA_STREAM_READY) {
        if (PA_STREAM_IS_GOOD(state))
            connection_->abandon();
        *error = PA_STREAM_IS_GOOD(state)
            ? QStringLiteral("pa_stream_connect_record(%1): the sound server did not answer").arg(source_)
            : QStringLiteral("pa_stream_connect_record(%1): %2").arg(source_, connection_->lastError());
        releaseStream();
        return false;
    }
    // Ready is not flowing: return once the first data is here, so that a recording started
    // now keeps what is said from now on. A source that stays silent longer (suspended
    // hardware waking up) still counts as started; its data follows.
    delivered_ = false;
    connection_->waitUntil([this] { return delivered_; });
    filled_ = 0;
    streamChannels_ = pa_stream_get_sample_spec(stream_)->channels;
    running_.store(true, std::memory_order_release);
    return true;
}

void PulseInputEngine::stop()
{
    if (!connection_)
        return;
    PulseConnection::Lock lock(*connection_);
    releaseStream();
}

void PulseInputEngine::releaseStream()
{
    running_.store(false, std::memory_order_release);
    filled_ = 0;
    held_ = false;
    endSourceQuery();
    if (!stream_)
        return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_suspended_callback(stream_, nullptr, nullptr);
    pa_stream_set_moved_callback(stream_, nullptr, nullptr);
    pa_stream_set_overflow_callback(stream_, nullptr, nullptr);
    pa_stream_set_event_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

void PulseInputEngine::stateCallback(pa_stream *stream, void *userdata)
{
    auto *self = static_cast<PulseInputEngine *>(userdata);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        self->running_.store(false, std::memory_order_release);
    pa_threaded_mainloop_signal(self->connection_->mainloop(), 0);
}

PulseInputEngine::Activity PulseInputEngine::activity() const
{
    Activity activity;
    activity.streams = streams_.load(std::memory_order_relaxed);
    activity.suspensions = suspensions_.load(std::memory_order_relaxed);
    activity.corkRequests = corkRequests_.load(std::memory_order_relaxed);
    activity.moves = moves_.load(std::memory_order_relaxed);
    activity.overflows = overflows_.load(std::memory_order_relaxed);
    activity.lastData = std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(lastData_.load(std::memory_order_relaxed)));
    return activity;
}

void PulseInputEngine::suspendedCallback(pa_stream *stream, void *userdata)
{
    if (pa_stream_is_suspended(stream) == 1)
        static_cast<PulseInputEngine *>(userdata)->suspensions_.fetch_add(1, std::memory_order_relaxed);
}

void PulseInputEngine::movedCallback(pa_stream *stream, void *userdata)
{
    auto *self = static_cast<PulseInputEngine *>(userdata);
    self->moves_.fetch_add(1, std::memory_order_relaxed);
    // Recorded on once the source it went to is known to be a microphone.
    self->held_ = true;
    self->endSourceQuery();
    self->sourceQuery_ = pa_context_get_source_info_by_index(self->connection_->context(), pa_stream_get_device_index(stream),
                                                             &PulseInputEngine::movedSourceCallback, self);
    if (!self->sourceQuery_)
        self->running_.store(false, std::memory_order_release); // nothing can tell: not recorded on
}

void PulseInputEngine::movedSourceCallback(pa_context *, const pa_source_info *info, int eol, void *userdata)
{
    auto *self = static_cast<PulseInputEngine *>(userdata);
    if (info && eol == 0) {
        const char *deviceClass = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_CLASS);
        const bool monitor = info->monitor_of_sink != PA_INVALID_INDEX
                             || (deviceClass && std::strcmp(deviceClass, "monitor") == 0);
        if (!monitor) {
            self->held_ = false;
            return;
        }
    }
    if (eol == 0 && !info)
        return;
    // The end of the answer: the source is a monitor, or went again before it could be told.
    if (self->held_)
        self->running_.store(false, std::memory_order_release);
    self->endSourceQuery();
}

void PulseInputEngine::endSourceQuery()
{
    if (!sourceQuery_)
        return;
    pa_operation_cancel(sourceQuery_);
    pa_operation_unref(sourceQuery_);
    sourceQuery_ = nullptr;
}

void PulseInputEngine::overflowCallback(pa_stream *, void *userdata)
{
    static_cast<PulseInputEngine *>(userdata)->overflows_.fetch_add(1, std::memory_order_relaxed);
}

void PulseInputEngine::eventCallback(pa_stream *, const char *name, pa_proplist *, void *userdata)
{
    if (name && std::strcmp(name, PA_STREAM_EVENT_REQUEST_CORK) == 0)
        static_cast<PulseInputEngine *>(userdata)->corkRequests_.fetch_add(1, std::memory_order_relaxed);
}

void PulseInputEngine::readCallback(pa_stream *stream, std::size_t, void *userdata)
{
    auto *self = static_cast<PulseInputEngine *>(userdata);
    self->lastData_.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    if (!self->delivered_) {
        self->delivered_ = true;
        pa_threaded_mainloop_signal(self->connection_->mainloop(), 0);
    }
    while (pa_stream_readable_size(stream) > 0) {
        const void *data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        // A hole (no data for a stretch) is kept as silence so that time stays true.
        if (!self->held_)
            self->append(static_cast<const float *>(data), bytes / (sizeof(float) * self->streamChannels_));
        pa_stream_drop(stream);
    }
}

void PulseInputEngine::append(const float *frames, std::size_t count)
{
    const std::size_t channels = streamChannels_;
    while (count > 0) {
        const std::size_t n = std::min(count, blockFrames_ - filled_);
        if (frames && channels == 1) {
            std::memcpy(block_.data() + filled_, frames, n * sizeof(float));
            frames += n;
        } else if (frames) {
            float *out = block_.data() + filled_;
            for (std::size_t i = 0; i < n; ++i)
                out[i] = frames[i * channels];
            frames += n * channels;
        } else {
            std::fill_n(block_.data() + filled_, n, 0.0f);
        }
        filled_ += n;
        count -= n;
        if (filled_ == blockFrames_) {
            filled_ = 0;
            if (tap_)
                tap_(block_.data(), blockFrames_);
        }
    }
}
