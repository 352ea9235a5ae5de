#include "PulsePlayback.h"

#include "PulseConnection.h"

#include <pulse/stream.h>

#include <climits>
#include <vector>

namespace {
constexpr int leadMs = 30;
}

// The kept stream. Its members are read and written with the connection's mainloop lock held
// (drained() runs on the mainloop thread, which holds it).
struct PulsePlayback::Stream {
    pa_stream *stream = nullptr;
    int sampleRate = 0;
    pa_operation *drain = nullptr; // the drain of the sound playing; none between sounds
    bool playing = false;

    void cancelDrain()
    {
        if (!drain)
            return;
        pa_operation_cancel(drain);
        pa_operation_unref(drain);
        drain = nullptr;
    }
    ~Stream()
    {
        cancelDrain();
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
    close();
}

void PulsePlayback::close()
{
    if (connection_ && stream_) {
        PulseConnection::Lock lock(*connection_);
        stream_.reset();
    }
    stream_.reset();
}

std::shared_ptr<PulseConnection> PulsePlayback::connection(QString *error)
{
    if (connection_ && connection_->isAlive())
        return connection_;
    // The server went away: what is left of the stream goes with the old connection.
    close();
    connection_.reset();
    QString reason;
    connection_ = PulseConnection::open(&reason);
    if (!connection_ && error)
        *error = reason;
    return connection_;
}

bool PulsePlayback::ready(int sampleRate) const
{
    if (!connection_ || !connection_->isAlive() || !stream_ || stream_->sampleRate != sampleRate)
        return false;
    PulseConnection::Lock lock(*connection_);
    return pa_stream_get_state(stream_->stream) == PA_STREAM_READY;
}

bool PulsePlayback::open(int sampleRate, QString *error)
{
    if (ready(sampleRate))
        return true;
    const std::shared_ptr<PulseConnection> conn = connection(error);
    if (!conn)
        return false;
    PulseConnection::Lock lock(*conn);
    stream_.reset();

    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(sampleRate), 1};
    auto kept = std::make_unique<Stream>();
    kept->sampleRate = sampleRate;
    kept->stream = pa_stream_new(conn->context(), "Orvella interface sound", &spec, nullptr);
    if (!kept->stream) {
        if (error)
            *error = QStringLiteral("pa_stream_new: ") + conn->lastError();
        return false;
    }
    pa_stream_set_state_callback(kept->stream, [](pa_stream *, void *userdata) {
        static_cast<PulseConnection *>(userdata)->signal();
    }, conn.get());
    // Corked from the start: it takes no time of the server until a sound comes. The server's
    // default buffer (about two seconds): a buffer sized to a short tone made the server shrink
    // the sink's latency to a few milliseconds, and PulseAudio then dropped or clipped its start.
    if (pa_stream_connect_playback(kept->stream, nullptr, nullptr, PA_STREAM_START_CORKED, nullptr, nullptr) < 0) {
        if (error)
            *error = QStringLiteral("pa_stream_connect_playback: ") + conn->lastError();
        return false;
    }
    pa_stream *stream = kept->stream;
    conn->waitUntil([stream] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (pa_stream_get_state(stream) != PA_STREAM_READY) {
        if (error)
            *error = QStringLiteral("the sound server did not open the playback stream: ") + conn->lastError();
        return false;
    }
    stream_ = std::move(kept);
    return true;
}

void PulsePlayback::drained(pa_stream *, int, void *userdata)
{
    // On the mainloop thread, lock held; only the drain of the newest sound can get here (an
    // older one was cancelled when the newer sound came): the stream rests until the next.
    auto *kept = static_cast<Stream *>(userdata);
    pa_operation_unref(kept->drain);
    kept->drain = nullptr;
    kept->playing = false;
    if (pa_operation *cork = pa_stream_cork(kept->stream, 1, nullptr, nullptr))
        pa_operation_unref(cork);
}

void PulsePlayback::start(std::span<const float> samples)
{
    Stream &kept = *stream_;
    // The sound still playing is cut off: its drain will not report, what is left of it goes.
    kept.cancelDrain();
    if (pa_operation *flush = pa_stream_flush(kept.stream, nullptr, nullptr))
        pa_operation_unref(flush);
    // A lead of silence first: a sink that wakes from suspend, or that rewinds what it had
    // already mixed to take in a new stream, loses the first milliseconds of a stream; with
    // the lead they are silence, and a 25 ms tone keeps its start.
    const std::vector<float> lead(size_t(kept.sampleRate) * leadMs / 1000, 0.f);
    if (pa_stream_write(kept.stream, lead.data(), lead.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE) < 0
        || pa_stream_write(kept.stream, samples.data(), samples.size_bytes(), nullptr, 0, PA_SEEK_RELATIVE) < 0)
        return;
    if (pa_operation *uncork = pa_stream_cork(kept.stream, 0, nullptr, nullptr))
        pa_operation_unref(uncork);
    // Draining also starts a sound shorter than the server's start threshold; its end corks the
    // stream again.
    kept.drain = pa_stream_drain(kept.stream, &PulsePlayback::drained, &kept);
    kept.playing = kept.drain != nullptr;
}

bool PulsePlayback::prepare(int sampleRate, QString *error)
{
    if (sampleRate <= 0)
        return false;
    std::lock_guard guard(mutex_);
    return open(sampleRate, error);
}

bool PulsePlayback::play(std::span<const float> samples, int sampleRate, QString *error)
{
    if (samples.empty() || sampleRate <= 0 || samples.size_bytes() > size_t(INT_MAX))
        return false;
    std::lock_guard guard(mutex_);
    if (!open(sampleRate, error))
        return false;
    PulseConnection::Lock lock(*connection_);
    start(samples);
    return true;
}

bool PulsePlayback::playIfReady(std::span<const float> samples, int sampleRate)
{
    if (samples.empty() || sampleRate <= 0 || samples.size_bytes() > size_t(INT_MAX))
        return false;
    std::unique_lock guard(mutex_, std::try_to_lock);
    if (!guard.owns_lock() || !ready(sampleRate))
        return false;
    PulseConnection::Lock lock(*connection_);
    start(samples);
    return true;
}

void PulsePlayback::stop()
{
    std::lock_guard guard(mutex_);
    if (!connection_ || !stream_)
        return;
    PulseConnection::Lock lock(*connection_);
    if (!stream_->playing)
        return;
    stream_->cancelDrain();
    stream_->playing = false;
    if (pa_operation *flush = pa_stream_flush(stream_->stream, nullptr, nullptr))
        pa_operation_unref(flush);
    if (pa_operation *cork = pa_stream_cork(stream_->stream, 1, nullptr, nullptr))
        pa_operation_unref(cork);
}

bool PulsePlayback::isPlaying() const
{
    std::lock_guard guard(mutex_);
    if (!connection_ || !stream_)
        return false;
    PulseConnection::Lock lock(*connection_);
    return stream_->playing;
}
