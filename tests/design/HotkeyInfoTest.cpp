/*
 * Checks that a HotkeyInfo built from a hotkey's name gives the expected label, position, side and
 * flag, and that names it does not know get the control key's values.
 */
#include "HotkeyInfo.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(HotkeyInfoTest, Table)
{
    using Side = HotkeyInfo::Side;
    struct Case { QString name; QString label; int row; int index; Side side; std::uint64_t flag; };
    // Expected for the last four cases: ctrl_l and the three unmatched names all give the left
    // control key, so changing its values changes the fallback too.
    const Case control{{}, u"control"_s, 1, 1, Side::Left, 0x40000};
    const Case cases[] = {
        {u"fn"_s, u"fn"_s, 1, 0, Side::Left, 0x800000},
        {u"shift_l"_s, u"shift"_s, 0, 0, Side::Left, 0x20000},
        {u"cmd_l"_s, u"super"_s, 1, 3, Side::Left, 0x100000},
        {u"cmd_r"_s, u"super"_s, 1, 1, Side::Right, 0x100000},
        {u"option_r"_s, u"alt"_s, 1, 2, Side::Right, 0x80000},
        // Exact, case-sensitive comparison; no row for a left Alt key.
        {u"ctrl_l"_s, control.label, control.row, control.index, control.side, control.flag},
        {u""_s, control.label, control.row, control.index, control.side, control.flag},
        {u"option_l"_s, control.label, control.row, control.index, control.side, control.flag},
        {u"FN"_s, control.label, control.row, control.index, control.side, control.flag},
    };
    for (const Case &c : cases) {
        const HotkeyInfo info(c.name);
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(info.label, c.label);
        EXPECT_EQ(info.row, c.row);
        EXPECT_EQ(info.index, c.index);
        EXPECT_EQ(info.side, c.side);
        // The flag alone does not tell the sides apart: cmd_l and cmd_r share 0x100000.
        EXPECT_EQ(info.flag, c.flag);
    }
}
