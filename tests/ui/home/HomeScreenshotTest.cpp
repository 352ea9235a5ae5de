// Draws every page and state of orvella-home-demo on the session's X server and checks the
// picture: the size, the sidebar's fill and edge line, the canvas, and the avatar only where
// someone is signed in. The pictures stay in the build folder (tests/ui/home/screenshots).
#include "DemoScreenshot.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

QStringList demoPages()
{
    QProcess demo;
    demo.start(QStringLiteral(ORVELLA_HOME_DEMO), {u"--list"_s});
    EXPECT_TRUE(demo.waitForFinished(30'000));
    return QString::fromUtf8(demo.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QImage screenshot(const QString &page)
{
    // No settling time: the picture waits for the page to be built and still, however busy the
    // machine is, and a picture taken too early shows.
    return demoScreenshot(QStringLiteral(ORVELLA_HOME_DEMO), {u"--page"_s, page, u"--settle-ms"_s, u"0"_s},
                          QStringLiteral(ORVELLA_SCREENSHOT_DIR) + u"/home-"_s + page + u".png"_s);
}

} // namespace

TEST(HomeScreenshotTest, EveryPageAndStateIsDrawn)
{
    ORVELLA_REQUIRE_SESSION();
    const QRgb sidebarFill = 0xEFEDE9, sidebarLine = 0xE3E0DA, canvas = 0xF7F6F3, avatar = 0xE5E2DC,
               ink = 0x1F1D1A;
    const QStringList pages = demoPages();
    for (const QString &page : {u"dashboard"_s, u"history"_s, u"meetings"_s, u"dictionary"_s, u"settings"_s,
                                u"signed-in"_s, u"toast"_s})
        EXPECT_TRUE(pages.contains(page)) << qPrintable(page);
    for (const QString &page : pages) {
        const QImage image = screenshot(page);
        ASSERT_EQ(image.size(), QSize(880, 600)) << qPrintable(page);
        if (page.startsWith(u"profile-"_s)) {
            // The profile editor: a modal sheet (420 x 480, rgb 1.0 0.94 0.9) over the dimmed window.
            const QColor fill = image.pixelColor(235, 530);
            EXPECT_TRUE(fill.red() == 255 && std::abs(fill.green() - 240) <= 1 && std::abs(fill.blue() - 230) <= 1)
                << qPrintable(page) << " " << qPrintable(fill.name());
            EXPECT_NE(image.pixel(3, 330) & 0xFFFFFF, sidebarFill) << qPrintable(page);
            continue;
        }
        EXPECT_EQ(image.pixel(3, 330) & 0xFFFFFF, sidebarFill) << qPrintable(page);
        EXPECT_EQ(image.pixel(209, 330) & 0xFFFFFF, sidebarLine) << qPrintable(page);
        // The Meetings tab paints a backdrop of its own over the canvas, and its screen is built
        // a few frames after the page: the picture waits for the record card, faded in whole
        // (its "Record meeting" button is a 260 x 46 block of ink).
        if (page != u"meetings"_s)
            EXPECT_EQ(image.pixel(210, 330) & 0xFFFFFF, canvas) << qPrintable(page);
        else
            EXPECT_GT(countPixels(image, ink), 8000) << "the record card is not drawn whole";
        EXPECT_EQ(countPixels(image, avatar) > 100, page == u"signed-in") << qPrintable(page);
    }
}
