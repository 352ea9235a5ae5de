/*
 * Checks the geometry and wording of a keyboard corner in which one hotkey's key is lit. The
 * static functions come first: a HotkeyInfo goes into compute, which returns the key rectangles,
 * the lit key's centre and the places of caption and arrow, while rowKeys, captionFor and colorFor
 * are checked on their own. Last, a Layout object gets a width, a hotkey and a phase through its
 * setters, and its getters must agree.
 */
#include "KeyboardCornerLayout.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Layout = KeyboardCornerLayout;

TEST(KeyboardCornerLayoutTest, LitKeyCaptionAndArrowForEachHotkey)
{
    // A 336 px view: inner width 300, gap 6, topRoom 64.
    struct Case {
        QString hotkey;
        // Row 0 has 8 keys on the left side and 6 on the right, so a key in row 1 adds that many
        // to its own index.
        int keyIndexInAll;     // position of the lit key among all keys (row 0 first)
        double litCenterX;     // K
        // K moved 18 px towards the lit key's side, then kept within 84 and 336 - 84 = 252. For
        // ctrl_l 67.2 - 18 = 49.2 is raised to 84; for option_r about 254.3 is lowered to 252.
        double captionCenterX;
        // 40 px wide and placed off centre around K: it starts 25 px before K on the left side and
        // 15 px before it on the right. Its height depends on the lit row, ending at y 66 for row
        // 0 and 112 for row 1.
        QRectF arrow;
        QString accessibleName;
    };
    // A unit is the inner width less the gaps, divided by the row's total units; uLeft1 is 270 /
    // 10 = 27 px.
    const double uLeft0 = (300 - 6 * 7) / 9.3;   // 8 keys, 9.3 units
    const double uLeft1 = (300 - 6 * 5) / 10.0;  // 6 keys, 10 units
    const double uRight1 = (300 - 6 * 3) / 8.2;  // 4 keys, 8.2 units
    // Margin, then the keys and gaps before this one, then half its own width: 18 + 30.3 + 18.9 =
    // 67.2.
    const double kControl = 18 + (6 + 0.9 * uLeft1) + 1.4 * uLeft1 / 2;
    const double kShift = 18 + 2.3 * uLeft0 / 2;
    const double kCmdL = 18 + (0.9 + 1.4 + 1.2) * uLeft1 + 3 * 6 + 1.5 * uLeft1 / 2;
    const double kCmdR = 18 + 3.8 * uRight1 + 6 + 1.5 * uRight1 / 2;
    const double kOption = 18 + (3.8 + 1.5) * uRight1 + 2 * 6 + 1.4 * uRight1 / 2;
    const double kFn = 18 + 0.9 * uLeft1 / 2;
    const Case cases[] = {
        {u"ctrl_l"_s, 8 + 1, kControl, 84, {kControl - 25, 40, 40, 72}, u"The control key, bottom-left of your keyboard"_s},
        {u"shift_l"_s, 0, kShift, 84, {kShift - 25, 40, 40, 26}, u"The shift key, left of your keyboard"_s},
        {u"fn"_s, 8 + 0, kFn, 84, {kFn - 25, 40, 40, 72}, u"The fn key, bottom-left of your keyboard"_s},
        {u"cmd_l"_s, 8 + 3, kCmdL, kCmdL - 18, {kCmdL - 25, 40, 40, 72}, u"The super key, bottom-left of your keyboard"_s},
        {u"cmd_r"_s, 6 + 1, kCmdR, kCmdR + 18, {kCmdR - 15, 40, 40, 72}, u"The super key, bottom-right of your keyboard"_s},
        {u"option_r"_s, 6 + 2, kOption, 252, {kOption - 15, 40, 40, 72}, u"The alt key, bottom-right of your keyboard"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hotkey.toStdString());
        const HotkeyInfo info(c.hotkey);
        const Layout::Geometry g = Layout::compute(info, 336, 6, 64);
        EXPECT_EQ(g.height, 64 + 38 + 9 + 44 + 20);
        ASSERT_TRUE(g.keys.at(c.keyIndexInAll).lit);
        EXPECT_EQ(g.keys.at(c.keyIndexInAll).label, info.label);
        EXPECT_EQ(std::count_if(g.keys.begin(), g.keys.end(), [](const Layout::Key &k) { return k.lit; }), 1);
        EXPECT_NEAR(g.litCenterX, c.litCenterX, 1e-9);
        EXPECT_NEAR(g.captionCenterX, c.captionCenterX, 1e-9);
        EXPECT_NEAR(g.arrowFrame.x(), c.arrow.x(), 1e-9);
        EXPECT_EQ(g.arrowFrame.y(), c.arrow.y());
        EXPECT_EQ(g.arrowFrame.size(), c.arrow.size());
        // Only row 1 is called "bottom"; the key is named by its label, so cmd_l reads as super.
        EXPECT_EQ(Layout::accessibleNameFor(info), c.accessibleName);
        // Every row spans exactly the inner width, rows stacked from topRoom, 9 apart.
        for (const Layout::Key &k : g.keys) {
            EXPECT_GT(k.rect.width(), 0);
            EXPECT_EQ(k.rect.top(), k.row == 0 ? 64 : 111);
            EXPECT_EQ(k.rect.height(), k.row == 0 ? 38 : 44);
        }
        for (int row = 0; row < 2; ++row) {
            // Keys run left to right within a row, so the first match from the end is the
            // rightmost.
            const auto last = std::find_if(g.keys.rbegin(), g.keys.rend(), [row](const Layout::Key &k) { return k.row == row; });
            EXPECT_NEAR(last->rect.right(), 336 - 18, 1e-9);
        }
    }
}

