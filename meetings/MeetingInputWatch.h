#pragma once

#include "MeetingPorts.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Whether a running meeting's microphone records, and getting it back. A sound server that
// stops or restarts under a meeting (as a service manager restarts a crashed PipeWire or
// PulseAudio), that stalls, or that was not there at its start, leaves the recorder without
// sound, and so does a microphone not plugged in yet (a headset, a Bluetooth headset still
// connecting): nothing more is recorded, though the meeting's clock runs on. Checked at every
// tick of the meeting; while the microphone does not record, it is asked to record again every
// second, and once it does, the stretch that was not recorded is handed on, to be marked in the
// transcript with why. Times are the meeting's seconds.
//
// The main thread never waits for the sound server: the microphone is readied in a task (its
// prepare()), one at a time, and asked to record on the main thread once that is done; an
// answer that comes after the meeting ended is dropped. A start whose input is not ready yet
// records once it is; one still unanswered after startLimit has met a server that does not
// answer, and the meeting does not record from its start. Main thread only.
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
    // As long as a recording's stream may go without sound before its server counts as stalled.
    static constexpr double startLimit = 4.0;

    MeetingInputWatch(std::shared_ptr<MeetingClock> clock, Hooks hooks)
        : clock_(std::move(clock)), hooks_(std::move(hooks))
    {
    }

    // The meeting starts recording on `microphone` at `elapsed`.
    void begin(const std::shared_ptr<MeetingMicrophone> &microphone, double elapsed);
    void tick(const std::shared_ptr<MeetingMicrophone> &microphone, double elapsed);
    // The meeting stops at `elapsed`: the stretch still unrecorded then, if any.
    std::optional<Gap> end(double elapsed);

    bool hearing() const { return !lostAt_; }
    InputLoss loss() const { return lostAt_ ? why_ : InputLoss::None; }

    // The transcript's line for a stretch that was not recorded.
    static QString gapText(const Gap &gap);

private:
    // Readies the microphone in a task; the answer is taken at the next tick.
    void prepare(const std::shared_ptr<MeetingMicrophone> &microphone, double elapsed);
    void answered(const std::shared_ptr<MeetingMicrophone> &microphone, double elapsed);
    void lose(double elapsed, InputLoss why);
    void noteWhy(InputLoss why);

    std::shared_ptr<MeetingClock> clock_;
    Hooks hooks_;
    std::optional<double> lostAt_;   // when it stopped recording; none while it records
    InputLoss why_ = InputLoss::SoundServer;
    std::optional<double> lastTry_;  // the last reconnect asked for
    std::optional<double> startedAt_; // a start that has not recorded yet, nor been answered
    bool preparing_ = false;         // a prepare() runs in a task
    bool ready_ = false;             // one came back: the microphone is asked to record
    // This meeting's: a task's answer for another (or none) is dropped.
    std::shared_ptr<int> meeting_ = std::make_shared<int>(0);
};
