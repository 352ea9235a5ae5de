#pragma once

#include "AppAudioError.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>

// A recording of what the outputs play, as float32 frames at sampleRateHz with each output's own
// channels, in one of two ways:
//
// - startTap(clients): what the playback streams of the given sound-server clients play, each
//   stream recorded on its own and nothing else with it; streams of those clients that appear
//   later are picked up, and one that goes ends its recording (`ended`). Our own process's
//   streams are never recorded. A server that cannot record one stream alone records the whole
//   default output instead.
// - startWholeOutput(): everything the default output plays, our own sounds included.
//
// start*() and stop() block (each wait bounded) and may be called from any thread; the
// handlers run on the capture's own thread and must be quick. The platform layer implements it
// (platform/pulse/PulseMonitorCapture); AudioBackend makes one.
class AudioMonitorCapture
{
public:
    static constexpr int sampleRateHz = 48000;
    // The stream key of the whole-output recording (tapped streams use their own keys).
    static constexpr std::uint32_t wholeOutputKey = 0xfffffffeu;

    struct Handlers {
        // Frames of one recording: `frameCount` frames of `channels` interleaved samples.
        std::function<void(std::uint32_t key, const float *frames, std::size_t frameCount, int channels)> data;
        // A tapped playback stream went away (its recording will deliver nothing more).
        std::function<void(std::uint32_t key)> ended;
        // A playback stream of any program appeared or went while the capture runs.
        std::function<void()> streamsChanged;
    };

    virtual ~AudioMonitorCapture() = default;

    // Returns once every recording is ready, or the error (nothing is left running then).
    virtual std::optional<AppAudioError> startTap(const std::set<std::uint32_t> &clients) = 0;
    virtual std::optional<AppAudioError> startWholeOutput() = 0;

    // Ends every recording; afterwards no handler runs. Safe when not started, and twice.
    virtual void stop() = 0;

    // True while the capture's connection to the sound server stands: false before a start and
    // once the server stopped or restarted (its recordings went with it).
    virtual bool isConnected() const { return true; }
};
