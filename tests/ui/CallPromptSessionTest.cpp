// The call prompt on the session's X server: it takes no focus, not even when its button is
// clicked, sits at the top centre of the work area and shows on every workspace.
#include "CallPromptCard.h"
#include "CallPromptWindow.h"
#include "PersonKeys.h"
#include "TestEnvironment.h"
#include "TestWindow.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Asks the X server through xdotool rather than Qt, so the answer also covers windows of other
// processes. The output ends in a newline, which has to go before it can be compared with a window
// id.
QString activeWindow()
{
    return TestEnvironment::runProgram(u"xdotool"_s, {u"getactivewindow"_s}).trimmed();
}

} // namespace

TEST(CallPromptSession, KeepsTheFocusWhereItWas)
{
    ORVELLA_REQUIRE_SESSION();
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    TestWindow field;
    ASSERT_TRUE(field.start()) << field.error().toStdString();
    ASSERT_TRUE(field.focus(TestWindow::Line)) << field.error().toStdString();
    // Focus changes arrive asynchronously; without this wait the later comparisons would have no
    // known starting point.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return activeWindow() == field.windowId(); }));

    CallPromptWindow prompt;
    int records = 0;
    prompt.showCallStarted(CallApp::zoom, [&] { ++records; });
    QQuickWindow *window = prompt.panel();
    ASSERT_NE(window, nullptr);
    // Exposure is Qt's own view of the window; xwininfo confirms that the server has mapped it
    // before its properties are read.
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        return window->isExposed() && TestEnvironment::runProgram(u"xwininfo"_s, {u"-id"_s, QString::number(window->winId())})
                                          .contains(u"Map State: IsViewable"_s);
    }));

    const QString props = TestEnvironment::runProgram(u"xprop"_s, {u"-id"_s, QString::number(window->winId())});
    EXPECT_TRUE(props.contains(u"Client accepts input or input focus: False"_s)) << props.toStdString();
    // 4294967295 is 0xFFFFFFFF, the window manager convention for a window on all desktops.
    EXPECT_TRUE(props.contains(u"_NET_WM_DESKTOP(CARDINAL) = 4294967295"_s)) << props.toStdString();
    EXPECT_TRUE(props.contains(u"_NET_WM_STATE_ABOVE"_s)) << props.toStdString();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // On a work area 1920 wide starting at x = 0, the left edge is (1920 - 400) / 2 = 760. Adding
    // the area's own x and top keeps this right when a desktop panel reserves space.
    const QRect expected(area.x() + (area.width() - 400) / 2, area.top() + 12, 400, 74);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return window->geometry() == expected; }))
        << window->geometry().x() << "," << window->geometry().y();
    EXPECT_EQ(activeWindow(), field.windowId());

    // A real click on "Record": the callback runs, the focus stays in the field.
    QQuickItem *button = window->findChild<QQuickItem *>(u"primaryButton"_s);
    ASSERT_NE(button, nullptr);
    // The condition is never true, so this is a plain pause. The button's position must be read
    // after it, or the click could miss.
    TestEnvironment::waitFor([] { return false; }, std::chrono::milliseconds(400)); // settle the slide
    const QPointF centre = button->mapToGlobal(QPointF(button->width() / 2, button->height() / 2));
    ASSERT_EQ(QProcess::execute(u"xdotool"_s, {u"mousemove"_s, QString::number(int(centre.x())),
                                               QString::number(int(centre.y())), u"click"_s, u"1"_s}),
              0);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return records == 1; }));
    EXPECT_EQ(activeWindow(), field.windowId());

    // Typed keys go to whichever window holds the keyboard, so their arrival here proves more than
    // the active window's id does.
    const QString before = field.text(TestWindow::Line);
    ASSERT_TRUE(PersonKeys::type(u"ok"_s));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return field.text(TestWindow::Line) == before + u"ok"_s; }))
        << field.text(TestWindow::Line).toStdString();
}
