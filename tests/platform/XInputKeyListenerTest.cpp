// Raw key and button events from the X server of the test session, and XTest key chords.
#include "PersonKeys.h"
#include "TestEnvironment.h"
#include "TestWindow.h"
#include "XInputKeyListener.h"
#include "XInputKeys.h"
#include "XTestKeys.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <thread>

namespace {

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Whether a window is on the screen: with no program's window open, that is the window manager's
// menu, which takes the keyboard before it shows and gives it back as it hides. (The window
// manager keeps windows of a pixel on the screen and off it.)
bool windowShown()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    Window root = 0, parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    bool shown = false;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !shown; ++i) {
            XWindowAttributes attributes;
            shown = XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
                    && attributes.width > 1 && attributes.height > 1 && attributes.x + attributes.width > 0
                    && attributes.y + attributes.height > 0;
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return shown;
}

} // namespace

TEST(XInputKeyListenerTest, ReportsKeysAndClicksAnywhere)
{
    ORVELLA_REQUIRE_SESSION();
    ASSERT_TRUE(XTestKeys::available());
    XInputKeyListener listener;
    QStringList events;
    QObject::connect(&listener, &XInputKeyListener::keyPressed, [&](quint32 keysym) {
        events << QStringLiteral("+%1").arg(keysym, 0, 16);
    });
    QObject::connect(&listener, &XInputKeyListener::keyReleased, [&](quint32 keysym) {
        events << QStringLiteral("-%1").arg(keysym, 0, 16);
    });
    QList<std::pair<int, QPoint>> clicks;
    QObject::connect(&listener, &XInputKeyListener::buttonPressed,
                     [&](int button, QPoint position) { clicks.append({button, position}); });
    ASSERT_TRUE(listener.start());

    // Shift+A reports the key's own keysym "a", not the shifted "A".
    ASSERT_TRUE(xdotool(QStringLiteral("keydown Shift_L keydown a keyup a keyup Shift_L").split(u' ')));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return events.size() >= 4; }));
    // (xdotool may release Shift_L a second time.)
    EXPECT_TRUE(events.join(u' ').startsWith(QStringLiteral("+ffe1 +61 -61 -ffe1")))
        << events.join(u' ').toStdString();

    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("321"), QStringLiteral("123"),
                         QStringLiteral("click"), QStringLiteral("3")}));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !clicks.isEmpty(); }));
    EXPECT_EQ(clicks.first().first, 3);
    EXPECT_EQ(clicks.first().second, QPoint(321, 123));
    // The right click on the desktop opens the window manager's menu, which holds the keyboard.
    // Escape closes it once it shows: sent before, on a busy machine, it went nowhere, the menu
    // came after it and kept the keyboard from every window of the tests that followed.
    ASSERT_TRUE(TestEnvironment::waitFor(windowShown)) << "the desktop's menu did not show";
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return events.contains(QStringLiteral("-ff1b")); }));
    ASSERT_TRUE(TestEnvironment::waitFor([] { return !windowShown(); })) << "the desktop's menu stays";

    // Our own keys are not reported; the user's key right after them is.
    events.clear();
    ASSERT_TRUE(XTestKeys::sendChord({XKeysym::ControlL, XKeysym::ShiftL}, XKeysym::V, 10));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("z")}));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return events.size() >= 2; }));
    EXPECT_EQ(events.join(u' '), QStringLiteral("+7a -7a"));

    listener.stop();
    events.clear();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("z")}));
    TestEnvironment::waitFor([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(events.isEmpty());
}

// A key the server has sent while the event loop did not run (a busy main thread) is reported
// by readSoFar() itself: the hold's confirmation counts on it. The loop never runs here, so
// only that call can report the key; the server may take the key a moment after xdotool ends.
TEST(XInputKeyListenerTest, ReadSoFarReportsWhatTheServerSentWithoutTheEventLoop)
{
    ORVELLA_REQUIRE_SESSION();
    XInputKeyListener listener;
    QStringList events;
    QObject::connect(&listener, &XInputKeyListener::keyPressed, [&](quint32 keysym) {
        events << QStringLiteral("+%1").arg(keysym, 0, 16);
    });
    XInputKeyListener::readRunningSoFar(); // none runs: nothing happens
    ASSERT_TRUE(listener.start());
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("x")}));
    QElapsedTimer waited;
    waited.start();
    while (!events.contains(QStringLiteral("+78")) && waited.elapsed() < 30'000) {
        XInputKeyListener::readRunningSoFar();
        QThread::msleep(10);
    }
    EXPECT_EQ(events, QStringList{QStringLiteral("+78")});
    listener.stop();
    events.clear();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("x")}));
    XInputKeyListener::readRunningSoFar(); // stopped: no longer the running one
    listener.readSoFar();
    EXPECT_TRUE(events.isEmpty());
}

