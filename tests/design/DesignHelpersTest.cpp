// The small pure helpers behind the kit's views: bar levels, step dots, button colours, the
// checkmark outline and the word-by-word run.
#include "CheckShape.h"
#include "StepDotStates.h"
#include "WarmButtonColors.h"
#include "WaveformLevel.h"
#include "WordByWordRun.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

// Recomputes single levels by hand from the bar's two remainders a and b, then sweeps bars and
// times for the bounds, and last checks the pixel heights.
TEST(WaveformLevelTest, ActiveBarsSwingRestingBarsRest)
{
    // Bar 1 at t = 0: a = 37 mod 9 = 1, b = 53 mod 11 = 9.
    EXPECT_NEAR(WaveformLevel::level(1, 0, true), std::abs(std::sin(9.0)) * 0.75 + 0.25, 1e-12);
    // Bar 2 at t = 0.5: a = 74 mod 9 = 2, b = 106 mod 11 = 7, speed 6.2 rad/s.
    EXPECT_NEAR(WaveformLevel::level(2, 0.5, true), std::abs(std::sin(0.5 * 6.2 + 7)) * 0.75 + 0.25, 1e-12);
    for (double t = 0; t < 3; t += 0.037) {
        for (int i = 0; i < 12; ++i) {
            const double level = WaveformLevel::level(i, t, true);
            ASSERT_GE(level, 0.25);
            ASSERT_LE(level, 1.0);
            // 99 is a multiple of both 9 and 11, so bars i and i + 99 get the same remainders a
            // and b and therefore the same swing.
            ASSERT_EQ(level, WaveformLevel::level(i + 99, t, true)) << "bars 99 apart move in step";
            ASSERT_EQ(WaveformLevel::level(i, t, false), 0.2);
        }
    }
    struct Case { bool active; double height; double expected; };
    // A resting bar takes 0.2 of the height: 40 gives 8 and 15 gives 3, while 10 would give 2 and
    // is raised to the floor of 3. The floor wins even over a height of 2, so a bar can be taller
    // than the space it was given.
    const Case heights[] = {{false, 40, 8}, {false, 15, 3}, {false, 10, 3}, {true, 3, 3}, {true, 2, 3}};
    for (const Case &c : heights)
        EXPECT_EQ(WaveformLevel::barHeight(4, 1.25, c.active, c.height), c.expected) << c.height;
}

TEST(StepDotStatesTest, StatesAndLabel)
{
    using State = StepDotStates::State;
    struct Case { int index; int current; State state; };
    const Case cases[] = {
        {0, 1, State::Done}, {1, 1, State::Current}, {2, 1, State::Upcoming},
        // current at or beyond the last dot: all done, no pill; negative: all upcoming.
        {4, 5, State::Done}, {4, 9, State::Done}, {0, -1, State::Upcoming}, {4, -3, State::Upcoming},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StepDotStates::state(c.index, c.current), c.state) << c.index << "/" << c.current;

    EXPECT_EQ(StepDotStates::label(1, 5), u"Step 2 of 5"_s);
    // The label only adds one to the index and does not hold it within the total.
    EXPECT_EQ(StepDotStates::label(0, 0), u"Step 1 of 0"_s);
    EXPECT_EQ(StepDotStates::label(1499, 12000), u"Step 1500 of 12000"_s);  // no grouping
}

