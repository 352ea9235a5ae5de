// The pill's widths, text positions and placement, and the answer card's size, with injected
// text widths: labels 6 px a character, the status text 8 px, the hint 5 px.
#include "PillGeometry.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using PillGeometry::Font;
using Role = PillGeometry::Layout::Role;

namespace {

// Makes every expected number computable by hand: "Safari" as a label is 6 * 6 = 36, "0.00s" as
// status text is 5 * 8 = 40.
qreal fakeWidth(const QString &text, Font font)
{
    const int perChar = font == Font::Label ? 6 : font == Font::Status ? 8 : 5;
    return text.size() * perChar;
}
// Passed wherever a width is needed, so the results do not depend on the fonts installed on the
// machine.
const PillGeometry::Measure measure = fakeWidth;

} // namespace

TEST(PillGeometryTest, Widths)
{
    struct Case { const char *what; qreal got; qreal want; };
    // Each label adds its own width plus 15 to the base of 98: "Safari" 36, "Replace" 42, "Offline
    // Mode" 72, "fr" 12. Chunk progress is the text plus 48.5 but at least 98, so "ab" (16 + 48.5
    // = 64.5) stays at 98. Expanding gives one and a half times the width but at least 180: 98
    // would give 147, while 150 gives 225.
    const Case cases[] = {
        {"plain recording", PillGeometry::recordingWidth({}, false, false, {}, measure), 98},
        {"application label", PillGeometry::recordingWidth(u"Safari"_s, false, false, {}, measure), 98 + 36 + 15},
        {"every label", PillGeometry::recordingWidth(u"Safari"_s, true, true, u"fr"_s, measure),
         98 + (36 + 15) + (42 + 15) + (72 + 15) + (12 + 15)},
        // "Warming up" (60) is wider than "0.00s" (40) by 20.
        {"warm-up", PillGeometry::warmUpWidth({}, false, measure), 98 + 20},
        {"warm-up with labels", PillGeometry::warmUpWidth(u"Safari"_s, true, measure), 98 + 51 + 57 + 20},
        {"meeting", PillGeometry::meetingWidth(measure), 98 + 42 + 15},
        {"AI command", PillGeometry::commandModeExtra(measure), 12 + 15},
        {"short chunk progress", PillGeometry::chunkProgressWidth(u"ab"_s, measure), 98},
        {"chunk progress", PillGeometry::chunkProgressWidth(u"Transcribing 2/5..."_s, measure), 19 * 8 + 48.5},
        {"expanded small", PillGeometry::expandedWidth(98), 180},
        {"expanded wide", PillGeometry::expandedWidth(150), 225},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(c.got, c.want) << c.what;

    // The real fonts give the same base width.
    EXPECT_DOUBLE_EQ(PillGeometry::recordingWidth({}, false, false, {}, PillGeometry::fontMeasure()), 98);
}

TEST(PillGeometryTest, Texts)
{
    // Automatic detection and English both give an empty label, so neither takes up room in the
    // pill.
    EXPECT_EQ(PillGeometry::languageLabel(u"auto"_s), u""_s);
    EXPECT_EQ(PillGeometry::languageLabel(u"en"_s), u""_s);
    EXPECT_EQ(PillGeometry::languageLabel(u"fr"_s), u"fr"_s);
    EXPECT_EQ(PillGeometry::secondsText(3.47), u"3.47s"_s);
    EXPECT_EQ(PillGeometry::secondsText(0), u"0.00s"_s);
    // Minutes are not folded into hours: 3725 s is 62 * 60 + 5.
    EXPECT_EQ(PillGeometry::meetingText(3725), u"62:05"_s);
    // Part seconds are cut off, not rounded, so 59.9 does not become a full minute.
    EXPECT_EQ(PillGeometry::meetingText(59.9), u"0:59"_s);
    EXPECT_EQ(PillGeometry::chunkProgressText(2, 5), u"Transcribing 2/5..."_s);
}

TEST(PillGeometryTest, PlacementCountsTheScreensOrigin)
{
    // Centred across the screen, (1920 - 98) / 2 = 911, and 48 below its top edge.
    EXPECT_EQ(PillGeometry::pillRect(QRect(0, 0, 1920, 1080), 98), QRect(911, 48, 98, 34));
    // A primary screen right of and below another one.
    EXPECT_EQ(PillGeometry::pillRect(QRect(1280, 200, 1920, 1080), 98), QRect(1280 + 911, 248, 98, 34));
    // The card is 400 wide, so its offset is (1920 - 400) / 2 = 760; a text height of 20 gives 20
    // + 120 = 140.
    EXPECT_EQ(PillGeometry::cardRect(QRect(1280, 200, 1920, 1080), 20), QRect(1280 + 760, 248, 400, 140));
}

TEST(PillGeometryTest, CardHeight)
{
    // The card is the text height plus 120, held between 120 and 480: 17 gives 137, 360 just
    // reaches the upper limit, and a negative height counts as none.
    struct Case { qreal text; qreal card; };
    for (const Case c : {Case{0, 120}, Case{-5, 120}, Case{17, 137}, Case{360, 480}, Case{800, 480}})
        EXPECT_DOUBLE_EQ(PillGeometry::cardHeight(c.text), c.card) << c.text;
}

TEST(PillGeometryTest, LayoutPlacesLabelsAndSeparators)
{
    struct Expected { Role role; QString text; qreal x; };
    struct Case {
        const char *what;
        PillGeometry::Content content;
        QList<Expected> texts;
        QList<qreal> separators;
    };
    // Starts from a default content and applies one change, so each case names only the fields
    // that differ from a new pill.
    const auto content = [](auto change) {
        PillGeometry::Content c;
        change(c);
        return c;
    };
    // Texts start at 32.5, and a separator keeps 6 px from the text on either side: "Safari" ends
    // at 68.5, its separator is at 74.5 and the status text at 80.5. An application or AI label
    // comes without a separator before it; a badge or language brings its own, so when it is first
    // the separator takes 32.5 and the text moves to 38.5.
    const Case cases[] = {
        {"new pill", {}, {{Role::Status, u"0.00s"_s, 32.5}}, {}},
        {"application label only", content([](auto &c) { c.appLabel = u"Safari"_s; }),
         {{Role::App, u"Safari"_s, 32.5}, {Role::Status, u"0.00s"_s, 80.5}}, {74.5}},
        {"badges without a leading label", content([](auto &c) { c.isReplacing = c.isOffline = true; }),
         {{Role::Replace, u"Replace"_s, 38.5}, {Role::Offline, u"Offline Mode"_s, 92.5}, {Role::Status, u"0.00s"_s, 176.5}},
         {32.5, 86.5, 170.5}},
        {"AI then a badge", content([](auto &c) { c.isCommandMode = c.isReplacing = true; }),
         {{Role::AI, u"AI"_s, 32.5}, {Role::Replace, u"Replace"_s, 56.5}, {Role::Status, u"0.00s"_s, 110.5}},
         {50.5, 104.5}},
        {"language upper-cased", content([](auto &c) { c.langCode = u"pt"_s; }),
         {{Role::Language, u"PT"_s, 38.5}, {Role::Status, u"0.00s"_s, 62.5}}, {32.5, 56.5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto layout = PillGeometry::layout(c.content, measure);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the
        // expected size.
        ASSERT_EQ(layout.texts.size(), c.texts.size());
        for (qsizetype i = 0; i < c.texts.size(); ++i) {
            EXPECT_EQ(layout.texts[i].role, c.texts[i].role) << i;
            EXPECT_EQ(layout.texts[i].text, c.texts[i].text) << i;
            EXPECT_DOUBLE_EQ(layout.texts[i].x, c.texts[i].x) << i;
        }
        // Exact comparison works because every position is a multiple of 0.5, which a double holds
        // without rounding.
        EXPECT_EQ(layout.separators, c.separators);
        // None of these cases shows the cancel hint, and the divider belongs to that hint.
        EXPECT_FALSE(layout.dividerX);
    }
}

TEST(PillGeometryTest, LayoutOfTheCancelHintAndTheCompactFont)
{
    PillGeometry::Content content;
    content.showCancel = true;
    auto layout = PillGeometry::layout(content, measure);
    ASSERT_EQ(layout.texts.size(), 2);
    // The status text "0.00s" ends at 32.5 + 40 = 72.5; the divider follows 8 px later and the
    // hint 8 px after that, at 88.5.
    EXPECT_EQ(layout.dividerX, 32.5 + 40 + 8);
    EXPECT_EQ(layout.texts[1].role, Role::Hint);
    EXPECT_EQ(layout.texts[1].text, u"tap to stop"_s);
    EXPECT_DOUBLE_EQ(layout.texts[1].x, 32.5 + 40 + 16);

    // Resetting also clears showCancel, so the hint does not carry over into this half.
    content = {};
    content.displayText = u"Warming up"_s;
    content.useCompactDisplayFont = true;
    layout = PillGeometry::layout(content, measure);
    EXPECT_EQ(layout.texts[0].font, Font::Label);
    // Ten characters at the label's 6 px; the status font would have measured 80.
    EXPECT_DOUBLE_EQ(layout.texts[0].width, 60);
}
