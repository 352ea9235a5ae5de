// The pill's drawing, painted into an image: the dot's colours, the glow following the
// breathing, and the cancel click.
#include "PillContentView.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Lets the view draw straight into an image of its own size, so pixels can be read back without
// showing a window.
QImage paint(PillContentView &view)
{
    QImage image(int(view.width()), int(view.height()), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the translucent glow blends with whatever lies
    // beneath, so the fill must come before painting.
    image.fill(Qt::black);
    QPainter painter(&image);
    view.paint(&painter);
    return image;
}

// `colour` at `alpha` over `below`, per 8-bit channel.
QColor over(const QColor &below, const QColor &colour, double alpha)
{
    const auto mix = [alpha](double b, double c) { return b + (c - b) * alpha; };
    return QColor::fromRgbF(float(mix(below.redF(), colour.redF())), float(mix(below.greenF(), colour.greenF())),
                            float(mix(below.blueF(), colour.blueF())));
}

// Compares channels with some slack because each blend is rounded to 8 bits; alpha is not
// compared.
void expectNear(const QColor &got, const QColor &want, int tolerance = 3)
{
    EXPECT_NEAR(got.red(), want.red(), tolerance) << got.name().toStdString() << " vs " << want.name().toStdString();
    EXPECT_NEAR(got.green(), want.green(), tolerance) << got.name().toStdString() << " vs " << want.name().toStdString();
    EXPECT_NEAR(got.blue(), want.blue(), tolerance) << got.name().toStdString() << " vs " << want.name().toStdString();
}

} // namespace

TEST(PillDrawingTest, DotCentreHasTheStateColour)
{
    struct Case { const char *what; QColor dot; QColor glow; };
    const Case cases[] = {
        {"red", PillColours::redDot(), PillColours::redGlow()},
        {"amber", PillColours::amberDot(), PillColours::amberGlow()},
        {"violet", PillColours::violetDot(), PillColours::violetGlow()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PillContentView view;
        view.dotColor = c.dot;
        view.glowColor = c.glow;
        const QImage image = paint(view);
        // The view is not pulsing here, so the dot is at full strength and a tighter tolerance
        // holds.
        expectNear(image.pixelColor(17, 17), c.dot, 2);
    }
}

TEST(PillDrawingTest, GlowAndDotFollowTheBreathing)
{
    PillContentView view;
    // Text would otherwise be drawn to the right of the dot, where pixel (60, 16) is sampled as
    // plain background.
    view.content.displayText.clear();
    view.isPulsing = true;
    // These are the two ends of the breathing range that the Breathing test steps between.
    for (const double pulse : {1.0, 0.3}) {
        SCOPED_TRACE(pulse);
        view.dotPulse = pulse;
        const QImage image = paint(view);
        const QColor background = image.pixelColor(60, 16);
        // Between the dot (radius 4.5) and the inner glow's edge (6.5): both glow rings.
        const QColor glow = over(over(background, view.glowColor, pulse * 0.35), view.glowColor, pulse * 0.7);
        // Measured from (17, 17), the middle of this pixel is about 5.5 away, and that of (25, 16)
        // about 8.5. At pulse 0.3 the rings have alphas 0.105 and 0.21, together covering about
        // 0.29 of the background.
        expectNear(image.pixelColor(22, 16), glow);
        // In the outer ring only.
        expectNear(image.pixelColor(25, 16), over(background, view.glowColor, pulse * 0.35));
        // The dot's centre: the dot over both rings.
        const QColor centreBackground = image.pixelColor(60, 16);
        const QColor rings = over(over(centreBackground, view.glowColor, pulse * 0.35), view.glowColor, pulse * 0.7);
        // At pulse 1.0 the opaque dot hides the rings; only the 0.3 pass shows them through it.
        expectNear(image.pixelColor(16, 16), over(rings, view.dotColor, pulse));
    }
    // Not pulsing: full strength whatever the pulse holds.
    view.isPulsing = false;
    view.dotPulse = 0.3;
    expectNear(paint(view).pixelColor(17, 17), PillColours::redDot(), 2);
}

TEST(PillDrawingTest, Breathing)
{
    PillContentView view;
    view.stepPulse();
    EXPECT_EQ(view.dotPulse, 1.0) << "a still dot does not move";

    view.isPulsing = true;
    // Twenty steps cover the 0.7 between 1.0 and 0.3, on average 0.035 each; the tolerance absorbs
    // the summed rounding.
    for (int i = 0; i < 20; ++i)
        view.stepPulse();
    EXPECT_NEAR(view.dotPulse, 0.3, 1e-9);
    // The direction has already turned on the step that reaches the end, so the next twenty steps
    // all climb.
    EXPECT_EQ(view.pulseDir, 1.0);
    for (int i = 0; i < 20; ++i)
        view.stepPulse();
    EXPECT_NEAR(view.dotPulse, 1.0, 1e-9);
    EXPECT_EQ(view.pulseDir, -1.0);
}

TEST(PillDrawingTest, ClickCancelsOnlyWhileTheHintShows)
{
    PillContentView view;
    int cancelled = 0;
    view.onCancel = [&cancelled] { ++cancelled; };
    // sendEvent delivers synchronously and takes no ownership, so the event can live on the stack
    // and the count is ready once press returns.
    const auto press = [&view] {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(50, 17), QPointF(50, 17), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    };
    press();
    EXPECT_EQ(cancelled, 0);
    view.content.showCancel = true;
    press();
    EXPECT_EQ(cancelled, 1);
}
