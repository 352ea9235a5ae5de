/*
 * Samples springs at fixed points, with no animation running, through progress(), which takes a
 * fraction from 0 to 1, and position(), which takes seconds. The highest sample is held against 1
 * and against the oscillator formula. The Qt curves must then give back the values of the spring
 * they came from.
 */
#include "Spring.h"
#include "WarmAnimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Both ends are sampled, so a spring that never passes its target gives exactly 1.0 from
// progress(1), and callers can test for overshoot with a strict > 1.0.
double peak(const Spring &spring)
{
    double highest = 0;
    for (int i = 0; i <= 4000; ++i)
        highest = std::max(highest, spring.progress(i / 4000.0));
    return highest;
}

} // namespace

TEST(SpringTest, EasingEndsExactlyAtOneAndOvershootsOnlyBelowCriticalDamping)
{
    struct Case { const char *name; Spring spring; bool overshoots; };
    const Case cases[] = {
        {"gentle", WarmAnimation::gentleSpring, true},
        {"smooth", WarmAnimation::smoothSpring, true},
        {"snappy", WarmAnimation::snappySpring, true},
        {"critical", {0.4, 1.0}, false},
        {"over-damped", {0.4, 1.6}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.spring.progress(0), 0.0);
        EXPECT_EQ(c.spring.progress(1), 1.0);
        EXPECT_EQ(peak(c.spring) > 1.0, c.overshoots);
        // At rest from the settle time on.
        for (double t = c.spring.settleSeconds(); t < c.spring.settleSeconds() + 2; t += 0.01)
            ASSERT_NEAR(c.spring.position(t), 1.0, 0.001) << t;
        EXPECT_GT(c.spring.durationMs(), 100);
        EXPECT_LT(c.spring.durationMs(), 2000);
    }
}

TEST(SpringTest, UnderDampedPeakMatchesTheDampedOscillator)
{
    // A damped oscillator's first peak overshoots by exp(-pi zeta / sqrt(1 - zeta^2)).
    const Spring snappy = WarmAnimation::snappySpring;
    const double zeta = snappy.dampingFraction;
    // Holds only for zeta below 1, where the root is real and not zero. A zeta of 0.7 gives 1 +
    // exp(-3.08), about 1.046.
    const double expected = 1 + std::exp(-std::numbers::pi * zeta / std::sqrt(1 - zeta * zeta));
    EXPECT_NEAR(peak(snappy), expected, 0.002);
    // A quicker response reaches the same point sooner.
    const Spring quick{0.2, 0.9}, slow{0.6, 0.9};
    EXPECT_GT(quick.position(0.1), slow.position(0.1));
}

TEST(SpringTest, EasingCurvesFollowTheirOwnSpring)
{
    const Spring springs[] = {WarmAnimation::gentleSpring, WarmAnimation::snappySpring, {0.25, 0.75}, {0.22, 0.7}};
    for (const Spring &s : springs) {
        const QEasingCurve curve = s.easingCurve();
        EXPECT_EQ(curve.type(), QEasingCurve::Custom);
        for (double f : {0.1, 0.3, 0.5, 0.9})
            EXPECT_DOUBLE_EQ(curve.valueForProgress(f), s.progress(f)) << s.response << " " << f;
        EXPECT_EQ(curve.valueForProgress(1.0), 1.0);
    }
    // The same spring asked twice gives the same curve.
    const Spring hover{0.25, 0.75};
    // Custom curves compare by their function, so both calls must hand Qt the same one.
    EXPECT_EQ(hover.easingCurve(), hover.easingCurve());
}
