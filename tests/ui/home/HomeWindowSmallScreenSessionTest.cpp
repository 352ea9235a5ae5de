// The main window on a 1024 x 600 screen (the session's window manager frames it): 600 high
// with its title bar above it, it cannot fit; the whole window, title bar and the sidebar's
// foot ("Sign in") included, stays on the screen, as wide as ever and as high as the screen
// leaves.
#include "HomeTestServices.h"
#include "HomeWindowController.h"
#include "TestEnvironment.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

int intAfter(const QString &text, const QString &label)
{
    const QRegularExpression pattern(QRegularExpression::escape(label) + u"\\s*(-?\\d+)"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -99999;
}

} // namespace

TEST(HomeWindowSmallScreenSession, TheWholeWindowStaysOnTheScreen)
{
    ORVELLA_REQUIRE_SESSION();
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LE(free.height(), 600) << "run with ORVELLA_TEST_SCREEN=1024x600x24";
    HomeTestServices fake;
    TabNavigation nav;
    HomeWindowController controller(fake.services(), &nav);
    controller.show(std::nullopt);
    QQuickWindow *window = controller.window();
    ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window));

    // The window as the X server has it: inside the window manager's frame, whose corner is the
    // window's place less its place in the frame.
    const QString id = QString::number(window->winId());
    QString client;
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        client = TestEnvironment::runProgram(u"xwininfo"_s, {u"-id"_s, id});
        const int inFrameY = intAfter(client, u"Relative upper-left Y:"_s);
        const int frameTop = intAfter(client, u"Absolute upper-left Y:"_s) - inFrameY;
        const int frameLeft = intAfter(client, u"Absolute upper-left X:"_s) - intAfter(client, u"Relative upper-left X:"_s);
        const int right = intAfter(client, u"Absolute upper-left X:"_s) + intAfter(client, u"Width:"_s);
        const int bottom = intAfter(client, u"Absolute upper-left Y:"_s) + intAfter(client, u"Height:"_s);
        // framed, with a title bar above the window, all of it on the screen
        return inFrameY > 0 && frameTop >= free.top() && frameLeft >= free.left() && right <= free.right() + 1
               && bottom <= free.bottom() + 1;
    })) << qPrintable(client);
    EXPECT_EQ(intAfter(client, u"Width:"_s), 880) << qPrintable(client);
    // As high as the frame leaves of the screen: less than 600, all but the frame's own rows.
    EXPECT_LT(intAfter(client, u"Height:"_s), 600) << qPrintable(client);
    EXPECT_GE(intAfter(client, u"Height:"_s), free.height() - intAfter(client, u"Relative upper-left Y:"_s) - 12)
        << qPrintable(client);
    // The content follows the window: the sidebar's foot is inside it.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return window->contentItem()->height() == window->height(); }));
}
