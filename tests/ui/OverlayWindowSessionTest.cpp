// The pill and the answer card on the session's X server, as the window manager and other
// applications see them: window type and states, place, and the keyboard focus staying in the
// application being dictated into.
#include "OverlayWindow.h"
#include "PersonKeys.h"
#include "SessionClipboard.h"
#include "TestEnvironment.h"
#include "TestWindow.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

#include <cstdlib>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString xprop(QQuickWindow *window)
{
    return TestEnvironment::runProgram(u"xprop"_s, {u"-id"_s, QString::number(window->winId())});
}

// The window's place on the screen and whether it is mapped, from xwininfo.
struct WindowInfo {
    QRect geometry;
    bool viewable = false;
    int depth = 0;
};

WindowInfo xwininfo(QQuickWindow *window)
{
    const QString out = TestEnvironment::runProgram(u"xwininfo"_s, {u"-id"_s, QString::number(window->winId())});
    const auto number = [&out](const QString &label) {
        const QRegularExpression re(QRegularExpression::escape(label) + uR"(\s*(-?\d+))"_s);
        return re.match(out).captured(1).toInt();
    };
    return {QRect(number(u"Absolute upper-left X:"_s), number(u"Absolute upper-left Y:"_s), number(u"Width:"_s),
                  number(u"Height:"_s)),
            out.contains(u"Map State: IsViewable"_s), number(u"Depth:"_s)};
}

bool isViewable(const QString &windowId)
{
    return TestEnvironment::runProgram(u"xwininfo"_s, {u"-id"_s, windowId}).contains(u"Map State: IsViewable"_s);
}

QString activeWindow()
{
    return TestEnvironment::runProgram(u"xdotool"_s, {u"getactivewindow"_s}).trimmed();
}

class OverlayWindowSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TestEnvironment::inSession())
            GTEST_SKIP() << "needs tests/support/test-session";
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
        overlay.clock = [this] { return now; };
        overlay.settings = [] { return OverlayWindow::Settings{true, true, u"de"_s}; };
        ASSERT_TRUE(field.start()) << field.error().toStdString();
        ASSERT_TRUE(field.focus(TestWindow::Line)) << field.error().toStdString();
        ASSERT_TRUE(TestEnvironment::waitFor([this] { return activeWindow() == field.windowId(); }));
    }

    // Waits until the shown window is on the screen.
    bool shown()
    {
        return TestEnvironment::waitFor([this] {
            return overlay.window() && overlay.window()->isExposed() && xwininfo(overlay.window()).viewable;
        });
    }

    // Types into whatever has the keyboard focus and checks that it lands in the field.
    void expectTypingReachesTheField(const QString &keys)
    {
        const QString before = field.text(TestWindow::Line);
        ASSERT_TRUE(PersonKeys::type(keys));
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return field.text(TestWindow::Line) == before + keys; }))
            << field.text(TestWindow::Line).toStdString();
    }

    OverlayWindow overlay;
    qint64 now = 0;
    TestWindow field;
};

} // namespace

