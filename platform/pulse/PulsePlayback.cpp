#include "PulsePlayback.h"

#include "PulseConnection.h"

#include <pulse/stream.h>

#include <climits>
#include <vector>

namespace {
constexpr int leadMs = 30;
}

// One sound: its stream and the drain request that tells us when it has been heard. Owned by
// the PulsePlayback while it is the current sound; freed on the mainloop thread when drained,
// or by the next sound, which cuts it off.
struct PulsePlayback::Stream {
    PulsePlayback *owner = nullptr;
    pa_stream *stream = nullptr;
    pa_operation *drain = nullptr;

    ~Stream()
    {
        if (drain) {
            pa_operation_cancel(drain);
            pa_operation_unref(drain);
        }
        if (stream) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
    }
};

PulsePlayback::PulsePlayback() = default;

PulsePlayback::~PulsePlayback()
{
    std::lock_guard guard(mutex_);
    if (connection_) {
        PulseConnection::Lock lock(*connection_);
        cutCurrent();
    }
}

std::shared_ptr<PulseConnection> PulsePlayback::connection(QString *error)
{
    if (connection_ && connection_->isAlive())
        return connection_;
    if (connection_) {
        // The server went away: drop what is left of the last sound with the old connection.
        PulseConnection::Lock lock(*connection_);
        cutCurrent();
    }
    connection_.reset();
    QString reason;
    connection_ = PulseConnection::open(&reason);
    if (!connection_ && error)
        *error = reason;
    return connection_;
}

void PulsePlayback::cutCurrent()
{
    delete current_;
    current_ = nullptr;
}

void PulsePlayback::streamState(pa_stream *, void *userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(userdata), 0);
}

void PulsePlayback::drained(pa_stream *, int, void *userdata)
{
    // On the mainloop thread, lock held. Only this sound's own stream is closed: a newer sound
    // that replaced it keeps playing.
    auto *sound = static_cast<Stream *>(userdata);
    pa_operation_unref(sound->drain);
    sound->drain = nullptr;
    if (sound->owner->current_ == sound)
        sound->owner->current_ = nullptr;
    delete sound;
}

bool PulsePlayback::play(std::span<const float> samples, int sampleRate, QString *error)
{
    if (samples.empty() || sampleRate <= 0)
        return false;
    const size_t bytes = samples.size_bytes();
    if (bytes > size_t(INT_MAX))
        return false;

    std::lock_guard guard(mutex_);
    const std::shared_ptr<PulseConnection> conn = connection(error);
    if (!conn)
        return false;

    PulseConnection::Lock lock(*conn);
    cutCurrent();

    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(sampleRate), 1};
    auto sound = std::make_unique<Stream>();
    sound->owner = this;
    sound->stream = pa_stream_new(conn->context(), "Orvella interface sound", &spec, nullptr);
    if (!sound->stream) {
        if (error)
            *error = QStringLiteral("pa_stream_new: ") + conn->lastError();
        return false;
    }
    pa_stream_set_state_callback(sound->stream, &PulsePlayback::streamState, conn->mainloop());

    // The server's default buffer (about two seconds): the stream starts once the sound is
    // written and drained, and the sink keeps its usual latency. A buffer sized to the sound
    // made the server shrink the sink's latency to a few milliseconds for a short tone, and
    // PulseAudio then dropped or clipped its start.
    if (pa_stream_connect_playback(sound->stream, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0) {
        if (error)
            *error = QStringLiteral("pa_stream_connect_playback: ") + conn->lastError();
        return false;
    }
    pa_stream *stream = sound->stream;
    conn->waitUntil([stream] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (pa_stream_get_state(stream) != PA_STREAM_READY) {
        if (error)
            *error = QStringLiteral("the sound server did not open the playback stream: ") + conn->lastError();
        return false;
    }
    // A lead of silence first: a sink that wakes from suspend, or that rewinds what it had
    // already mixed to take in a new stream, loses the first milliseconds of a stream; with
    // the lead they are silence, and a 25 ms tone keeps its start.
    const std::vector<float> lead(size_t(sampleRate) * leadMs / 1000, 0.f);
    if (pa_stream_write(stream, lead.data(), lead.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE) < 0
        || pa_stream_write(stream, samples.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        if (error)
            *error = QStringLiteral("pa_stream_write: ") + conn->lastError();
        return false;
    }
    // Draining also starts a sound shorter than the server's start threshold.
    sound->drain = pa_stream_drain(stream, &PulsePlayback::drained, sound.get());
    if (!sound->drain) {
        if (error)
            *error = QStringLiteral("pa_stream_drain: ") + conn->lastError();
        return false;
    }
    current_ = sound.release();
    return true;
}

void PulsePlayback::stop()
{
    std::lock_guard guard(mutex_);
    if (!connection_)
        return;
    PulseConnection::Lock lock(*connection_);
    cutCurrent();
}

bool PulsePlayback::isPlaying() const
{
    std::lock_guard guard(mutex_);
    if (!connection_)
        return false;
    PulseConnection::Lock lock(*connection_);
    return current_ != nullptr;
}
