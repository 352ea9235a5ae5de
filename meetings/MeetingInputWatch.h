#pragma once

#include "MeetingPorts.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

// Whether a running meeting's microphone records, and getting it back. A sound server that
// stops or restarts under a meeting (as a service manager restarts a crashed PipeWire or
// PulseAudio), that stalls, or that was not there at its start, leaves the recorder without
// sound, and so does a microphone not plugged in yet (a headset, a Bluetooth headset still
// connecting): nothing more is recorded, though the meeting's clock runs on. Checked at every
// tick of the meeting; while the microphone does not record, it is asked to record again every
// second, and once it does, the stretch that was not recorded is handed on, to be marked in the
// transcript with why. Times are the meeting's seconds. Main thread only.
class MeetingInputWatch final
{
public:
    // A stretch that was not recorded, and why (what was missing when it was last tried).
    struct Gap {
        double from = 0;
        double to = 0;
        InputLoss why = InputLoss::SoundServer;
    };

    struct Hooks {
        // It stopped recording (or did not record from the start), or what it misses changed:
        // loss() tells what now.
        std::function<void()> lost;
        // It records again.
        std::function<void(const Gap &gap)> resumed;
    };

    static constexpr double retryInterval = 1.0; // seconds between two reconnects

    explicit MeetingInputWatch(Hooks hooks) : hooks_(std::move(hooks)) {}

    // The meeting started at `elapsed` (its recording started just before).
    void begin(MeetingMicrophone *microphone, double elapsed);
    void tick(MeetingMicrophone *microphone, double elapsed);
    // The meeting stops at `elapsed`: the stretch still unrecorded then, if any.
    std::optional<Gap> end(double elapsed);

    bool hearing() const { return !lostAt_; }
    InputLoss loss() const { return lostAt_ ? why_ : InputLoss::None; }

    // The transcript's line for a stretch that was not recorded.
    static QString gapText(const Gap &gap);

private:
    void lose(double elapsed, InputLoss why);
    void noteWhy(InputLoss why);

    Hooks hooks_;
    std::optional<double> lostAt_;   // when it stopped recording; none while it records
    InputLoss why_ = InputLoss::SoundServer;
    std::optional<double> lastTry_;  // the last reconnect
};
