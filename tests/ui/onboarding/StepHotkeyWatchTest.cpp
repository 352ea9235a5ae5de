// The hold-to-talk key as the practice and voice-profile steps see it on our window's keys.
#include "StepHotkeyWatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Feeds sequences of window key events to a StepHotkeyWatch and compares its answer after each one
// with a table. The answer has three values: true while the hotkey's modifier is held, false while
// it is not, and empty for letters and auto-repeats. The watch remembers held keys between calls,
// so an answer depends on the earlier events of the sequence as well as on the current one.
struct Key {
    int qtKey;
    quint32 scanCode;
    bool pressed;
    bool autoRepeat = false;
};

TEST(StepHotkeyWatchTest, KeyEventsTable)
{
    // The scan code tells the two sides apart where Qt reports Qt::Key_Control for both. With both
    // held, releasing 37 still answers true because 105 is down.
    constexpr quint32 leftControl = 37, rightControl = 105, leftShift = 50, rightAlt = 108;
    const struct {
        const char *name;
        const char *hotkey;
        std::vector<Key> keys;
        // One answer per entry in `keys`, in the same order; the vectors are compared whole, so a
        // row of differing lengths fails.
        std::vector<std::optional<bool>> expected;
    } rows[] = {
        {"control down and up", "ctrl_l", {{Qt::Key_Control, leftControl, true}, {Qt::Key_Control, leftControl, false}}, {true, false}},
        {"right control counts for ctrl_l", "ctrl_l", {{Qt::Key_Control, rightControl, true}, {Qt::Key_Control, rightControl, false}}, {true, false}},
        {"another modifier while held changes nothing", "ctrl_l",
         {{Qt::Key_Control, leftControl, true}, {Qt::Key_Shift, leftShift, true}, {Qt::Key_Shift, leftShift, false},
          {Qt::Key_Control, leftControl, false}},
         {true, true, true, false}},
        {"both controls: up only when the last one is", "ctrl_l",
         {{Qt::Key_Control, leftControl, true}, {Qt::Key_Control, rightControl, true}, {Qt::Key_Control, leftControl, false},
          {Qt::Key_Control, rightControl, false}},
         {true, true, true, false}},
        {"letters and auto-repeat are no modifier events", "ctrl_l",
         {{Qt::Key_A, 38, true}, {Qt::Key_Control, leftControl, true}, {Qt::Key_Control, leftControl, true, true}},
         {std::nullopt, true, std::nullopt}},
        {"fn is watched as control", "fn", {{Qt::Key_Control, leftControl, true}, {Qt::Key_Control, leftControl, false}}, {true, false}},
        {"shift hotkey ignores control", "shift_l", {{Qt::Key_Control, leftControl, true}, {Qt::Key_Shift, leftShift, true}}, {false, true}},
        {"right alt: Alt or AltGr", "option_r", {{Qt::Key_AltGr, rightAlt, true}, {Qt::Key_AltGr, rightAlt, false}}, {true, false}},
        {"super keys", "cmd_r", {{Qt::Key_Super_R, 134, true}, {Qt::Key_Super_R, 134, false}}, {true, false}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A new watch per row: the auto-repeat row ends with Control still down, which would
        // otherwise count in the row after it.
        StepHotkeyWatch watch(QString::fromLatin1(row.hotkey));
        std::vector<std::optional<bool>> got;
        for (const Key &key : row.keys)
            got.push_back(watch.keyEvent(key.qtKey, key.scanCode, key.pressed, key.autoRepeat));
        EXPECT_EQ(got, row.expected);
    }
}

TEST(StepHotkeyWatchTest, FnIsShownAsTheControlKeyItIsWatchedAs)
{
    EXPECT_EQ(StepHotkeyWatch(QStringLiteral("fn")).info().label, QStringLiteral("control"));
    EXPECT_EQ(StepHotkeyWatch(QStringLiteral("fn")).info().flag, 0x40000u);
    EXPECT_EQ(StepHotkeyWatch(QStringLiteral("shift_l")).info().label, QStringLiteral("shift"));
}

TEST(StepHotkeyWatchTest, ResetForgetsHeldKeys)
{
    StepHotkeyWatch watch(QStringLiteral("ctrl_l"));
    watch.keyEvent(Qt::Key_Control, 37, true, false);
    watch.reset();
    EXPECT_EQ(watch.flags(), 0u);
    // Shift is a modifier event too, so it draws an answer. Without the reset the Control pressed
    // above would still be held and the answer would be true, as in the table's row with another
    // modifier.
    EXPECT_EQ(watch.keyEvent(Qt::Key_Shift, 50, true, false), std::optional<bool>(false));
}

} // namespace