TEST_F(OverlayWindowSessionTest, PillNeverTakesTheFocusAndFloatsOnEveryWorkspace)
{
    overlay.showRecording(false, u"Firefox"_s);
    ASSERT_TRUE(shown());
    QQuickWindow *pill = overlay.window();
    const WId id = pill->winId();

    const QString props = xprop(pill);
    EXPECT_TRUE(props.contains(u"_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_UTILITY"_s)) << props.toStdString();
    // On every workspace: openbox keeps that as "all desktops" rather than the sticky state.
    EXPECT_TRUE(props.contains(u"_NET_WM_DESKTOP(CARDINAL) = 4294967295"_s)) << props.toStdString();
    for (const QString &state : {u"_NET_WM_STATE_ABOVE"_s, u"_NET_WM_STATE_SKIP_TASKBAR"_s, u"_NET_WM_STATE_SKIP_PAGER"_s})
        EXPECT_TRUE(QRegularExpression(u"_NET_WM_STATE\\(ATOM\\) = .*"_s + state).match(props).hasMatch())
            << state.toStdString() << props.toStdString();
    EXPECT_TRUE(props.contains(u"Client accepts input or input focus: False"_s)) << props.toStdString();

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(xwininfo(pill).geometry, PillGeometry::pillRect(screen, overlay.pillWidth()));
    EXPECT_EQ(xwininfo(pill).depth, 32) << "a visual with alpha, for the rounded ends";
    EXPECT_GT(overlay.pillWidth(), 98) << "application, offline and language labels";
    EXPECT_EQ(activeWindow(), field.windowId());
    expectTypingReachesTheField(u"ab"_s);

    // Another workspace: the application is gone from view, the pill is not.
    ASSERT_EQ(QProcess::execute(u"xdotool"_s, {u"set_desktop"_s, u"2"_s}), 0);
    EXPECT_TRUE(TestEnvironment::waitFor([this] {
        return TestEnvironment::runProgram(u"xdotool"_s, {u"get_desktop"_s}).trimmed() == u"2" && !isViewable(field.windowId());
    }));
    EXPECT_TRUE(xwininfo(pill).viewable);
    ASSERT_EQ(QProcess::execute(u"xdotool"_s, {u"set_desktop"_s, u"0"_s}), 0);
    ASSERT_TRUE(TestEnvironment::waitFor([this] { return isViewable(field.windowId()); }));
    ASSERT_TRUE(field.focus(TestWindow::Line));

    // Updating the pill, widening it and making it clickable keep the focus where it is, and
    // the same window stays mapped.
    overlay.showCommandMode();
    overlay.showProcessing();
    TestEnvironment::waitFor([this] { return overlay.mode() == u"proc"; });
    now += 3000;
    overlay.tick();
    ASSERT_TRUE(overlay.expanded());
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        return xwininfo(pill).geometry.width()
            == PillGeometry::pillRect({}, PillGeometry::expandedWidth(overlay.pillWidth())).width();
    })) << xwininfo(pill).geometry.width();
    overlay.showChunkProgress(1, 2);
    TestEnvironment::waitFor([&] { return !overlay.contentView()->content.showCancel; });
    EXPECT_EQ(overlay.window(), pill);
    EXPECT_EQ(pill->winId(), id);
    EXPECT_TRUE(xwininfo(pill).viewable);
    EXPECT_EQ(activeWindow(), field.windowId());
    expectTypingReachesTheField(u"cd"_s);

    overlay.hide();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !overlay.window(); }));
    EXPECT_EQ(activeWindow(), field.windowId());
}

// The raw button events come from the hotkey listener's XInput2 connection; here the entry point
// they are connected to is called with points inside and outside the card's real geometry.
TEST_F(OverlayWindowSessionTest, ClickOutsideTheCardClosesItClickInsideDoesNot)
{
    overlay.showResult(u"Canberra is the capital of Australia: https://en.wikipedia.org/wiki/Canberra"_s);
    ASSERT_TRUE(shown());
    QQuickWindow *card = overlay.window();
    const QRect onScreen = xwininfo(card).geometry;
    EXPECT_EQ(onScreen.width(), 400);
    EXPECT_EQ(onScreen.y(), QGuiApplication::primaryScreen()->geometry().y() + 48);
    EXPECT_TRUE(xprop(card).contains(u"_NET_WM_DESKTOP(CARDINAL) = 4294967295"_s));
    EXPECT_EQ(activeWindow(), field.windowId()) << "the card takes no focus either";

    for (const QPoint inside : {onScreen.center(), onScreen.topLeft(), onScreen.bottomRight()})
        overlay.handleGlobalButtonPress(inside, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay.mode(), u"result"_s);
    EXPECT_EQ(overlay.window(), card);

    overlay.handleGlobalButtonPress(onScreen.bottomRight() + QPoint(1, 1), 1);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !overlay.window(); }));
    EXPECT_FALSE(overlay.hasMode());
    expectTypingReachesTheField(u"ok"_s);
}

