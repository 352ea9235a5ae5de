#pragma once

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

// One capture engine for the default input device, as the recorder drives it: read the
// format once, install a tap, start and stop as often as needed, remove the tap before the
// engine is dropped. The platform layer implements it (platform/pulse/PulseInputEngine);
// tests give the recorder a fake one.
//
// Thread rules: every call except isRunning() may block briefly on the sound server and
// must not be made from the tap itself. The tap runs on the engine's own audio thread.
class AudioInputEngine
{
public:
    struct Format {
        double sampleRateHz = 0; // 0 when the device could not be read
        int channels = 0;        // channels of the device; the tap always gets mono
    };

    // Called on the audio thread with `frames` mono float samples (the first, or only,
    // channel), in fixed blocks of the size given to installTap.
    using Tap = std::function<void(const float *samples, std::size_t frames)>;

    virtual ~AudioInputEngine() = default;

    // The format of the device this engine captures, read when the engine was made.
    virtual Format format() const = 0;

    // The identifier of the device this engine captures; empty when there was none.
    virtual QString deviceId() const = 0;

    // What that device is, as read when the engine was made. Only a microphone is recorded: a
    // monitor (what the outputs play) is never taken for the user's microphone, since the
    // speakers would then be typed at the cursor. None is the server's own answer that there is
    // no input; Unanswered says the server could not be reached or did not answer in time (it
    // may be starting or stalled), which says nothing about a microphone. Never blocks.
    enum class InputKind { None, Microphone, Monitor, Unanswered };
    virtual InputKind inputKind() const { return deviceId().isEmpty() ? InputKind::None : InputKind::Microphone; }

    // Replaces the tap. Buffers are delivered only while the engine runs.
    virtual void installTap(std::size_t bufferFrames, Tap tap) = 0;

    // After it returns the tap is not running and is never called again.
    virtual void removeTap() = 0;

    // Starts capturing; blocks until the device delivers or refuses. On failure returns false
    // and puts a description in `error`.
    virtual bool start(QString *error) = 0;

    // Stops capturing (safe when stopped). A partly filled block is dropped.
    virtual void stop() = 0;

    // Never blocks; safe from any thread, including while the recorder's locks are held.
    virtual bool isRunning() const = 0;

    // What the sound server did to the capture since the engine was made, for telling why a
    // start found no samples waiting: counts only grow. Never blocks; any thread. An engine
    // that cannot tell answers the defaults.
    struct Activity {
        std::uint64_t streams = 0;       // streams connected (a start after a stop or a loss)
        std::uint64_t suspensions = 0;   // the server suspended the source (idle, or by request)
        std::uint64_t corkRequests = 0;  // the server asked the stream to pause
        std::uint64_t moves = 0;         // the stream was moved to another source
        std::uint64_t overflows = 0;     // the client did not read in time and data was dropped
        std::chrono::steady_clock::time_point lastData{}; // the last data handed over
    };
    virtual Activity activity() const { return {}; }
};
