#include "PulseMonitorCapture.h"

#include "PulseConnection.h"
#include "PulseProperties.h"

#include "AppLog.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// The server hands a recording each block its output renders, as soon as it is rendered, so
// the pace of the data is the output's: a call application asks for a short latency (10-20 ms
// blocks). Asking for at most 100 ms here only matters for programs that ask for more: a
// null sink or an idle output otherwise renders up to 2 s ahead in one block, and the level
// would move in jumps. The samples are drained every few seconds; the level is read 30 times
// a second.
constexpr pa_usec_t fragmentUsec = 100'000;

// So the connection is paced (see PulseConnection): its thread wakes at most every 40 ms and
// reads every block that arrived meanwhile, instead of waking for each block of each stream
// (a few hundred times a second on a call). The level still moves 25 times a second.
constexpr std::chrono::milliseconds readPace{40};

std::atomic<bool> fallbackLogged{false};

bool isOwnProcess(const pa_proplist *props)
{
    return pulseProperty(props, PA_PROP_APPLICATION_PROCESS_ID).toLongLong() == qint64(::getpid());
}

// A restricted recording that failed for one of these reasons lost its sink-input (gone, or
// moved to another sink); any other failure means the server refused the restriction.
bool sinkInputWentAway(int error)
{
    return error == PA_ERR_KILLED || error == PA_ERR_NOENTITY;
}

} // namespace

PulseMonitorCapture::PulseMonitorCapture(Handlers handlers) : handlers_(std::move(handlers)) {}

PulseMonitorCapture::~PulseMonitorCapture()
{
    stop();
}

std::optional<AppAudioError> PulseMonitorCapture::open()
{
    stop();
    QString reason;
    connection_ = PulseConnection::open(&reason, readPace);
    if (!connection_) {
        appLog(QStringLiteral("[Murmo] ERROR: Call audio: the sound server cannot be reached: ") + reason);
        return AppAudioError::soundServer(AppAudioError::Step::creatingCaptureDevice, PA_ERR_CONNECTIONREFUSED);
    }
    return std::nullopt;
}

std::optional<AppAudioError> PulseMonitorCapture::startWholeOutput()
{
    if (auto error = open())
        return error;
    std::optional<AppAudioError> error;
    {
        PulseConnection::Lock lock(*connection_);
        error = readSinks();
        if (!error && !sinks_.count(defaultSink_)) {
            appLog(QStringLiteral("[Murmo] ERROR: Call audio: there is no output to record"));
            error = AppAudioError::soundServer(AppAudioError::Step::findingOutput, PA_ERR_NOENTITY);
        }
        if (!error) {
            whole_ = true;
            connectRecording(wholeOutputKey, defaultSink_, false);
            error = waitUntilSettled();
        }
    }
    if (error)
        stop();
    return error;
}

std::optional<AppAudioError> PulseMonitorCapture::startTap(const std::set<std::uint32_t> &clients)
{
    if (clients.empty())
        return AppAudioError::noProcesses();
    if (auto error = open())
        return error;
    {
        PulseConnection::Lock lock(*connection_);
        clients_ = clients;
    }
    // Subscribed before the listing, so that a stream that appears meanwhile is not missed
    // (one seen twice is tapped once).
    connection_->subscribe(PA_SUBSCRIPTION_MASK_SINK_INPUT,
                           [this](int facilityAndType, std::uint32_t index) { onEvent(facilityAndType, index); });
    std::optional<AppAudioError> error;
    {
        PulseConnection::Lock lock(*connection_);
        error = readSinks();
        if (!error) {
            const bool listed = connection_->waitFor(pa_context_get_sink_input_info_list(connection_->context(),
                [](pa_context *, const pa_sink_input_info *info, int eol, void *userdata) {
                    auto *self = static_cast<PulseMonitorCapture *>(userdata);
                    if (info && eol == 0)
                        self->sinkInputSeen(*info);
                    if (eol != 0)
                        self->connection_->signal();
                }, this));
            if (!listed)
                error = AppAudioError::soundServer(AppAudioError::Step::readingCaptureDevice,
                                                   pa_context_errno(connection_->context()));
        }
        if (!error)
            error = waitUntilSettled();
    }
    if (error)
        stop();
    return error;
}