TEST(WarmButtonColorsTest, ColoursByStyleAndState)
{
    using Style = WarmButtonColors::Style;
    // The literals carry no alpha; fromRgb() makes them opaque and the opacity is then set on top.
    const auto rgba = [](QRgb rgb, double opacity = 1) {
        QColor c = QColor::fromRgb(rgb);
        c.setAlphaF(float(opacity));
        return c;
    };
    // This is black with zero alpha. The comparisons below include the colour channels, so another
    // invisible colour would not match.
    const QColor clear = Qt::transparent;
    struct Case { const char *name; Style style; bool enabled; WarmButtonColors::Colors colors; };
    // The disabled rows are alike for all three styles, and their hover background equals the
    // background, so hovering changes nothing.
    const Case cases[] = {
        {"dark", Style::Dark, true, {rgba(0xFFFFFF), rgba(0x1F1D1A), rgba(0x34312C), clear, rgba(0x1F1D1A, 0.12)}},
        {"light", Style::Light, true, {rgba(0x1F1D1A), rgba(0xFFFFFF), rgba(0xFAF9F7), rgba(0xE3E0DA), rgba(0x1F1D1A, 0.04)}},
        {"soft", Style::Soft, true, {rgba(0x4A3BC4), rgba(0xECE9FD), rgba(0xE3DEFB), rgba(0x5847D9, 0.28), rgba(0x1F1D1A, 0.04)}},
        {"dark disabled", Style::Dark, false, {rgba(0x8D8880), rgba(0xECE9E4), rgba(0xECE9E4), clear, clear}},
        {"light disabled", Style::Light, false, {rgba(0x8D8880), rgba(0xECE9E4), rgba(0xECE9E4), clear, clear}},
        {"soft disabled", Style::Soft, false, {rgba(0x8D8880), rgba(0xECE9E4), rgba(0xECE9E4), clear, clear}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const WarmButtonColors::Colors got = WarmButtonColors::colors(c.style, c.enabled);
        EXPECT_EQ(got.foreground.rgba(), c.colors.foreground.rgba());
        EXPECT_EQ(got.background.rgba(), c.colors.background.rgba());
        EXPECT_EQ(got.hoverBackground.rgba(), c.colors.hoverBackground.rgba());
        EXPECT_EQ(got.border.rgba(), c.colors.border.rgba());
        EXPECT_EQ(got.shadow.rgba(), c.colors.shadow.rgba());
    }
    // The QML table clamps an out-of-range style into the enumeration instead of reading past it.
    EXPECT_EQ(WarmButtonColors::table(7, true).value(u"background"_s).value<QColor>().rgba(), rgba(0xECE9FD).rgba());
    // Style 7 ended at Soft and -1 ends at Dark, each recognised by its background from the rows
    // above.
    EXPECT_EQ(WarmButtonColors::table(-1, true).value(u"background"_s).value<QColor>().rgba(), rgba(0x1F1D1A).rgba());
}

// A box of 100 by 100 makes the corner points read as percentages of the rectangle. With the
// offset box at the end, 10 + 0.22 * 50 = 21 and 20 + 0.53 * 50 = 46.5.
TEST(CheckShapeTest, OutlineAndPartialDrawing)
{
    const QRectF box(0, 0, 100, 100);
    EXPECT_EQ(CheckShape::points(box, 1), QList<QPointF>({{22, 53}, {42, 72}, {78, 32}}));
    // At zero the start point is still returned, so the list is not empty.
    EXPECT_EQ(CheckShape::points(box, 0), QList<QPointF>({{22, 53}}));
    // A progress above 1 is held at 1 and does not run past the last corner.
    EXPECT_EQ(CheckShape::points(box, 7), CheckShape::points(box, 1));

    // The first segment is sqrt(20^2 + 19^2) long and the second sqrt(36^2 + 40^2): a share
    // that ends halfway along the first segment.
    const double first = std::hypot(20, 19), second = std::hypot(36, 40);
    // The progress is a share of the whole length, not of the number of segments: about 13.8 /
    // 81.4 = 0.169. It ends midway between (22, 53) and (42, 72), which is (32, 62.5).
    const QList<QPointF> half = CheckShape::points(box, (first / 2) / (first + second));
    ASSERT_EQ(half.size(), 2);
    EXPECT_NEAR(half.at(1).x(), 32, 1e-9);
    EXPECT_NEAR(half.at(1).y(), 62.5, 1e-9);

    // Offset rectangles keep their origin.
    EXPECT_EQ(CheckShape::points(QRectF(10, 20, 50, 50), 1).first(), QPointF(21, 46.5));
}

TEST(WordByWordRunTest, SplitsAtSingleSpacesAndHidesLaterWords)
{
    struct Case { QString text; QStringList words; };
    // Two spaces in a row leave an empty word between them, and an empty text is one empty word.
    // Tabs and line breaks do not split, so joining with single spaces gives back the exact text.
    const Case cases[] = {
        {u"hello world"_s, {u"hello"_s, u"world"_s}},
        {u"a  b"_s, {u"a"_s, u""_s, u"b"_s}},
        {u""_s, {u""_s}},
        {u"tab\tand\nline"_s, {u"tab\tand\nline"_s}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(WordByWordRun::words(c.text), c.words) << c.text.toStdString();
        EXPECT_EQ(WordByWordRun::words(c.text).join(u' '), c.text);
    }

    // One word is visible. The space before the second word belongs to the hidden part, and the
    // hidden words stay in the run as transparent text, with their angle brackets escaped so they
    // are not read as markup.
    const QString run = WordByWordRun::richText(u"one <two>"_s, 1, QColor(0x1F, 0x1D, 0x1A));
    EXPECT_TRUE(run.contains(u"<span style=\"color:rgba(31,29,26,1.000)\">one</span>"_s)) << run.toStdString();
    EXPECT_TRUE(run.contains(u"<span style=\"color:transparent\"> &lt;two&gt;</span>"_s)) << run.toStdString();
    EXPECT_FALSE(WordByWordRun::richText(u"one two"_s, 2, Qt::black).contains(u"transparent"_s));
}
