// Which key events reach a window: Return, Enter, Space and Escape act once per press and only
// on what has arrived. A held key repeats as the X server says (presses told repeats, or, from a
// server that sends each repeat as a release and a press, both with one time stamp); a double
// press or a key held through a step change never acts on what came.
#include "ActivationKeys.h"

#include <Qt>

#include <gtest/gtest.h>

namespace {

struct Event
{
    enum Kind { Press, Release, FlaggedRepeat, Click, FocusByInput, FocusByNavigation, Window, TextPress } kind;
    int key;
    std::uint32_t time;
    bool dropped; // expected
};

using E = Event;
constexpr int Return = Qt::Key_Return;
constexpr int Space = Qt::Key_Space;

void play(std::initializer_list<Event> events)
{
    ActivationKeys keys;
    int index = 0;
    for (const Event &event : events) {
        SCOPED_TRACE(testing::Message() << "event " << index++);
        switch (event.kind) {
        case Event::Click:
            keys.input(event.time, true);
            keys.input(event.time + 40, false);
            break;
        case Event::FocusByInput:
            keys.focusMoved();
            break;
        case Event::FocusByNavigation:
            keys.input(event.time, true);
            keys.focusMoved();
            break;
        case Event::Window:
            keys.windowChanged();
            break;
        case Event::Press:
        case Event::Release:
        case Event::FlaggedRepeat:
        case Event::TextPress: {
            ActivationKeys::KeyEvent key{.qtKey = event.key,
                                         .pressed = event.kind != Event::Release,
                                         .autoRepeat = event.kind == Event::FlaggedRepeat,
                                         .timestamp = event.time,
                                         .textEntry = event.kind == Event::TextPress};
            EXPECT_EQ(keys.drop(key) != ActivationKeys::Drop::None, event.dropped);
            break;
        }
        }
    }
}

// X's repeats of a key held from `from` for `count` repeats, 33 ms apart after 250 ms: each a
// release and a press with one time stamp, none flagged. The presses never act; the releases
// are dropped when the key is stale (a release alone cannot tell a repeat from the real one).
std::vector<Event> heldRepeats(int key, std::uint32_t from, int count, bool stale)
{
    std::vector<Event> events;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t time = from + 250 + 33 * i;
        events.push_back({E::Release, key, time, stale});
        events.push_back({E::Press, key, time, true});
    }
    return events;
}

