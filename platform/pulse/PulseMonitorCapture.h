#pragma once

#include "AudioMonitorCapture.h"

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

// AudioMonitorCapture on a PulseAudio server (or PipeWire's PulseAudio server):
//
// - startTap(clients): one record stream per playback stream (sink-input) of the given clients,
//   each on its sink's monitor and restricted to that sink-input (pa_stream_set_monitor_stream),
//   so it hears that program and nothing else. Playback streams of our own process (interface
//   sounds) are never tapped. Sink-inputs of those clients that appear later are tapped as they
//   appear, one moved to another sink is tapped again there, and one that goes ends its stream.
//   PipeWire's PulseAudio server honours the restriction by linking the recording to the
//   playback stream itself. A server that refuses restricted monitor streams gets the fallback:
//   the default sink's whole monitor, logged once per process. Keys are sink-input indexes.
// - startWholeOutput(): one record stream on the default sink's monitor, named explicitly
//   ("<sink>.monitor"). It hears everything played there, our own sounds included: a monitor
//   cannot leave one program out.
//
// Every capture has its own connection; each wait is bounded by PulseConnection::replyTimeout;
// never call start*() or stop() from a libpulse callback. The handlers run on the connection's
// mainloop thread.
class PulseMonitorCapture final : public AudioMonitorCapture
{
public:
    explicit PulseMonitorCapture(Handlers handlers);
    ~PulseMonitorCapture() override; // stops
    PulseMonitorCapture(const PulseMonitorCapture &) = delete;
    PulseMonitorCapture &operator=(const PulseMonitorCapture &) = delete;

    std::optional<AppAudioError> startTap(const std::set<std::uint32_t> &clients) override;
    std::optional<AppAudioError> startWholeOutput() override;
    // Disconnects every recording and waits until the server has removed it.
    void stop() override;
    // After a start returned, from any thread but the stop's.
    bool isConnected() const override;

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
