// Draws the sign-in window in each state on the session's X server and checks the picture:
// the canvas, the dark Apple button's face, and the error line's colour only where it shows.
#include "DemoScreenshot.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QImage screenshot(const QString &state)
{
    return demoScreenshot(QStringLiteral(ORVELLA_SIGNIN_PREVIEW), {u"--state"_s, state},
                          QStringLiteral(ORVELLA_SCREENSHOT_DIR) + u"/sign-in-"_s + state + u".png"_s);
}

} // namespace

TEST(SignInScreenshotTest, EachStateIsDrawnWithTheKitsColours)
{
    ORVELLA_REQUIRE_SESSION();
    const QRgb canvas = 0xF7F6F3, ink = 0x1F1D1A, accentAlt = 0x4A3BC4;
    struct Case { const char *state; bool darkButton; bool errorLine; };
    const Case cases[] = {{"choosing", true, false}, {"waiting", false, false}, {"error", true, true}};
    for (const auto &c : cases) {
        const QImage image = screenshot(QString::fromLatin1(c.state));
        ASSERT_EQ(image.size(), QSize(380, 400)) << c.state;
        EXPECT_EQ(image.pixel(3, 3) & 0xFFFFFF, canvas) << c.state;
        // The Apple button's face is a wide ink area; the logo and title alone are far smaller.
        EXPECT_EQ(countPixels(image, ink) > 4000, c.darkButton) << c.state;
        EXPECT_EQ(countPixels(image, accentAlt) > 0, c.errorLine) << c.state;
    }
}
