#pragma once

#include "AppAudioError.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class PulseConnection;
struct pa_stream;
struct pa_sink_info;
struct pa_sink_input_info;

// Records what the outputs play, as float32 frames at 48000 Hz with each output's own
// channels (never remixed by the server), in one of two ways:
//
// - startTap(clients): one record stream per playback stream (sink-input) of the given clients,
//   each on its sink's monitor and restricted to that sink-input (pa_stream_set_monitor_stream),
//   so it hears that program and nothing else. Playback streams of our own process (interface
//   sounds) are never tapped. Sink-inputs of those clients that appear later are tapped as they
//   appear, one moved to another sink is tapped again there, and one that goes ends its stream.
//   PipeWire's PulseAudio server honours the restriction by linking the recording to the
//   playback stream itself. A server that refuses restricted monitor streams gets the fallback:
//   the default sink's whole monitor, logged once per process.
// - startWholeOutput(): one record stream on the default sink's monitor, named explicitly
//   ("<sink>.monitor"). It hears everything played there, our own sounds included: a monitor
//   cannot leave one program out.
//
// Every capture has its own connection. start*() and stop() block (each wait bounded by
// PulseConnection::replyTimeout) and may be called from any thread except a libpulse callback;
// the handlers run on the connection's mainloop thread and must be quick.
class PulseMonitorCapture final
{
public:
    static constexpr int sampleRateHz = 48000;
    // The stream key of the whole-output recording (tapped streams use their sink-input's index).
    static constexpr std::uint32_t wholeOutputKey = 0xfffffffeu;

    struct Handlers {
        // Frames of one recording: `frameCount` frames of `channels` interleaved samples.
        std::function<void(std::uint32_t key, const float *frames, std::size_t frameCount, int channels)> data;
        // A tapped playback stream went away (its recording will deliver nothing more).
        std::function<void(std::uint32_t key)> ended;
        // A playback stream of any program appeared or went while the capture runs.
        std::function<void()> streamsChanged;
    };

    explicit PulseMonitorCapture(Handlers handlers);
    ~PulseMonitorCapture(); // stops
    PulseMonitorCapture(const PulseMonitorCapture &) = delete;
    PulseMonitorCapture &operator=(const PulseMonitorCapture &) = delete;

    // Returns once every recording is ready, or the error (nothing is left running then).
    std::optional<AppAudioError> startTap(const std::set<std::uint32_t> &clients);
    std::optional<AppAudioError> startWholeOutput();

    // Disconnects every recording and waits until the server has removed it; afterwards no
    // handler runs. Safe when not started, and twice.
    void stop();

private:
    struct SinkInfo {
        QString monitor;  // the monitor source's name
        std::vector<std::uint8_t> channelMap; // the sink's pa_channel_map, as bytes
    };
    struct Recording {
        PulseMonitorCapture *owner = nullptr; // the stream callbacks' userdata is the Recording
        std::uint32_t key = 0;
        std::uint32_t sink = 0;
        pa_stream *stream = nullptr;
        int channels = 1;
        bool restricted = true; // on one sink-input only
        bool wasReady = false;
    };

    static SinkInfo sinkInfoOf(const pa_sink_info &info);
    std::optional<AppAudioError> open();
    std::optional<AppAudioError> readSinks();             // lock held
    std::optional<AppAudioError> waitUntilSettled();      // lock held
    bool connectRecording(std::uint32_t key, std::uint32_t sink, bool restricted); // lock held
    void sinkInputSeen(const pa_sink_input_info &info);   // lock held
    void tapSinkInput(std::uint32_t sinkInput, std::uint32_t sink); // lock held
    void release(std::uint32_t key);                      // lock held
    void fallBackToWholeOutput();                         // lock held
    void onEvent(int facilityAndType, std::uint32_t index); // mainloop thread
    static void readCallback(pa_stream *stream, std::size_t bytes, void *userdata);
    static void stateCallback(pa_stream *stream, void *userdata);

    const Handlers handlers_;
    std::shared_ptr<PulseConnection> connection_;

    // Guarded by the mainloop lock.
    std::set<std::uint32_t> clients_;
    bool whole_ = false;    // recording the default sink's whole monitor
    bool stopping_ = false;
    int failedStatus_ = 0;  // the first error of a recording that could not be made
    std::map<std::uint32_t, SinkInfo> sinks_;
    std::uint32_t defaultSink_ = 0xffffffffu;
    std::map<std::uint32_t, std::uint32_t> awaitingSink_; // sink-input -> a sink not yet read
    std::map<std::uint32_t, Recording> recordings_;      // by key
    std::vector<float> hole_;                            // zeros for a recording's holes
};
