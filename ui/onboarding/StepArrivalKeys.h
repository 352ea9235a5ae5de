#pragma once

#include <QSet>

#include <cstdint>

// The keys that act on a step's focused control (Return, Enter, Space) count only when they
// were pressed after the step arrived. A step takes the focus on its main control as it is
// made, so without this a second Return a moment after the one that moved on (a double press,
// a key bouncing) would act on the next step unseen, and a key held down would repeat through
// the steps.
//
// A step has arrived `arrivalMs` after the input event that moved on to it (its slide in is
// then mostly done). Times are the events' own time stamps (the X server's milliseconds), so a
// busy program that handles the events late still tells a double press from a later one. A key
// that was down when the step changed, or pressed before it arrived, is ignored until it is
// released, its auto-repeats included. Main thread only.
class StepArrivalKeys
{
public:
    static constexpr std::uint32_t arrivalMs = 400;

    // Any input event of the window that the user made (key or mouse button, no auto-repeat).
    void input(std::uint64_t timestamp) { last_ = std::uint32_t(timestamp); }
    // The step changed (while or after handling the last input event).
    void stepChanged();
    // Whether a key event must not reach the step. Call before input() for the same event.
    bool drop(int qtKey, bool pressed, bool autoRepeat, std::uint64_t timestamp);

    static bool activates(int qtKey);

private:
    std::uint32_t last_ = 0;
    std::uint32_t arriveAt_ = 0;
    bool arriving_ = false;
    QSet<int> held_;
    QSet<int> stale_;
};
