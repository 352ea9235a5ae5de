/*
 * Pins down the two steps behind the confetti: making a list of pieces from a fixed seed, then
 * placing a piece in a frame at a given time. The first test checks the numbers of the first
 * piece, then the ranges and the shape and colour cycles of all 44. The second follows a hand-made
 * piece through waiting, flight and fading.
 */
#include "ConfettiBurst.h"
#include "WarmPalette.h"

#include <gtest/gtest.h>

TEST(ConfettiBurstTest, FixedSeedGivesTheSamePieces)
{
    const QList<ConfettiBurst::Piece> pieces = ConfettiBurst::makePieces(44);
    ASSERT_EQ(pieces.size(), 44);

    const ConfettiBurst::Piece &first = pieces.first();
    EXPECT_TRUE(first.round);
    EXPECT_EQ(first.color, WarmPalette::accentBright());
    EXPECT_NEAR(first.angle, 2.166419, 1e-6);
    EXPECT_NEAR(first.speed, 270.9128, 1e-4);
    EXPECT_NEAR(first.spin, -3.89544, 1e-5);
    EXPECT_NEAR(first.size, 7.97852, 1e-5);
    EXPECT_NEAR(first.delay, 0.017225, 1e-6);

    int dots = 0;
    for (int i = 0; i < pieces.size(); ++i) {
        const ConfettiBurst::Piece &p = pieces.at(i);
        dots += p.round;
        EXPECT_EQ(p.round, i % 3 == 0) << i;
        EXPECT_EQ(p.color, ConfettiBurst::palette().at(i % 5)) << i;
        EXPECT_GE(p.speed, 260);
        EXPECT_LT(p.speed, 470);
        EXPECT_GE(p.delay, 0);
        EXPECT_LT(p.delay, 0.08);
    }
    // Indexes 0, 3, ... 42 are round, which makes 15 of 44.
    EXPECT_EQ(dots, 15);

    // Every call starts from the seed again.
    EXPECT_EQ(ConfettiBurst::makePieces(1).first().speed, first.speed);
    EXPECT_TRUE(ConfettiBurst::makePieces(0).isEmpty());
    EXPECT_TRUE(ConfettiBurst::makePieces(-3).isEmpty());
}

TEST(ConfettiBurstTest, PlacementFollowsDelayGravityAndFade)
{
    ConfettiBurst::Piece piece;
    piece.angle = M_PI / 2;  // straight up
    piece.speed = 300;
    piece.delay = 0.05;
    const QSizeF frame(400, 420);

    EXPECT_FALSE(ConfettiBurst::place(piece, 0.04, frame));  // still waiting
    EXPECT_FALSE(ConfettiBurst::place(piece, 0.05, frame));

    const auto early = ConfettiBurst::place(piece, 0.55, frame);  // t = 0.5
    ASSERT_TRUE(early);
    EXPECT_NEAR(early->origin.x(), 200, 1e-9);
    // The start is at 42 % of the height, 176.4; the piece rises 300 * 0.5 = 150 and gravity pulls
    // it back 90, giving 116.4.
    EXPECT_NEAR(early->origin.y(), 0.42 * 420 - 150 + 90, 1e-9);
    EXPECT_EQ(early->opacity, 1.0);

    // Less the delay, t = 1.55, so the opacity is 2 * 0.25 = 0.5.
    EXPECT_NEAR(ConfettiBurst::place(piece, 1.6, frame)->opacity, 2 * (1.8 - 1.55), 1e-9);  // fading
    // Every piece has faded out by 1.88 s, before the view empties at 2.0 s.
    for (const ConfettiBurst::Piece &p : ConfettiBurst::makePieces(44))
        EXPECT_EQ(ConfettiBurst::place(p, 1.88, frame)->opacity, 0.0);
}