TEST(KeyboardCornerLayoutTest, KeyRowsAndCaptionClamp)
{
    const auto labels = [](HotkeyInfo::Side side, int row) {
        QStringList list;
        // The star makes the center flag visible in the compared lists; modifiers and blank keys
        // must not carry it.
        for (const Layout::Key &k : Layout::rowKeys(side, row))
            list.append(k.label + (k.center ? u"*"_s : QString()));
        return list;
    };
    using Side = HotkeyInfo::Side;
    EXPECT_EQ(labels(Side::Left, 0), QStringList({u"shift"_s, u"z*"_s, u"x*"_s, u"c*"_s, u"v*"_s, u"b*"_s, u"n*"_s, u"m*"_s}));
    EXPECT_EQ(labels(Side::Left, 1), QStringList({u"fn"_s, u"control"_s, u"alt"_s, u"super"_s, u""_s, u""_s}));
    EXPECT_EQ(labels(Side::Right, 0), QStringList({u"n*"_s, u"m*"_s, u",*"_s, u".*"_s, u"/*"_s, u"shift"_s}));
    EXPECT_EQ(labels(Side::Right, 1), QStringList({u""_s, u"super"_s, u"alt"_s, u""_s}));

    // Narrower than 168 px the upper bound W - 84 wins over the lower bound 84.
    EXPECT_EQ(Layout::compute(HotkeyInfo(u"ctrl_l"_s), 150, 1, 64).captionCenterX, 66);
    // On this side about 80.6 + 18 = 98.6 is cut to 66 by the upper bound alone.
    EXPECT_EQ(Layout::compute(HotkeyInfo(u"cmd_r"_s), 150, 1, 64).captionCenterX, 66);
}

TEST(KeyboardCornerLayoutTest, CaptionAndColourByPhase)
{
    using Phase = Layout::Phase;
    EXPECT_EQ(Layout::captionFor(Phase::Idle), u"Hold this key"_s);
    EXPECT_EQ(Layout::captionFor(Phase::Listening), u"Listening…"_s);
    EXPECT_EQ(Layout::captionFor(Phase::Working), u"Writing…"_s);
    EXPECT_EQ(Layout::captionFor(Phase::Done), u"Done"_s);
    // GalleryScreenshotTest counts pixels of these same four colours, so a change here has to be
    // made there too.
    EXPECT_EQ(Layout::colorFor(Phase::Idle), QColor(0x1F, 0x1D, 0x1A));
    EXPECT_EQ(Layout::colorFor(Phase::Listening), QColor(0x4A, 0x3B, 0xC4));
    EXPECT_EQ(Layout::colorFor(Phase::Working), QColor(0x2F, 0x5E, 0x9E));
    EXPECT_EQ(Layout::colorFor(Phase::Done), QColor(0x2F, 0x8F, 0x55));

    // The QML-facing object follows its inputs.
    Layout layout;
    layout.setWidth(336);
    layout.setHotkey(u"shift_l"_s);
    layout.setPhase(int(Phase::Working));
    EXPECT_EQ(layout.caption(), u"Writing…"_s);
    EXPECT_EQ(layout.litRow(), 0);
    // 8 keys in row 0 and 6 in row 1.
    EXPECT_EQ(layout.keys().size(), 14);
    EXPECT_FALSE(layout.rightSide());
}
