// Which children the walk for the focused object goes into, from the states each toolkit tells
// (as read over AT-SPI in GTK 3.24, GTK 4.8's GNOME Text Editor 43 and Qt 6).
#include "AtspiFocus.h"

#include <gtest/gtest.h>

namespace {

// AT-SPI's state numbers (AtspiStateType).
constexpr quint64 bit(int state)
{
    return quint64(1) << state;
}
constexpr quint64 kFocusable = bit(11);
constexpr quint64 kSensitive = bit(24);
constexpr quint64 kShowing = bit(25);
constexpr quint64 kVisible = bit(30);
constexpr quint64 kManagesDescendants = bit(31);

constexpr quint64 kShown = kVisible | kShowing | kSensitive;
// A page of a notebook that is not the one shown: visible, not showing.
constexpr quint64 kHiddenPage = kVisible | kSensitive;

} // namespace

TEST(AtspiFocusTest, TheWalkGoesIntoWhatEachToolkitTellsShown)
{
    const struct {
        const char *name;
        QList<std::optional<quint64>> states;
        QList<bool> walked;
    } cases[] = {
        {"GTK 3 and Qt: what is shown, not a page that is hidden", {kShown, kHiddenPage, kShown | kFocusable},
         {true, false, true}},
        {"a list that manages its own children", {kShown | kManagesDescendants, kShown}, {false, true}},
        // GNOME Text Editor's window tells "showing"; nothing below it does.
        {"GTK 4.8: showing told of no child, the visible ones", {kHiddenPage, kSensitive, kHiddenPage | kFocusable},
         {true, false, true}},
        {"GTK 4.8: a visible list that manages its children", {kHiddenPage | kManagesDescendants, kHiddenPage},
         {false, true}},
        {"children that did not answer", {std::nullopt, kShown}, {false, true}},
        {"no child answered", {std::nullopt, std::nullopt}, {false, false}},
        {"no children", {}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AtspiFocus::walkedInto(c.states), c.walked) << c.name;
}
