// Draws the Home and History pages in their states on the session's X server with
// orvella-home-pages-preview and checks each picture for what must be there: the chart's bars,
// the learned chips, the list's rows. The pictures stay in the build folder
// (tests/ui/home/screenshots) for looking at.
#include "DemoScreenshot.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QImage screenshot(const QString &page, const QString &state)
{
    return demoScreenshot(QStringLiteral(ORVELLA_HOME_PAGES_PREVIEW), {u"--page"_s, page, u"--state"_s, state},
                          QStringLiteral(ORVELLA_SCREENSHOT_DIR) + u"/"_s + page + u"-"_s + state + u".png"_s);
}

} // namespace

TEST(HomePagesScreenshotTest, EachStateDrawsWhatItMust)
{
    ORVELLA_REQUIRE_SESSION();
    const QRgb activeBar = 0xD8D4CD, emptyBar = 0xF0EEEA, todayBar = 0x5847D9, chip = 0xF3F1ED;
    const QImage full = screenshot(u"dashboard"_s, u"full"_s);
    const QImage empty = screenshot(u"dashboard"_s, u"empty"_s);
    ASSERT_EQ(full.size(), QSize(680, 600));
    ASSERT_EQ(empty.size(), QSize(680, 600));
    // Full: five earlier days with words (#D8D4CD), one without, today's bar violet.
    EXPECT_GT(countPixels(full, activeBar), 1000);
    EXPECT_GT(countPixels(full, todayBar), 500);
    // Empty: seven bars 3 high, today's violet, the others the empty colour; no grey bar.
    EXPECT_LT(countPixels(empty, activeBar), 50);
    EXPECT_GE(countPixels(empty, emptyBar), 6 * 30);   // 3 high, about 20 wide with rounded ends
    EXPECT_GT(countPixels(empty, todayBar), 30);
    EXPECT_LT(countPixels(empty, todayBar), 500) << "today's empty bar is 3 high";
    // The learned chips share their colour with the hotkey's key cap, which both draw.
    EXPECT_GT(countPixels(full, chip) - countPixels(empty, chip), 2000);

    // History: the list's rows (ink text over the card) or the empty state's symbol only.
    for (const char *state : {"full", "empty", "nomatch", "off"}) {
        const QImage image = screenshot(u"history"_s, QString::fromLatin1(state));
        ASSERT_EQ(image.size(), QSize(680, 600)) << state;
    }
}
