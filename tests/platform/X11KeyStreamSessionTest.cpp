// The keys of this program's windows as the session's X server sends them, held and tapped at
// a person's pace: a held key repeats as presses alone, each told a repeat, also when the window
// receives the events as copies without the server's time (as Qt's accessibility bridge delivers
// them while an assistive program listens); and a key let go in another program's window is up
// again when a window of ours takes the keyboard back, one held down there is still down.
#include "LikeTheAccessibilityBridge.h"
#include "PersonKeys.h"
#include "TestEnvironment.h"
#include "TestWindow.h"
#include "X11KeyStream.h"
#include "XTestKeys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QRasterWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

struct Seen
{
    bool pressed = false;
    std::optional<X11KeyStream::Key> told;
};

// A window of this program that asks the stream about each key event it receives.
class KeyWindow final : public QRasterWindow
{
public:
    QList<Seen> seen;

protected:
    void keyPressEvent(QKeyEvent *event) override { note(event); }
    void keyReleaseEvent(QKeyEvent *event) override { note(event); }
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::white); }

private:
    void note(const QKeyEvent *event)
    {
        const bool pressed = event->type() == QEvent::KeyPress;
        seen.append({pressed, X11KeyStream::shared().take(event->nativeScanCode(), pressed, event->timestamp())});
    }
};

class X11KeyStreamSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION();
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s) << "run through CTest";
        ASSERT_TRUE(X11KeyStream::shared().active());
        window.resize(300, 200);
        window.setTitle(u"keys"_s);
        window.show();
        ASSERT_TRUE(takeKeyboard());
    }

    // Qt goes on calling our window the focused one for a while after the X server gave the
    // keyboard to another program's window, so the server is asked: until it names ours, a key
    // pressed goes to the other window.
    bool takeKeyboard()
    {
        window.requestActivate();
        return TestEnvironment::waitFor([this] {
            return XTestKeys::focusedWindow().topLevel == window.winId() && QGuiApplication::focusWindow() == &window;
        });
    }

    bool waitForReleases(int count)
    {
        return TestEnvironment::waitFor([&] {
            return std::count_if(window.seen.begin(), window.seen.end(), [](const Seen &s) { return !s.pressed; }) >= count;
        });
    }

    // Return held 1.5 s: the first press, repeats as presses alone (about 30 at 30 a second
    // after 500 ms), one release; each told with the server's time, which never goes back.
    void expectOneHold()
    {
        ASSERT_TRUE(PersonKeys::hold(u"Return"_s, 1500ms));
        ASSERT_TRUE(waitForReleases(1));
        ASSERT_GE(window.seen.size(), 12);
        std::uint32_t last = 0;
        for (qsizetype i = 0; i < window.seen.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "event " << i);
            const Seen &s = window.seen[i];
            ASSERT_TRUE(s.told) << "the server's account of it";
            EXPECT_EQ(s.pressed, i + 1 < window.seen.size());
            EXPECT_EQ(s.told->repeat, s.pressed && i > 0);
            EXPECT_NE(s.told->time, 0u);
            EXPECT_GE(std::int32_t(s.told->time - last), 0);
            last = s.told->time;
        }
    }

    KeyWindow window;
};

TEST_F(X11KeyStreamSessionTest, AHeldKeyRepeatsAsPressesAloneEachToldARepeat)
{
    EXPECT_TRUE(X11KeyStream::shared().detectableRepeat());
    expectOneHold();
}

TEST_F(X11KeyStreamSessionTest, CopiesWithoutTheServersTimeFindItsAccount)
{
    LikeTheAccessibilityBridge bridge;
    qApp->installEventFilter(&bridge);
    expectOneHold();
    qApp->removeEventFilter(&bridge);
    // Nothing is left behind for the next key.
    window.seen.clear();
    ASSERT_TRUE(PersonKeys::tap(u"space"_s));
    ASSERT_TRUE(waitForReleases(1));
    ASSERT_EQ(window.seen.size(), 2);
    EXPECT_TRUE(window.seen[0].told && !window.seen[0].told->repeat);
}

TEST_F(X11KeyStreamSessionTest, KeysMetInAnotherProgramsWindowAreKnownWhenOursTakesTheKeyboard)
{
    TestWindow other;
    ASSERT_TRUE(other.start()) << qPrintable(other.error());

    // Return pressed here, let go there: a new press here is no repeat.
    ASSERT_TRUE(takeKeyboard());
    ASSERT_TRUE(PersonKeys::down(u"Return"_s));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !window.seen.isEmpty(); }));
    ASSERT_TRUE(other.focus(TestWindow::Line));
    ASSERT_TRUE(PersonKeys::up(u"Return"_s));
    ASSERT_TRUE(takeKeyboard());
    window.seen.clear();
    ASSERT_TRUE(PersonKeys::tap(u"Return"_s));
    ASSERT_TRUE(waitForReleases(1));
    ASSERT_TRUE(window.seen[0].told);
    EXPECT_TRUE(window.seen[0].pressed);
    EXPECT_FALSE(window.seen[0].told->repeat);

    // Space pressed there and held while ours takes the keyboard: what comes here repeats it.
    ASSERT_TRUE(other.focus(TestWindow::Line));
    ASSERT_TRUE(PersonKeys::down(u"space"_s));
    PersonKeys::rest(200ms);
    ASSERT_TRUE(takeKeyboard());
    window.seen.clear();
    const bool came = TestEnvironment::waitFor([&] { return !window.seen.isEmpty(); });
    ASSERT_TRUE(PersonKeys::up(u"space"_s));
    ASSERT_TRUE(came) << "no repeat reached the window";
    ASSERT_TRUE(window.seen[0].told);
    EXPECT_TRUE(window.seen[0].pressed);
    EXPECT_TRUE(window.seen[0].told->repeat);
}

} // namespace