TEST(ActivationKeysTest, AKeyActsOncePerPressOnWhatHasArrived)
{
    const struct
    {
        const char *name;
        std::initializer_list<Event> events;
    } cases[] = {
        {"a double Return 120 ms apart moves on by one step",
         {{E::Press, Return, 1000, false}, {E::FocusByInput, 0, 0, false}, {E::Release, Return, 1060, true},
          {E::Press, Return, 1120, true}, {E::Release, Return, 1180, true},
          // after the arrival a press acts again
          {E::Press, Return, 1700, false}, {E::Release, Return, 1760, false}}},
        {"Return held through the step change, Qt flagging its repeats",
         {{E::Press, Return, 1000, false}, {E::FocusByInput, 0, 0, false}, {E::FlaggedRepeat, Return, 1600, true},
          {E::FlaggedRepeat, Return, 2000, true}, {E::Release, Return, 2100, true}, {E::Press, Return, 2200, false}}},
        {"Space after a click that moved on",
         {{E::Click, 0, 5000, false}, {E::FocusByInput, 0, 0, false}, {E::Press, Space, 5100, true},
          {E::Release, Space, 5150, true}, {E::Press, Qt::Key_Enter, 5450, false}}},
        {"Escape dismisses once: a second Escape at once closes nothing behind",
         {{E::Press, Qt::Key_Escape, 1000, false}, {E::Window, 0, 0, false}, {E::Release, Qt::Key_Escape, 1050, true},
          {E::Press, Qt::Key_Escape, 1110, true}}},
        {"Escape closes at once what Return or a click just opened",
         {{E::Press, Return, 1000, false}, {E::Window, 0, 0, false}, {E::Release, Return, 1060, true},
          {E::Press, Qt::Key_Escape, 1150, false}, {E::Release, Qt::Key_Escape, 1200, false},
          {E::Click, 0, 3000, false}, {E::FocusByInput, 0, 0, false}, {E::Press, Qt::Key_Escape, 3100, false}}},
        {"other keys always pass (typing in a field as it arrives, Tab)",
         {{E::Press, Return, 1000, false}, {E::FocusByInput, 0, 0, false}, {E::Press, Qt::Key_A, 1010, false},
          {E::Press, Qt::Key_Tab, 1020, false}, {E::Press, Qt::Key_Control, 1030, false}}},
        {"Return after typing into a field that just came",
         {{E::Click, 0, 1000, false}, {E::FocusByInput, 0, 0, false}, {E::Press, Qt::Key_A, 1150, false},
          {E::Press, Return, 1250, false}}},
        {"a modifier alone is no typing",
         {{E::Press, Return, 1000, false}, {E::FocusByInput, 0, 0, false}, {E::Press, Qt::Key_Shift, 1050, false},
          {E::Release, Return, 1060, true}, {E::Press, Return, 1120, true}}},
        {"Space typed into a field that just took the focus",
         {{E::Press, Return, 1000, false}, {E::Release, Return, 1050, false}, {E::FocusByInput, 0, 0, false},
          {E::TextPress, Space, 1200, false}}},
        {"the focus moved by Tab: no arrival",
         {{E::FocusByNavigation, 0, 1000, false}, {E::Press, Return, 1100, false}}},
        {"a step that moved on by itself long after the last key",
         {{E::Press, Return, 1000, false}, {E::Release, Return, 1050, false}, {E::FocusByInput, 0, 0, false},
          {E::Press, Return, 9000, false}}},
        {"the server's clock wrapping round",
         {{E::Press, Return, 0xFFFFFF00u, false}, {E::FocusByInput, 0, 0, false}, {E::Release, Return, 0xFFFFFF40u, true},
          {E::Press, Return, 0x00000010u, true}, {E::Release, Return, 0x00000020u, true},
          {E::Press, Return, 0x00000200u, false}}},
        {"a key held down since another program's window acts on nothing until pressed again",
         {{E::FlaggedRepeat, Return, 1000, true}, {E::FlaggedRepeat, Return, 1033, true},
          {E::Release, Return, 1100, true}, {E::Press, Return, 2000, false}}},
        {"events without a time are taken as they come",
         {{E::Press, Return, 1000, false}, {E::Release, Return, 1010, false}, {E::FocusByInput, 0, 0, false},
          {E::Press, Return, 0, false}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        play(c.events);
    }
}

// Held for 2 s as X repeats it: only the first press acts, in the step it was pressed on, on
// the step that came of it, and in a step that came on its own meanwhile; the next press after
// the release acts.
TEST(ActivationKeysTest, AKeyHeldDownActsOnce)
{
    for (const int key : {Return, Space}) {
        SCOPED_TRACE(key);
        for (const bool arrival : {false, true}) {
            SCOPED_TRACE(arrival ? "the press moved on" : "nothing moved");
            std::vector<Event> events{{E::Press, key, 1000, false}};
            if (arrival)
                events.push_back({E::FocusByInput, 0, 0, false});
            const auto repeats = heldRepeats(key, 1000, 52, arrival);
            events.insert(events.end(), repeats.begin(), repeats.end());
            events.push_back({E::Release, key, 3050, arrival});
            events.push_back({E::Press, key, 4000, false});
            ActivationKeys keys;
            int index = 0;
            for (const Event &event : events) {
                SCOPED_TRACE(testing::Message() << "event " << index++);
                if (event.kind == E::FocusByInput) {
                    keys.focusMoved();
                    continue;
                }
                EXPECT_EQ(keys.drop({.qtKey = event.key, .pressed = event.kind == E::Press, .timestamp = event.time})
                              != ActivationKeys::Drop::None,
                          event.dropped);
            }
        }
    }

    // Space held in a text field types a run of spaces; Return held there confirms once.
    ActivationKeys keys;
    using enum ActivationKeys::Drop;
    EXPECT_EQ(keys.drop({.qtKey = Space, .pressed = true, .timestamp = 1000, .textEntry = true}), None);
    for (const auto &repeat : heldRepeats(Space, 1000, 5, false))
        EXPECT_EQ(keys.drop({.qtKey = Space, .pressed = repeat.kind == E::Press, .timestamp = repeat.time, .textEntry = true}),
                  None);
    EXPECT_EQ(keys.drop({.qtKey = Return, .pressed = true, .timestamp = 2000, .textEntry = true}), None);
    for (const auto &repeat : heldRepeats(Return, 2000, 5, false))
        EXPECT_EQ(keys.drop({.qtKey = Return, .pressed = repeat.kind == E::Press, .timestamp = repeat.time, .textEntry = true}),
                  repeat.dropped ? Repeat : None);
}

// A key kept from the window says why: the log answers "my Return did nothing".
TEST(ActivationKeysTest, EachKeyKeptFromTheWindowIsToldWhy)
{
    using enum ActivationKeys::Drop;
    ActivationKeys keys;
    auto key = [&](bool pressed, std::uint32_t time, bool repeat = false) {
        return keys.drop({.qtKey = Return, .pressed = pressed, .autoRepeat = repeat, .timestamp = time});
    };
    EXPECT_EQ(key(true, 1000), None);
    EXPECT_EQ(key(true, 1500, true), Repeat);
    EXPECT_EQ(key(false, 1600), None);
    // Down when the focus moved by itself: its repeats and release are kept back.
    EXPECT_EQ(key(true, 2000), None);
    keys.focusMoved();
    EXPECT_EQ(key(true, 2500, true), DownSinceArrival);
    EXPECT_EQ(key(false, 2600), DownSinceArrival);
    // Something arrived after that release: a press within 400 ms of it was meant for what was there.
    keys.focusMoved();
    EXPECT_EQ(key(true, 2800), TooSoonAfterArrival);
    EXPECT_STREQ(ActivationKeys::said(TooSoonAfterArrival), "pressed too soon after the focus moved");
}

} // namespace
