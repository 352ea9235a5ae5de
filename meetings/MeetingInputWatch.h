#pragma once

#include "MeetingPorts.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

// Whether a running meeting's microphone records, and getting it back. A sound server that
// stops or restarts under a meeting (as a service manager restarts a crashed PipeWire or
// PulseAudio), or that was not there at its start, leaves the recorder without a stream:
// nothing more is recorded, though the meeting's clock runs on. Checked at every tick of the
// meeting; while the microphone does not record, it is asked to record again every second, and
// once it does, the stretch that was not recorded is handed on, to be marked in the transcript.
// Times are the meeting's seconds. Main thread only.
class MeetingInputWatch final
{
public:
    struct Hooks {
        // It stopped recording (or did not record from the start): hearing() is false now.
        std::function<void()> lost;
        // It records again; nothing was recorded from `from` to `to`.
        std::function<void(double from, double to)> resumed;
    };

    static constexpr double retryInterval = 1.0; // seconds between two reconnects

    explicit MeetingInputWatch(Hooks hooks) : hooks_(std::move(hooks)) {}

    // The meeting started at `elapsed` (its recording started just before).
    void begin(MeetingMicrophone *microphone, double elapsed);
    void tick(MeetingMicrophone *microphone, double elapsed);
    // The meeting stops at `elapsed`: the stretch still unrecorded then, if any.
    std::optional<std::pair<double, double>> end(double elapsed);

    bool hearing() const { return !lostAt_; }

    // The transcript's line for a stretch that was not recorded.
    static QString gapText(double from, double to);

private:
    void lose(double elapsed);

    Hooks hooks_;
    std::optional<double> lostAt_;   // when it stopped recording; none while it records
    std::optional<double> lastTry_;  // the last reconnect
};
