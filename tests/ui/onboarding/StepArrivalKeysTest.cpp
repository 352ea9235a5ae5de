// Which key events of the onboarding window reach a step that is arriving: a key pressed
// before the step arrived (a double press, a key held down) never acts on it.
#include "StepArrivalKeys.h"

#include <Qt>

#include <gtest/gtest.h>

namespace {

// Replays scripted event sequences against a StepArrivalKeys and checks for each key event whether
// it is dropped. play() asks drop() first and then reports the same event through input(), so a
// verdict rests on what came earlier; step changes and clicks feed the state without being
// checked. Times are milliseconds on a 32-bit clock that may wrap.
struct Event
{
    enum Kind { Press, Release, Repeat, Click, StepChange } kind;
    int key;
    std::uint32_t time;
    // Read for key events; for Click and StepChange the value is ignored.
    bool dropped; // expected
};

void play(StepArrivalKeys &keys, std::initializer_list<Event> events)
{
    int index = 0;
    for (const Event &event : events) {
        SCOPED_TRACE(testing::Message() << "event " << index++);
        switch (event.kind) {
        case Event::StepChange:
            keys.stepChanged();
            break;
        case Event::Click:
            keys.input(event.time);
            break;
        case Event::Press:
        case Event::Release:
        case Event::Repeat: {
            const bool pressed = event.kind != Event::Release;
            const bool repeat = event.kind == Event::Repeat;
            EXPECT_EQ(keys.drop(event.key, pressed, repeat, event.time), event.dropped);
            // A repeat is judged but not reported as new input, so in the held-Return row the
            // repeats at 1600 and 2000 leave the last reported input at 1000.
            if (!repeat)
                keys.input(event.time);
            break;
        }
        }
    }
}

using E = Event;
constexpr int Return = Qt::Key_Return;

TEST(StepArrivalKeysTest, KeysPressedBeforeTheStepArrivedNeverActOnIt)
{
    // The rows fit a wait counted from the last input before the step change: the click at 5000
    // blocks Space at 5100 but not Enter at 5450, while in the held row a press at 2200 passes
    // although the dropped release was at 2100. In the wrapping row 0x00000010 is 0x110, or 272
    // ms, after 0xFFFFFF00 in unsigned arithmetic; compared as plain numbers it would seem
    // earlier.
    const struct
    {
        const char *name;
        std::initializer_list<Event> events;
    } cases[] = {
        {"a double Return 120 ms apart moves on by one step",
         {{E::Press, Return, 1000, false}, {E::StepChange, 0, 0, false}, {E::Release, Return, 1060, true},
          {E::Press, Return, 1120, true}, {E::Release, Return, 1180, true},
          // after the arrival a press acts again
          {E::Press, Return, 1700, false}, {E::Release, Return, 1760, false}}},
        {"Return held through the step change repeats into nothing, its release included",
         {{E::Press, Return, 1000, false}, {E::StepChange, 0, 0, false}, {E::Repeat, Return, 1600, true},
          {E::Repeat, Return, 2000, true}, {E::Release, Return, 2100, true}, {E::Press, Return, 2200, false}}},
        {"Space after a click that moved on",
         {{E::Click, 0, 5000, false}, {E::StepChange, 0, 0, false}, {E::Press, Qt::Key_Space, 5100, true},
          {E::Release, Qt::Key_Space, 5150, true}, {E::Press, Qt::Key_Enter, 5450, false}}},
        {"other keys always pass (typing in a field as it arrives, Tab)",
         {{E::Press, Return, 1000, false}, {E::StepChange, 0, 0, false}, {E::Press, Qt::Key_A, 1010, false},
          {E::Press, Qt::Key_Tab, 1020, false}, {E::Press, Qt::Key_Control, 1030, false}}},
        {"a step that moved on by itself long after the last key",
         {{E::Press, Return, 1000, false}, {E::Release, Return, 1050, false}, {E::StepChange, 0, 0, false},
          {E::Press, Return, 9000, false}}},
        {"the server's clock wrapping round",
         {{E::Press, Return, 0xFFFFFF00u, false}, {E::StepChange, 0, 0, false}, {E::Release, Return, 0xFFFFFF40u, true},
          {E::Press, Return, 0x00000010u, true}, {E::Release, Return, 0x00000020u, true},
          {E::Press, Return, 0x00000200u, false}}},
        {"events without a time are taken as they come",
         {{E::Press, Return, 1000, false}, {E::Release, Return, 1010, false}, {E::StepChange, 0, 0, false},
          {E::Press, Return, 0, false}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new object per row, so a key still down at a row's end is not carried into the next.
        StepArrivalKeys keys;
        play(keys, c.events);
    }
}

} // namespace