std::optional<AppAudioError> PulseMonitorCapture::readSinks()
{
    struct Reply {
        const PulseConnection *connection;
        std::map<std::uint32_t, SinkInfo> *sinks;
        QByteArray defaultName;
        std::uint32_t defaultIndex = PA_INVALID_INDEX;
    } reply{connection_.get(), &sinks_, {}};
    if (!connection_->waitFor(pa_context_get_server_info(connection_->context(),
            [](pa_context *, const pa_server_info *info, void *userdata) {
                auto *r = static_cast<Reply *>(userdata);
                if (info && info->default_sink_name)
                    r->defaultName = info->default_sink_name;
                r->connection->signal();
            }, &reply)))
        return AppAudioError::soundServer(AppAudioError::Step::findingOutput, pa_context_errno(connection_->context()));
    if (!connection_->waitFor(pa_context_get_sink_info_list(connection_->context(),
            [](pa_context *, const pa_sink_info *info, int eol, void *userdata) {
                auto *r = static_cast<Reply *>(userdata);
                if (info && eol == 0) {
                    (*r->sinks)[info->index] = sinkInfoOf(*info);
                    if (r->defaultName == info->name)
                        r->defaultIndex = info->index;
                }
                if (eol != 0)
                    r->connection->signal();
            }, &reply)))
        return AppAudioError::soundServer(AppAudioError::Step::readingOutput, pa_context_errno(connection_->context()));
    defaultSink_ = reply.defaultIndex;
    return std::nullopt;
}

PulseMonitorCapture::SinkInfo PulseMonitorCapture::sinkInfoOf(const pa_sink_info &info)
{
    SinkInfo sink;
    sink.monitor = info.monitor_source_name ? QString::fromUtf8(info.monitor_source_name)
                                            : QString::fromUtf8(info.name) + QStringLiteral(".monitor");
    sink.channelMap.resize(sizeof(pa_channel_map));
    std::memcpy(sink.channelMap.data(), &info.channel_map, sizeof(pa_channel_map));
    return sink;
}

bool PulseMonitorCapture::connectRecording(std::uint32_t key, std::uint32_t sinkIndex, bool restricted)
{
    const SinkInfo &sink = sinks_.at(sinkIndex);
    pa_channel_map map;
    std::memcpy(&map, sink.channelMap.data(), sizeof(map));
    // The sink's own channels and map: the server passes the frames through unmixed and the
    // channels are averaged here.
    const bool ownMap = pa_channel_map_valid(&map) != 0;
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(sampleRateHz), uint8_t(ownMap ? map.channels : 2)};
    pa_context *context = connection_->context();
    pa_stream *stream = pa_stream_new(context, restricted ? "Call audio" : "Output audio", &spec, ownMap ? &map : nullptr);
    if (!stream) {
        failedStatus_ = failedStatus_ ? failedStatus_ : pa_context_errno(context);
        return false;
    }
    if (restricted && pa_stream_set_monitor_stream(stream, key) < 0) {
        failedStatus_ = failedStatus_ ? failedStatus_ : pa_context_errno(context);
        pa_stream_unref(stream);
        return false;
    }
    Recording &recording = recordings_[key];
    recording = Recording{this, key, sinkIndex, stream, spec.channels, restricted, false};
    pa_stream_set_state_callback(stream, &PulseMonitorCapture::stateCallback, &recording);
    pa_stream_set_read_callback(stream, &PulseMonitorCapture::readCallback, &recording);
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(pa_usec_to_bytes(fragmentUsec, &spec));
    const QByteArray monitor = sink.monitor.toUtf8();
    // A restricted recording must end with its playback stream, never be moved: PipeWire's
    // PulseAudio server (with WirePlumber) otherwise links it to the default source - the
    // microphone, or the whole output - once the stream it taps has gone.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | (restricted ? PA_STREAM_DONT_MOVE : 0));
    if (pa_stream_connect_record(stream, monitor.constData(), &attr, flags) < 0) {
        failedStatus_ = failedStatus_ ? failedStatus_ : pa_context_errno(context);
        release(key);
        return false;
    }
    return true;
}

