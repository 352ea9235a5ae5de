#pragma once

#include "AudioInputEngine.h"

#include <pulse/channelmap.h>
#include <pulse/sample.h>

#include <atomic>
#include <memory>
#include <vector>

class PulseConnection;
struct pa_context;
struct pa_operation;
struct pa_proplist;
struct pa_source_info;
struct pa_stream;

// A capture engine on one PulseAudio source: a record stream of float32 samples at the
// source's own rate and with its own channels, of which the first is re-blocked into fixed
// mono tap buffers. The server is never asked to mix the channels down: an average of a
// stereo microphone whose second channel is phase-inverted (common on laptops) cancels the
// voice, and every level threshold of the recorder is meant for the first channel's level.
// start() creates and connects the stream and returns once data flows (each wait bounded by
// PulseConnection::replyTimeout), stop() removes it, so a stopped engine holds no stream (the
// desktop's "microphone in use" indicator goes off). The tap runs on the connection's
// mainloop thread.
//
// The stream may be moved by the server when its source goes away (to the new default), so a
// recording goes on rather than ending in silence; the recorder rebuilds the engine afterwards.
// Only onto a microphone, though: moved onto the monitor of an output (a headset unplugged on
// a computer with no other microphone), the engine stops (isRunning() false) and nothing the
// speakers play reaches the tap; what comes while the new source is asked about is dropped.
class PulseInputEngine final : public AudioInputEngine
{
public:
    // `connection` may be null (no server): the engine then never starts. `channelMap` is the
    // source's own map (format.channels entries); an invalid map means the default one. An
    // engine of any kind but Microphone never starts: a monitor is not recorded as a microphone.
    PulseInputEngine(std::shared_ptr<PulseConnection> connection, QString sourceName, Format format,
                     const pa_channel_map &channelMap = {}, InputKind kind = InputKind::Microphone);
    ~PulseInputEngine() override;

    Format format() const override { return format_; }
    QString deviceId() const override { return source_; }
    InputKind inputKind() const override { return kind_; }
    void installTap(std::size_t bufferFrames, Tap tap) override;
    void removeTap() override;
    bool start(QString *error) override;
    void stop() override;
    bool isRunning() const override { return running_.load(std::memory_order_acquire); }
    Activity activity() const override;

private:
    static void readCallback(pa_stream *stream, std::size_t bytes, void *userdata);
    static void stateCallback(pa_stream *stream, void *userdata);
    static void suspendedCallback(pa_stream *stream, void *userdata);
    static void movedCallback(pa_stream *stream, void *userdata);
    static void movedSourceCallback(pa_context *context, const pa_source_info *info, int eol, void *userdata);
    void endSourceQuery(); // mainloop lock held
    static void overflowCallback(pa_stream *stream, void *userdata);
    static void eventCallback(pa_stream *stream, const char *name, pa_proplist *properties, void *userdata);
    void append(const float *frames, std::size_t count); // first channel; zeros when null
    void releaseStream();                                  // mainloop lock held

    const std::shared_ptr<PulseConnection> connection_;
    const QString source_;
    const Format format_;
    const pa_channel_map channelMap_;
    const InputKind kind_;
    std::atomic<bool> running_{false};

    // activity(): written on the mainloop thread, read from any.
    std::atomic<std::uint64_t> streams_{0};
    std::atomic<std::uint64_t> suspensions_{0};
    std::atomic<std::uint64_t> corkRequests_{0};
    std::atomic<std::uint64_t> moves_{0};
    std::atomic<std::uint64_t> overflows_{0};
    std::atomic<std::chrono::steady_clock::rep> lastData_{0};

    // Guarded by the mainloop lock.
    pa_stream *stream_ = nullptr;
    Tap tap_;
    std::size_t blockFrames_ = 4096;
    std::vector<float> block_ = std::vector<float>(4096);
    std::size_t filled_ = 0;
    std::size_t streamChannels_ = 1; // interleaved channels of the stream's frames
    bool delivered_ = false;         // the stream has handed over data since start
    bool held_ = false;              // moved, and not known to be on a microphone: data dropped
    pa_operation *sourceQuery_ = nullptr; // what the source it was moved to is

    static constexpr pa_usec_t fragmentUsec = 20'000;
};