TEST(XInputKeyListenerTest, ChordsNeedKeysOnTheKeyboard)
{
    ORVELLA_REQUIRE_SESSION();
    // An Egyptian hieroglyph is on no key: nothing is sent.
    EXPECT_FALSE(XTestKeys::sendChord({XKeysym::ControlL}, 0x1013000));
    EXPECT_FALSE(XTestKeys::sendChord({0x1013000}, XKeysym::V));
}

TEST(XInputKeyListenerTest, NamesTheFocusedApplication)
{
    ORVELLA_REQUIRE_SESSION();
    TestWindow::Options options;
    options.wmClass = QStringLiteral("xterm");
    TestWindow window(options);
    ASSERT_TRUE(window.start()) << window.error().toStdString();
    ASSERT_TRUE(window.focus(TestWindow::Line)) << window.error().toStdString();
    EXPECT_TRUE(XTestKeys::focusedApplicationIds().contains(QStringLiteral("xterm")))
        << XTestKeys::focusedApplicationIds().join(u',').toStdString();
}

// A chord's key held for a moment is let go when the X server's clock says, not when the sending
// thread next runs: on a busy machine a thread that slept through the hold kept Control+V down
// past the auto-repeat delay, and the application pasted twice. Here the thread stops for a
// second, in a signal handler, while the key is down.
TEST(XInputKeyListenerTest, AHeldKeyIsLetGoOnTimeWhereverTheSenderIs)
{
    ORVELLA_REQUIRE_SESSION();
    ASSERT_TRUE(PersonKeys::repeatLikeADesktop()); // the first repeat 500 ms after a press
    TestWindow window;
    ASSERT_TRUE(window.start()) << window.error().toStdString();
    ASSERT_TRUE(window.focus(TestWindow::Line));
    window.keysSeen();

    struct sigaction stall = {};
    stall.sa_handler = [](int) {
        const timespec second{1, 0};
        nanosleep(&second, nullptr);
    };
    sigemptyset(&stall.sa_mask);
    struct sigaction before = {};
    ASSERT_EQ(sigaction(SIGUSR1, &stall, &before), 0);

    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const KeyCode v = XKeysymToKeycode(display, XK_v);
    // The moment the server has the key down, the sender stops. On a busy machine this thread
    // may look too late, after the release: then the chord is sent again.
    int chords = 0;
    bool stalled = false;
    for (int attempt = 0; attempt < 10 && !stalled; ++attempt) {
        std::atomic<bool> sent{false};
        std::thread sender([&] {
            XTestKeys::sendChord({XKeysym::ControlL}, XKeysym::V, 150);
            sent = true;
        });
        ++chords;
        while (!stalled && !sent) {
            char keys[32] = {};
            XQueryKeymap(display, keys);
            if (keys[v / 8] & (1 << (v % 8))) {
                pthread_kill(sender.native_handle(), SIGUSR1);
                stalled = true;
            }
        }
        sender.join();
    }
    XCloseDisplay(display);
    sigaction(SIGUSR1, &before, nullptr);
    ASSERT_TRUE(stalled) << "the key was never seen down";

    // One Control+V a chord sent, none repeated.
    QStringList seen;
    TestEnvironment::waitFor([&] {
        seen += window.keysSeen();
        return false;
    }, std::chrono::milliseconds(500));
    EXPECT_EQ(seen, QStringList(chords, QStringLiteral("Ctrl+V")));
}

// The tests' own typing goes the same way: each key's release timed by the server, capitals
// shifted, characters on no key mapped onto a spare one and kept there; the field gets the text once.
TEST(XInputKeyListenerTest, ThePersonsTypingLandsOnce)
{
    ORVELLA_REQUIRE_SESSION();
    TestWindow window;
    ASSERT_TRUE(window.start()) << window.error().toStdString();
    ASSERT_TRUE(window.focus(TestWindow::Line));
    for (const QString &text : {QStringLiteral("Grafana"), QStringLiteral("Hello, World! (a_b) #42"),
                               QStringLiteral("Grüße ✓"), QStringLiteral("✓ → ✓ ∞")}) {
        ASSERT_TRUE(window.setText(TestWindow::Line, QString()));
        ASSERT_TRUE(PersonKeys::type(text)) << text.toStdString();
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return window.text(TestWindow::Line) == text; }))
            << text.toStdString() << ": " << window.text(TestWindow::Line).toStdString();
    }
    ASSERT_TRUE(PersonKeys::chord(QStringLiteral("Control_L"), QStringLiteral("a")));
    ASSERT_TRUE(PersonKeys::tap(QStringLiteral("BackSpace")));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return window.text(TestWindow::Line).isEmpty(); }));
}