std::optional<AppAudioError> PulseMonitorCapture::waitUntilSettled()
{
    const bool settled = connection_->waitUntil([this] {
        if (!awaitingSink_.empty())
            return false;
        for (const auto &[key, recording] : recordings_) {
            const pa_stream_state_t state = pa_stream_get_state(recording.stream);
            if (state == PA_STREAM_CREATING || state == PA_STREAM_UNCONNECTED)
                return false;
        }
        return true;
    });
    if (!settled) {
        connection_->abandon();
        appLog(QStringLiteral("[Murmo] ERROR: Call audio: the sound server did not answer"));
        return AppAudioError::soundServer(AppAudioError::Step::startingCaptureDevice, PA_ERR_TIMEOUT);
    }
    if (failedStatus_ != 0) {
        appLog(QStringLiteral("[Murmo] ERROR: Call audio: a recording could not be made: ")
               + QString::fromUtf8(pa_strerror(failedStatus_)));
        return AppAudioError::soundServer(AppAudioError::Step::creatingTap, failedStatus_);
    }
    if (whole_ && recordings_.empty())
        return AppAudioError::soundServer(AppAudioError::Step::startingCaptureDevice, PA_ERR_UNKNOWN);
    return std::nullopt;
}

void PulseMonitorCapture::sinkInputSeen(const pa_sink_input_info &info)
{
    if (stopping_ || whole_ || !clients_.count(info.client) || isOwnProcess(info.proplist))
        return;
    if (auto it = recordings_.find(info.index); it != recordings_.end()) {
        const Recording &recording = it->second;
        if (recording.sink == info.sink && PA_STREAM_IS_GOOD(pa_stream_get_state(recording.stream)))
            return; // already tapped where it plays
        release(info.index); // moved to another sink (which ends a restricted recording): again there
    }
    tapSinkInput(info.index, info.sink);
}

void PulseMonitorCapture::tapSinkInput(std::uint32_t sinkInput, std::uint32_t sink)
{
    if (sinks_.count(sink)) {
        connectRecording(sinkInput, sink, true);
        return;
    }
    // A sink that appeared after the start: read it, then tap.
    const bool alreadyAsked = [&] {
        for (const auto &[input, awaited] : awaitingSink_)
            if (awaited == sink)
                return true;
        return false;
    }();
    awaitingSink_[sinkInput] = sink;
    if (alreadyAsked)
        return;
    pa_operation *operation = pa_context_get_sink_info_by_index(connection_->context(), sink,
        [](pa_context *, const pa_sink_info *info, int eol, void *userdata) {
            auto *self = static_cast<PulseMonitorCapture *>(userdata);
            if (self->stopping_)
                return;
            if (info && eol == 0) {
                self->sinks_[info->index] = sinkInfoOf(*info);
                return;
            }
            // The end of the reply: tap what waited for a sink now known, drop the rest.
            std::map<std::uint32_t, std::uint32_t> waiting;
            waiting.swap(self->awaitingSink_);
            for (const auto &[input, awaited] : waiting) {
                if (self->sinks_.count(awaited))
                    self->connectRecording(input, awaited, true);
            }
            self->connection_->signal();
        }, this);
    if (operation)
        pa_operation_unref(operation);
    else
        awaitingSink_.erase(sinkInput);
}

void PulseMonitorCapture::release(std::uint32_t key)
{
    auto it = recordings_.find(key);
    if (it == recordings_.end())
        return;
    pa_stream *stream = it->second.stream;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    recordings_.erase(it);
}

void PulseMonitorCapture::fallBackToWholeOutput()
{
    if (whole_)
        return;
    if (!fallbackLogged.exchange(true))
        appLog(QStringLiteral("[Murmo] The sound server refuses recording one program's sound; "
                              "recording everything the output plays instead"));
    whole_ = true;
    std::vector<std::uint32_t> keys;
    for (const auto &[key, recording] : recordings_)
        keys.push_back(key);
    for (std::uint32_t key : keys) {
        release(key);
        if (handlers_.ended)
            handlers_.ended(key);
    }
    awaitingSink_.clear();
    if (sinks_.count(defaultSink_))
        connectRecording(wholeOutputKey, defaultSink_, false);
}