// A notice's Copy, clicked as the user clicks it, puts its command on the clipboard, not the
// sentence around it.
TEST_F(OverlayWindowSessionTest, ANoticesCopyCopiesItsCommand)
{
    const QString command = u"secret-tool store --label=\"Key\" service s account a"_s;
    overlay.showResult(u"A key is needed. Store it with: "_s + command, u"Key needed"_s, command);
    ASSERT_TRUE(shown());
    QQuickItem *button = nullptr;
    std::function<void(QQuickItem *)> find = [&](QQuickItem *item) {
        if (item->objectName() == u"copyButton"_s)
            button = item;
        for (QQuickItem *child : item->childItems())
            find(child);
    };
    find(overlay.window()->contentItem());
    ASSERT_TRUE(button);
    const QPointF middle = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    const QPoint onScreen = overlay.window()->mapToGlobal(middle.toPoint());
    ASSERT_EQ(QProcess::execute(u"xdotool"_s, {u"mousemove"_s, QString::number(onScreen.x()), QString::number(onScreen.y()),
                                               u"click"_s, u"1"_s}), 0);
    // Read by another X client, as the user's next paste would.
    QByteArray pasted;
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        pasted = xclipGet();
        return pasted == command.toUtf8();
    })) << pasted.toStdString();
    overlay.hide();
}

// No compositor runs in the test session: the pill's and the card's rounded corners are cut
// out of the windows, so the corner pixels are whatever lies behind (here the root window,
// painted a colour nothing else has), not black.
TEST_F(OverlayWindowSessionTest, CornersShowWhatIsBehindWithoutACompositor)
{
    ASSERT_EQ(QProcess::execute(u"xsetroot"_s, {u"-solid"_s, u"#ff00ff"_s}), 0);
    const QColor behind(0xff, 0x00, 0xff);
    auto pixelAt = [](const QPoint &at) {
        return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
    };
    auto check = [&](const char *what) {
        ASSERT_TRUE(shown()) << what;
        const QRect frame = xwininfo(overlay.window()).geometry;
        // Keep the test field out of the way: what lies behind the corners is the root.
        for (const QPoint corner : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()}) {
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return pixelAt(corner) == behind; }))
                << what << ": corner " << corner.x() << "," << corner.y() << " is " << pixelAt(corner).name().toStdString();
        }
        // The middle of the window is drawn: not the root's colour.
        EXPECT_NE(pixelAt(frame.center()), behind) << what;
    };
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(QProcess::execute(u"xdotool"_s, {u"windowmove"_s, u"--sync"_s, field.windowId(), u"0"_s,
                                               QString::number(screen.height() - 120)}), 0);
    overlay.showRecording(false, u"Firefox"_s);
    check("pill");
    overlay.showResult(u"Canberra is the capital of Australia."_s);
    check("answer card");
    overlay.hide();
}

// The demo's picture of every state: it comes out, with the dot colours of the still states in it
// (the meeting's dot breathes, so its colour at the moment of the picture varies).
TEST(PillDemoScreenshotTest, SheetShowsEveryState)
{
    ORVELLA_REQUIRE_SESSION();
    QTemporaryDir dir;
    const QString file = dir.filePath(u"pill.png"_s);
    QProcess demo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    demo.setProcessEnvironment(env);
    demo.start(QStringLiteral(ORVELLA_PILL_DEMO), {u"--screenshot"_s, file});
    ASSERT_TRUE(demo.waitForFinished(90'000));
    ASSERT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
    const QImage sheet = QImage(file).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(sheet.isNull());

    const auto count = [&sheet](const QColor &colour) {
        int n = 0;
        for (int y = 0; y < sheet.height(); ++y)
            for (int x = 0; x < sheet.width(); ++x) {
                const QColor pixel = sheet.pixelColor(x, y);
                n += std::abs(pixel.red() - colour.red()) <= 6 && std::abs(pixel.green() - colour.green()) <= 6
                     && std::abs(pixel.blue() - colour.blue()) <= 6;
            }
        return n;
    };
    struct Area { const char *what; QColor colour; int atLeast; };
    const Area areas[] = {
        {"red dots", PillColours::redDot(), 40},
        {"amber dots", PillColours::amberDot(), 40},
        {"violet dot", PillColours::violetDot(), 20},
        {"white card", Qt::white, 20'000},
    };
    for (const Area &a : areas)
        EXPECT_GE(count(a.colour), a.atLeast) << a.what;
}