void PulseMonitorCapture::onEvent(int facilityAndType, std::uint32_t index)
{
    if (stopping_)
        return;
    if (facilityAndType < 0) {
        appLog(QStringLiteral("[Murmo] ERROR: Call audio: the connection to the sound server was lost"));
        return;
    }
    const int facility = facilityAndType & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int type = facilityAndType & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility != PA_SUBSCRIPTION_EVENT_SINK_INPUT)
        return;
    if (type == PA_SUBSCRIPTION_EVENT_REMOVE) {
        awaitingSink_.erase(index);
        if (recordings_.count(index)) {
            release(index);
            if (handlers_.ended)
                handlers_.ended(index);
        }
    } else if (!whole_) {
        // New, or changed (perhaps moved to another sink): look at it.
        pa_operation *operation = pa_context_get_sink_input_info(connection_->context(), index,
            [](pa_context *, const pa_sink_input_info *info, int eol, void *userdata) {
                auto *self = static_cast<PulseMonitorCapture *>(userdata);
                if (info && eol == 0)
                    self->sinkInputSeen(*info);
            }, this);
        if (operation)
            pa_operation_unref(operation);
    }
    if (type != PA_SUBSCRIPTION_EVENT_CHANGE && handlers_.streamsChanged)
        handlers_.streamsChanged();
}

void PulseMonitorCapture::stop()
{
    if (!connection_)
        return;
    {
        PulseConnection::Lock lock(*connection_);
        stopping_ = true;
        // Disconnect every recording and wait until the server has removed it, so that a start
        // that follows at once never finds an old recording still running.
        for (auto &[key, recording] : recordings_) {
            pa_stream_set_read_callback(recording.stream, nullptr, nullptr);
            if (PA_STREAM_IS_GOOD(pa_stream_get_state(recording.stream)))
                pa_stream_disconnect(recording.stream);
        }
        connection_->waitUntil([this] {
            for (const auto &[key, recording] : recordings_) {
                if (PA_STREAM_IS_GOOD(pa_stream_get_state(recording.stream)))
                    return false;
            }
            return true;
        });
        for (auto &[key, recording] : recordings_) {
            pa_stream_set_state_callback(recording.stream, nullptr, nullptr);
            pa_stream_unref(recording.stream);
        }
        recordings_.clear();
        awaitingSink_.clear();
        clients_.clear();
        sinks_.clear();
        whole_ = false;
        failedStatus_ = 0;
    }
    // Stop the mainloop thread while connection_ is still set (callbacks read it): no callback
    // of this capture runs after this line.
    connection_->stopThread();
    connection_.reset();
    stopping_ = false;
}

bool PulseMonitorCapture::isConnected() const
{
    return connection_ && connection_->isAlive();
}

void PulseMonitorCapture::stateCallback(pa_stream *stream, void *userdata)
{
    auto *recording = static_cast<Recording *>(userdata);
    PulseMonitorCapture *self = recording->owner;
    self->connection_->signal();
    if (self->stopping_)
        return;
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
        recording->wasReady = true;
        return;
    }
    if (state != PA_STREAM_FAILED)
        return;
    const int error = pa_context_errno(self->connection_->context());
    if (recording->restricted && !recording->wasReady && !sinkInputWentAway(error)) {
        self->fallBackToWholeOutput(); // releases this recording too
        return;
    }
    if (!recording->restricted && self->failedStatus_ == 0 && !recording->wasReady)
        self->failedStatus_ = error;
    // A restricted recording whose sink-input went away or moved: the sink-input's own event
    // ends it or taps it again on its new sink.
}

void PulseMonitorCapture::readCallback(pa_stream *stream, std::size_t, void *userdata)
{
    auto *recording = static_cast<Recording *>(userdata);
    PulseMonitorCapture *self = recording->owner;
    const std::size_t frameBytes = sizeof(float) * std::size_t(recording->channels);
    while (pa_stream_readable_size(stream) > 0) {
        const void *data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        const std::size_t frames = bytes / frameBytes;
        if (!data) {
            // A hole: kept as silence so that the streams stay aligned.
            self->hole_.assign(frames * std::size_t(recording->channels), 0.0f);
            data = self->hole_.data();
        }
        if (frames > 0 && !self->stopping_ && self->handlers_.data)
            self->handlers_.data(recording->key, static_cast<const float *>(data), frames, recording->channels);
        pa_stream_drop(stream);
    }
}
