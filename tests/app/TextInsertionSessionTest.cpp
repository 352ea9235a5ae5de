// Text insertion on the X server of the test session: the text lands in a real text field,
// and the user's clipboard (read and written by xclip, another X client) comes back.
#include "TakeBack.h"
#include "TextInsertion.h"

#include "ClipboardOwner.h"
#include "Config.h"
#include "ContextDictationAdapter.h"
#include "InsertionDictationAdapter.h"
#include "LogTail.h"
#include "PersonKeys.h"
#include "PulsePlayback.h"
#include "SessionClipboard.h"
#include "SessionTools.h"
#include "Sounds.h"
#include "SyntheticKeys.h"
#include "TestEnvironment.h"
#include "TestWindow.h"
#include "XInputKeyListener.h"
#include "XTestKeys.h"

#include <QAbstractNativeEventFilter>
#include <QBuffer>
#include <QCoreApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QWindow>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

namespace {

// The take-back of plain text, whose answer comes before it returns.
bool takeBack(const QString &characters)
{
    std::optional<bool> taken;
    takeBackBeforeCursor(characters, [&](bool answer) { taken = answer; });
    return taken.value_or(false);
}

// How long a test waits for the window, the clipboard or the program to do what it waits for.
// Only a fault comes near it: on a machine busy with other work a paste can take seconds.
constexpr std::chrono::seconds kEventBound{60};

void pause(int ms)
{
    TestEnvironment::waitFor([] { return false; }, std::chrono::milliseconds(ms));
}

// The window fetches a pasted text at its own pace; asking for its text runs this process's
// event loop, which answers the window's request meanwhile.
bool fieldBecomes(TestWindow &window, TestWindow::Field field, const QString &expected)
{
    return TestEnvironment::waitFor([&] { return window.text(field) == expected; }, kEventBound);
}

bool lineBecomes(TestWindow &window, const QString &expected)
{
    return fieldBecomes(window, TestWindow::Line, expected);
}

// The clipboard, as another X client reads it, once it holds `expected`.
bool clipboardBecomes(const QByteArray &expected, const QString &type = QStringLiteral("UTF8_STRING"))
{
    return TestEnvironment::waitFor([&] { return xclipGet(type) == expected; }, kEventBound);
}

// The fetch bound of the insertions made from now on (ORVELLA_PASTE_FETCH_BOUND_MS).
void setFetchBound(std::chrono::milliseconds bound)
{
    qputenv("ORVELLA_PASTE_FETCH_BOUND_MS", QByteArray::number(qint64(bound.count())));
}

// What the PRIMARY selection holds, as xclip reads it.
QByteArray xclipPrimary()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("primary"), QStringLiteral("-o")});
    TestEnvironment::waitFor([&] { return xclip.state() == QProcess::NotRunning; });
    return xclip.readAllStandardOutput();
}

// Holds back from Qt the X server's events that would tell it a time after another
// application's copy, as a busy machine delays them: XFixes' notification of the copy, the core
// SelectionClear and property changes (the window manager's, on the root window). Qt claims the
// clipboard with the time of the last event it handled, earlier than that copy's, and the server
// refuses the claims. giveBack() lets the notices come after all: those of this process's
// windows are sent to it again (the root window's go nowhere), and nothing is held from then on.
class LateCopyNotices final : public QAbstractNativeEventFilter
{
public:
    LateCopyNotices()
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        connection_ = x11 ? x11->connection() : nullptr;
        if (connection_) {
            static constexpr char name[] = "XFIXES";
            xcb_query_extension_reply_t *reply = xcb_query_extension_reply(
                connection_, xcb_query_extension(connection_, sizeof name - 1, name), nullptr);
            if (reply && reply->present)
                selectionNotify_ = reply->first_event; // XCB_XFIXES_SELECTION_NOTIFY is 0
            free(reply);
        }
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~LateCopyNotices() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // One sent again by giveBack() says so (the X server marks what a client sent).
        if (type != "xcb_generic_event_t" || !holding_ || (event->response_type & 0x80))
            return false;
        const int kind = event->response_type & 0x7f;
        if (kind != XCB_SELECTION_CLEAR && kind != XCB_PROPERTY_NOTIFY && kind != selectionNotify_)
            return false;
        Held held;
        memcpy(held.bytes, event, sizeof held.bytes);
        held_.push_back(held);
        return true;
    }
    void giveBack()
    {
        holding_ = false;
        for (const Held &held : held_) {
            // The window each is about: SelectionClear names it after the time, the others first.
            const int kind = held.bytes[0] & 0x7f;
            uint32_t window = 0;
            memcpy(&window, held.bytes + (kind == XCB_SELECTION_CLEAR ? 8 : 4), sizeof window);
            xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(held.bytes));
        }
        held_.clear();
        xcb_flush(connection_);
    }

private:
    struct Held {
        unsigned char bytes[32];
    };
    xcb_connection_t *connection_ = nullptr;
    int selectionNotify_ = -1;
    bool holding_ = true;
    std::vector<Held> held_;
};

// An application that pastes as GTK 3 does, on an X connection of its own (a thread of this
// test): on Ctrl+V it asks for "text/plain;charset=utf-8", which Qt does not give, and only then
// for UTF8_STRING, both with the time of the key press; here the second request comes
// `pauseMs` after the first answer, as it does from a GTK application that a busy machine runs
// late.
class GtkLikePaster
{
public:
    explicit GtkLikePaster(int pauseMs) : pauseMs_(pauseMs)
    {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const uint32_t events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 300, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
        static constexpr char title[] = "orvella-gtk-like-paster";
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            sizeof title - 1, title);
        xcb_map_window(connection_, window_);
        clipboard_ = atom("CLIPBOARD");
        property_ = atom("ORVELLA_PASTE");
        targets_[0] = atom("text/plain;charset=utf-8");
        targets_[1] = atom("UTF8_STRING");
        xcb_flush(connection_);
        thread_ = std::thread([this] { run(); });
    }
    ~GtkLikePaster()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (connection_)
            xcb_disconnect(connection_);
    }

    QString windowId() const { return QString::number(window_); }
    // What the paste got: set once the second request was answered (empty when refused).
    std::optional<QByteArray> pasted() const
    {
        std::lock_guard lock(mutex_);
        return pasted_;
    }

private:
    xcb_atom_t atom(const char *name) { return internAtom(connection_, name); }

    // The next event of `type` (the others dropped), or null once the test ends.
    xcb_generic_event_t *next(int type)
    {
        while (!stop_) {
            if (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
                if ((event->response_type & 0x7f) == type)
                    return event;
                free(event);
                continue;
            }
            if (xcb_connection_has_error(connection_))
                return nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return nullptr;
    }

    void run()
    {
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        while (xcb_generic_event_t *event = next(XCB_KEY_PRESS)) {
            const auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
            const bool withControl = press->state & XCB_MOD_MASK_CONTROL;
            time = press->time;
            free(event);
            if (withControl)
                break;
        }
        for (int i = 0; i < 2 && !stop_; ++i) {
            if (i == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs_));
            xcb_convert_selection(connection_, window_, clipboard_, targets_[i], property_, time);
            xcb_flush(connection_);
            xcb_generic_event_t *event = next(XCB_SELECTION_NOTIFY);
            if (!event)
                return;
            const bool answered = reinterpret_cast<xcb_selection_notify_event_t *>(event)->property != XCB_ATOM_NONE;
            free(event);
            if (i == 0)
                continue;
            QByteArray text;
            if (answered) {
                xcb_get_property_reply_t *reply = xcb_get_property_reply(
                    connection_, xcb_get_property(connection_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
                    nullptr);
                if (reply)
                    text = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                                      xcb_get_property_value_length(reply));
                free(reply);
            }
            std::lock_guard lock(mutex_);
            pasted_ = text;
        }
    }

    int pauseMs_;
    xcb_connection_t *connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t clipboard_ = 0;
    xcb_atom_t property_ = 0;
    xcb_atom_t targets_[2] = {};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::optional<QByteArray> pasted_;
};

class TextInsertionSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TestEnvironment::inSession())
            GTEST_SKIP() << "needs tests/support/test-session";
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through CTest";
        // The window is another process of this busy machine: it may take longer to fetch a
        // paste than the program allows a user's application.
        setFetchBound(kEventBound);
        ASSERT_TRUE(window.start()) << window.error().toStdString();
        ASSERT_TRUE(window.focus(TestWindow::Line)) << window.error().toStdString();
    }

    void TearDown() override
    {
        forgetPasteTarget();
        qunsetenv("ORVELLA_PASTE_FETCH_BOUND_MS");
    }

    TestWindow window;
};

} // namespace

TEST_F(TextInsertionSessionTest, TextLandsAtTheCursorAndTheClipboardComesBack)
{
    LogTail log;
    xclipSet("the user's text");
    ASSERT_EQ(xclipGet(), "the user's text");

    insertText(QStringLiteral("Hello world"), std::nullopt);
    EXPECT_TRUE(lineBecomes(window, QStringLiteral("Hello world")))
        << window.text(TestWindow::Line).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] XTest paste OK\n")));
    EXPECT_TRUE(clipboardBecomes("the user's text")) << xclipGet().toStdString();

    // The next dictation follows the first with a space.
    insertText(QStringLiteral("again"), QStringLiteral("Hello world"));
    EXPECT_TRUE(lineBecomes(window, QStringLiteral("Hello world again")))
        << window.text(TestWindow::Line).toStdString();
    EXPECT_TRUE(clipboardBecomes("the user's text")) << xclipGet().toStdString();
}

TEST_F(TextInsertionSessionTest, ACopyJustBeforeTheInsertionDoesNotWin)
{
    insertText(QStringLiteral("first"), std::nullopt);
    ASSERT_TRUE(lineBecomes(window, QStringLiteral("first")));
    // The user copies while this process is busy: Qt has not seen that copy when the insertion
    // takes the clipboard.
    ASSERT_EQ(QProcess::execute(QStringLiteral("sh"),
                                {QStringLiteral("-c"),
                                 QStringLiteral("printf late | xclip -selection clipboard -i; sleep 0.3")}),
              0);
    insertText(QStringLiteral("second"), QStringLiteral("first"));
    EXPECT_TRUE(lineBecomes(window, QStringLiteral("first second")))
        << window.text(TestWindow::Line).toStdString();
    EXPECT_TRUE(clipboardBecomes("late")) << xclipGet().toStdString();
}

TEST_F(TextInsertionSessionTest, AnImageOnTheClipboardSurvivesADictation)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    xclipSet(png, QStringLiteral("image/png"));

    insertText(QStringLiteral("caption"), std::nullopt);
    EXPECT_TRUE(lineBecomes(window, QStringLiteral("caption")));
    EXPECT_TRUE(clipboardBecomes(png, QStringLiteral("image/png")));
    EXPECT_TRUE(xclipGet(QStringLiteral("TARGETS")).contains("image/png"));
}

TEST_F(TextInsertionSessionTest, TheUsersOwnCopyAfterTheInsertionIsKept)
{
    xclipSet("before");
    insertText(QStringLiteral("dictated"), std::nullopt);
    // The user copies once the text landed, before the clipboard is given back (a second
    // after the paste keys).
    ASSERT_TRUE(lineBecomes(window, QStringLiteral("dictated")));
    xclipSet("copied after the paste");
    pause(1200);
    EXPECT_EQ(xclipGet(), "copied after the paste");
    EXPECT_EQ(window.text(TestWindow::Line), QStringLiteral("dictated"));
}

TEST_F(TextInsertionSessionTest, ASecondInsertionKeepsTheUsersClipboard)
{
    xclipSet("mine");
    insertText(QStringLiteral("one"), std::nullopt);
    ASSERT_TRUE(lineBecomes(window, QStringLiteral("one")));
    // Within the second before the first insertion gives the clipboard back.
    insertText(QStringLiteral("two"), QStringLiteral("one"));
    EXPECT_TRUE(lineBecomes(window, QStringLiteral("one two")))
        << window.text(TestWindow::Line).toStdString();
    EXPECT_TRUE(clipboardBecomes("mine")) << xclipGet().toStdString();
}

TEST_F(TextInsertionSessionTest, SelectionAndEditKeysWorkInTheField)
{
    insertText(QStringLiteral("Hello world"), std::nullopt);
    ASSERT_TRUE(lineBecomes(window, QStringLiteral("Hello world")));
    // The correction: select the last five characters and paste over them.
    ASSERT_TRUE(takeBack(QStringLiteral("world")));
    insertText(QStringLiteral("there"), QString());
    EXPECT_TRUE(lineBecomes(window, QStringLiteral("Hello there")))
        << window.text(TestWindow::Line).toStdString();
    ASSERT_TRUE(postUndoKeys());
    EXPECT_TRUE(lineBecomes(window, QStringLiteral("Hello world")))
        << window.text(TestWindow::Line).toStdString();
    ASSERT_TRUE(postSelectAllKeys());
    insertText(QStringLiteral("Replaced"), QString());
    EXPECT_TRUE(lineBecomes(window, QStringLiteral("Replaced")))
        << window.text(TestWindow::Line).toStdString();
    pause(1100); // let the restore run before the next test
}

TEST_F(TextInsertionSessionTest, CommandModeCopiesTheSelectionAndGivesTheClipboardBack)
{
    insertText(QStringLiteral("Hello world"), std::nullopt);
    ASSERT_TRUE(lineBecomes(window, QStringLiteral("Hello world")));
    xclipSet("the user's text");
    ASSERT_TRUE(takeBack(QStringLiteral("world")));
    EXPECT_TRUE(TestEnvironment::waitFor([] { return primarySelectionText() == QStringLiteral("world"); }, kEventBound))
        << primarySelectionText().toStdString();

    const auto saved = saveClipboard();
    ASSERT_TRUE(postCopyKeys());
    EXPECT_TRUE(TestEnvironment::waitFor([] { return QGuiApplication::clipboard()->text() == QStringLiteral("world"); },
                                         kEventBound))
        << QGuiApplication::clipboard()->text().toStdString();
    restoreClipboard(saved);
    EXPECT_EQ(xclipGet(), "the user's text");
}

// A hotkey still held down (Shift, Super, Alt, Control) must not join the synthetic chords:
// command mode's copy arrives as Ctrl+C, the correction's selection as Shift+Left, and the
// user's key is down again afterwards (the next key the window sees carries it).
TEST_F(TextInsertionSessionTest, ChordsCarryOnlyTheirOwnModifiers)
{
    struct Case
    {
        const char *held;
        const char *chord; // "copy" or "select"
        QStringList seen;
    };
    const Case cases[] = {
        {"Shift_L", "copy", {QStringLiteral("Ctrl+C"), QStringLiteral("Shift+A")}},
        {"Super_L", "copy", {QStringLiteral("Ctrl+C"), QStringLiteral("Meta+A")}},
        {"Alt_R", "select", {QStringLiteral("Shift+Left"), QStringLiteral("Alt+A")}},
        {"Control_L", "select", {QStringLiteral("Shift+Left"), QStringLiteral("Ctrl+A")}},
    };
    auto xdotool = [](const QStringList &arguments) {
        return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(window.setText(TestWindow::Line, QStringLiteral("Hello world")));
        window.keysSeen();
        const QString held = QString::fromLatin1(c.held);
        ASSERT_TRUE(xdotool({QStringLiteral("keydown"), held})) << c.held;
        if (qstrcmp(c.chord, "copy") == 0)
            EXPECT_TRUE(postCopyKeys()) << c.held;
        else
            EXPECT_TRUE(takeBack(QStringLiteral("d"))) << c.held;
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("a")})) << c.held;
        ASSERT_TRUE(xdotool({QStringLiteral("keyup"), held})) << c.held;
        QStringList seen;
        TestEnvironment::waitFor([&] {
            seen += window.keysSeen();
            return seen.size() >= c.seen.size();
        });
        EXPECT_EQ(seen, c.seen) << c.held;
    }
}

// The window ignores its paste keys (as xterm ignores Ctrl+Shift+V): the paste is not called a
// success, the dictated text stays on the clipboard and the failure is reported.
TEST_F(TextInsertionSessionTest, APasteTheWindowNeverFetchesStaysOnTheClipboard)
{
    LogTail log;
    xclipSet("the user's text");
    ASSERT_TRUE(window.ignorePaste());
    EXPECT_EQ(pasteFetchBoundMs(), std::chrono::milliseconds(kEventBound).count()) << "the knob is read";
    // No fetch ever comes: a short bound is enough.
    setFetchBound(std::chrono::seconds(3));
    const QString failure = QStringLiteral("[Murmo] ERROR: Paste not taken: orvella-test-window did not fetch the text within 3 s; it stays on the clipboard\n");
    InsertionDictationAdapter insertion; // as the dictation inserts: one verdict
    std::vector<DictationInsertion::Outcome> verdicts;
    insertion.insertText(QStringLiteral("lost words"), std::nullopt,
                         [&](const DictationInsertion::Outcome &outcome) { verdicts.push_back(outcome); });
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !verdicts.empty(); }, kEventBound)) << "the verdict";
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_FALSE(verdicts.front().delivered);
    EXPECT_TRUE(verdicts.front().onClipboard) << "the card tells the user to paste it";
    EXPECT_EQ(verdicts.front().pasteKeys, QStringLiteral("Ctrl+V"));
    EXPECT_TRUE(log.contains(failure)) << log.text().toStdString();
    pause(300);
    EXPECT_EQ(window.text(TestWindow::Line), QString());
    EXPECT_EQ(xclipGet(), "lost words");
    EXPECT_FALSE(log.contains(QStringLiteral("[Murmo] XTest paste OK")));
    EXPECT_EQ(log.count(failure), 1) << log.text().toStdString();
}

// A clipboard whose owner takes it back each time it loses it cannot be taken: nothing is pasted
// (the window would get that application's text), the verdict and the failure say that the text
// is not on the clipboard, and the other application's copy stays. Its notices reach this
// process late (a busy machine): no claim holds even for a moment.
TEST_F(TextInsertionSessionTest, AClipboardThatCannotBeTakenIsNotPasted)
{
    LogTail log;
    LateCopyNotices late;
    ClipboardOwner other(ClipboardOwner::Kind::TakesItBack, "another application's copy");
    ASSERT_TRUE(other.owns());
    InsertionDictationAdapter insertion;
    std::vector<DictationInsertion::Outcome> verdicts;
    insertion.insertText(QStringLiteral("held back words"), std::nullopt,
                         [&](const DictationInsertion::Outcome &outcome) { verdicts.push_back(outcome); });
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !verdicts.empty(); }, kEventBound)) << "the verdict";
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_FALSE(verdicts.front().delivered);
    EXPECT_FALSE(verdicts.front().onClipboard) << "another application's copy holds the clipboard";
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] ERROR: Not pasted: the clipboard could not be taken from the "
                                            "application that holds it; the text is in your History\n")))
        << log.text().toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("[Murmo] XTest paste OK")));
    pause(500);
    EXPECT_EQ(window.text(TestWindow::Line), QString());
    EXPECT_EQ(xclipGet(), "another application's copy");
}

// Another application's copy whose notices reach this process late, but within the claim's
// bound: the first claim loses (it carries a time before that copy's), the clipboard is claimed
// again once Qt has heard of the copy, and the text is pasted; the other application's copy
// comes back after it.
TEST_F(TextInsertionSessionTest, ACopyHeardOfLateIsClaimedAgainAndPasted)
{
    LateCopyNotices late;
    xclipSet("another application's copy");
    // The notices come once the first claim has been made.
    std::optional<bool> firstClaimHeld;
    const QMetaObject::Connection claimed =
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [&] {
            if (firstClaimHeld)
                return;
            firstClaimHeld = XTestKeys::clipboardOwnedByThisApplication();
            late.giveBack();
        });
    std::vector<bool> verdicts;
    insertText(QStringLiteral("claimed again"), std::nullopt,
               {.onDelivered = [&] { verdicts.push_back(true); },
                .onNotDelivered = [&](const NotDelivered &) { verdicts.push_back(false); }});
    QObject::disconnect(claimed);
    EXPECT_EQ(firstClaimHeld, std::optional<bool>(false)) << "the first claim lost to the copy";
    EXPECT_TRUE(lineBecomes(window, QStringLiteral("claimed again"))) << window.text(TestWindow::Line).toStdString();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !verdicts.empty(); }, kEventBound)) << "the verdict";
    EXPECT_EQ(verdicts, std::vector<bool>{true});
    EXPECT_TRUE(clipboardBecomes("another application's copy")) << xclipGet().toStdString();
}

// The application is busy (stopped) for 3 s when the paste keys arrive: it still gets the
// dictated text when it runs again, and only then does the user's clipboard come back.
TEST_F(TextInsertionSessionTest, ABusyApplicationGetsTheTextWhenItRunsAgain)
{
    xclipSet("the user's text");
    int failures = 0;
    int delivered = 0;
    ASSERT_TRUE(window.signal(SIGSTOP));
    insertText(QStringLiteral("patient words"), std::nullopt,
               {.onDelivered = [&] { ++delivered; }, .onNotDelivered = [&](const NotDelivered &) { ++failures; }});
    pause(3000);
    EXPECT_EQ(delivered, 0) << "no verdict before the application fetched the text";
    ASSERT_TRUE(window.signal(SIGCONT));
    EXPECT_TRUE(lineBecomes(window, QStringLiteral("patient words"))) << window.text(TestWindow::Line).toStdString();
    EXPECT_TRUE(clipboardBecomes("the user's text")) << xclipGet().toStdString();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(delivered, 1);
}

// The application is busy past the fetch bound: the failure is reported once; when it runs
// again it takes the text after all, and the user's clipboard comes back as it would have.
TEST_F(TextInsertionSessionTest, AnApplicationBusyPastTheBoundTakesTheTextLateAndTheClipboardComesBack)
{
    LogTail log;
    xclipSet("the user's text");
    // The window is stopped until the verdict is in: a short bound cannot be reached by a fetch.
    setFetchBound(std::chrono::seconds(1));
    std::vector<bool> verdicts;
    ASSERT_TRUE(window.signal(SIGSTOP));
    // Stopped for good before the keys go out ("T" in its status).
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        return TestEnvironment::readFile(QStringLiteral("/proc/%1/stat").arg(window.pid())).split(')').last().trimmed().startsWith('T');
    }, kEventBound));
    insertText(QStringLiteral("late words"), std::nullopt,
               {.onDelivered = [&] { verdicts.push_back(true); }, .onNotDelivered = [&](const NotDelivered &) { verdicts.push_back(false); }});
    const bool failed = TestEnvironment::waitFor([&] { return !verdicts.empty(); }, kEventBound);
    ASSERT_TRUE(window.signal(SIGCONT));
    ASSERT_TRUE(failed);
    EXPECT_TRUE(lineBecomes(window, QStringLiteral("late words"))) << window.text(TestWindow::Line).toStdString();
    EXPECT_TRUE(clipboardBecomes("the user's text")) << xclipGet().toStdString();
    EXPECT_EQ(verdicts, std::vector<bool>{false}) << "one verdict";
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] Paste taken late: orvella-test-window fetched the text after ")))
        << log.text().toStdString();
}

// A GTK 3 application first asks for a name of text that Qt refuses, then for UTF8_STRING: only
// the second fetches the text, and the user's clipboard comes back only after it, however late
// the application asks (a busy machine; the give-back comes a second after the keys).
TEST_F(TextInsertionSessionTest, AFormatQtRefusesIsNotAFetch)
{
    LogTail log;
    xclipSet("the user's text");
    GtkLikePaster paster(2000);
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), paster.windowId()}));
    std::vector<bool> verdicts;
    insertText(QStringLiteral("words for GTK"), std::nullopt,
               {.onDelivered = [&] { verdicts.push_back(true); }, .onNotDelivered = [&](const NotDelivered &) { verdicts.push_back(false); }});
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return paster.pasted().has_value(); }, kEventBound));
    EXPECT_EQ(paster.pasted().value_or("(no answer)").toStdString(), "words for GTK");
    EXPECT_TRUE(clipboardBecomes("the user's text")) << xclipGet().toStdString();
    EXPECT_EQ(verdicts, std::vector<bool>{true});
    EXPECT_EQ(log.count(QStringLiteral("[Murmo] XTest paste OK\n")), 1) << log.text().toStdString();
}

// The user went on to another application while the dictation was processed: the text is not
// typed there. A change of field inside the dictation's window still pastes.
TEST_F(TextInsertionSessionTest, TextMeantForAnotherApplicationIsNotPastedThere)
{
    LogTail log;
    rememberPasteTarget(); // the hotkey came up in `window`
    TestWindow other({.title = QStringLiteral("Orvella other window"), .wmClass = QStringLiteral("orvella-other-window")});
    ASSERT_TRUE(other.start()) << other.error().toStdString();
    ASSERT_TRUE(other.focus(TestWindow::Line)) << other.error().toStdString();
    int failures = 0;
    insertText(QStringLiteral("for the first window"), std::nullopt, {.onNotDelivered = [&](const NotDelivered &) { ++failures; }});
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(xclipGet(), "for the first window");
    pause(500);
    EXPECT_EQ(other.text(TestWindow::Line), QString());
    EXPECT_EQ(window.text(TestWindow::Line), QString());
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] ERROR: Not pasted: the focus moved from orvella-test-window to orvella-other-window")))
        << log.text().toStdString();

    // Another window of the same application (one process, one X client) is not the window
    // the dictation was meant for either.
    ASSERT_TRUE(window.openSecondWindow()) << window.error().toStdString();
    ASSERT_TRUE(window.focus(TestWindow::Line));
    rememberPasteTarget();
    ASSERT_TRUE(window.focus(TestWindow::Other)) << window.error().toStdString();
    insertText(QStringLiteral("for the first window again"), std::nullopt, {.onNotDelivered = [&](const NotDelivered &) { ++failures; }});
    EXPECT_EQ(failures, 2);
    pause(500);
    EXPECT_EQ(window.text(TestWindow::Other), QString());
    EXPECT_EQ(window.text(TestWindow::Line), QString());
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] ERROR: Not pasted: the focus moved to another window of orvella-test-window since the dictation")))
        << log.text().toStdString();

    ASSERT_TRUE(window.focus(TestWindow::Line));
    rememberPasteTarget();
    ASSERT_TRUE(window.focus(TestWindow::Text));
    int delivered = 0;
    insertText(QStringLiteral("same window"), std::nullopt,
               {.onDelivered = [&] { ++delivered; }, .onNotDelivered = [&](const NotDelivered &) { ++failures; }});
    EXPECT_TRUE(fieldBecomes(window, TestWindow::Text, QStringLiteral("same window")))
        << window.text(TestWindow::Text).toStdString();
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(delivered, 1);
    pause(1100);
}

// A field of this program's own window (the dictionary page) reads the clipboard inside the
// process, never through the X server: the paste still counts as delivered.
TEST_F(TextInsertionSessionTest, OurOwnWindowTakesThePasteWithoutAskingTheServer)
{
    LogTail log;
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("Orvella own field"));
    field.show();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return field.windowHandle() && field.windowHandle()->isExposed(); }));
    const QString id = QString::number(field.winId());
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        TestEnvironment::runProgram(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
        return field.hasFocus();
    }));
    // The X server names the process behind each window, whatever connection made it.
    EXPECT_EQ(XTestKeys::processOfWindow(field.winId()), QCoreApplication::applicationPid());
    EXPECT_EQ(XTestKeys::processOfWindow(window.windowId().toULong()), window.pid());
    EXPECT_FALSE(XTestKeys::sameApplication(field.winId(), window.windowId().toULong()));

    // Nothing waits for a fetch here: a short bound shows it.
    setFetchBound(std::chrono::seconds(1));
    int failures = 0;
    insertText(QStringLiteral("own words"), std::nullopt, {.onNotDelivered = [&](const NotDelivered &) { ++failures; }});
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return field.text() == QStringLiteral("own words"); }, kEventBound))
        << field.text().toStdString();
    pause(1500);
    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(log.contains(QStringLiteral("Paste not taken"))) << log.text().toStdString();
}

// One of this program's own windows that took the focus during a dictation begun in another
// application (it opened by itself) gets nothing pasted: the text waits on the clipboard, and
// the failure is logged and reported. A dictation begun in the program's own window still
// lands there.
TEST_F(TextInsertionSessionTest, OurOwnWindowGetsNoTextDictatedElsewhere)
{
    LogTail log;
    rememberDictationStart(); // the press, in the test window
    // The program's window opens during the dictation and takes the focus.
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("Orvella own field"));
    field.show();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return field.windowHandle() && field.windowHandle()->isExposed(); }));
    const QString id = QString::number(field.winId());
    auto focusOwnField = [&] {
        return TestEnvironment::waitFor([&] {
            TestEnvironment::runProgram(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
            return field.hasFocus();
        });
    };
    ASSERT_TRUE(focusOwnField());
    rememberPasteTarget(); // the release, the program's window in front by now
    int delivered = 0, failures = 0;
    insertText(QStringLiteral("meant elsewhere"), std::nullopt,
               {.onDelivered = [&] { ++delivered; }, .onNotDelivered = [&](const NotDelivered &) { ++failures; }});
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(delivered, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] ERROR: Not pasted: Orvella's own window has the focus, not orvella-test-window where the dictation began; the text is on the clipboard")))
        << log.text().toStdString();
    EXPECT_TRUE(clipboardBecomes("meant elsewhere"));
    pause(300);
    EXPECT_EQ(field.text(), QString());

    // Begun in the program's own window: it is the target.
    rememberDictationStart();
    rememberPasteTarget();
    insertText(QStringLiteral("own words"), std::nullopt, {.onDelivered = [&] { ++delivered; }});
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return field.text() == QStringLiteral("own words"); }, kEventBound))
        << field.text().toStdString();
    EXPECT_EQ(delivered, 1);
    pause(1100);
}

// Command mode reads the PRIMARY selection only when the focused application made it: one left
// over from another application is not the user's selection here.
TEST_F(TextInsertionSessionTest, APrimarySelectionOfAnotherApplicationIsNotTheSelection)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                       QStringLiteral("printf stale | xclip -selection primary -i")}),
              0);
    ASSERT_TRUE(TestEnvironment::waitFor([] { return xclipPrimary() == "stale"; }));
    EXPECT_EQ(primarySelectionText(), QString());

    ASSERT_TRUE(window.setText(TestWindow::Line, QStringLiteral("Hello world")));
    ASSERT_TRUE(takeBack(QStringLiteral("world")));
    EXPECT_TRUE(TestEnvironment::waitFor([] { return primarySelectionText() == QStringLiteral("world"); }));
}

// A real xterm, which pastes only the X way (Shift+Insert, PRIMARY), receives the dictated
// words; its text cannot be read, yet the second dictation follows the first with a space.
TEST(TextInsertionTerminalTest, XtermReceivesTheWordsAndTheNextDictationItsSpace)
{
    ORVELLA_REQUIRE_SESSION();
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty()) << "scripts/install-deps installs xterm";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString typed = dir.filePath(QStringLiteral("typed"));
    const QString title = QStringLiteral("orvella-xterm-%1").arg(QCoreApplication::applicationPid());
    QProcess xterm;
    xterm.start(QStringLiteral("xterm"),
                {QStringLiteral("-T"), title, QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("stty -icanon -echo; exec cat > '%1'").arg(typed)});
    ASSERT_TRUE(xterm.waitForStarted());
    const QString id = TestEnvironment::runProgram(QStringLiteral("xdotool"),
                                                   {QStringLiteral("search"), QStringLiteral("--sync"),
                                                    QStringLiteral("--name"), title}).trimmed().section(u'\n', 0, 0);
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        TestEnvironment::runProgram(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
        return XTestKeys::focusedApplicationIds().contains(QStringLiteral("xterm"), Qt::CaseInsensitive);
    }));
    xclipSet("the user's text");
    auto typedText = [&] { return QString::fromUtf8(TestEnvironment::readFile(typed)); };

    ContextDictationAdapter adapter;
    // Both parts of the dictation's read: the task's and the main thread's.
    struct {
        ContextDictationAdapter &adapter;
        ContextReader::Context read()
        {
            ContextReader::Context context = adapter.read();
            adapter.complete(context);
            return context;
        }
    } context{adapter};
    InsertionDictationAdapter insertion;
    const ContextReader::Context first = context.read();
    insertion.insertText(QStringLiteral("hello"), precedingText(first, QString(), std::nullopt), {});
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return typedText() == QStringLiteral("hello"); })) << typedText().toStdString();
    const QDateTime pastedAt = QDateTime::currentDateTimeUtc();

    const ContextReader::Context second = context.read();
    insertion.insertText(QStringLiteral("And a second sentence"),
                         precedingText(second, QStringLiteral("hello"), pastedAt), {});
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return typedText() == QStringLiteral("hello And a second sentence"); }))
        << typedText().toStdString();
    EXPECT_TRUE(TestEnvironment::waitFor([] { return xclipGet() == "the user's text"; }));

    // The user types into the terminal after the dictation: the record no longer tells what
    // stands before the cursor.
    EXPECT_EQ(context.read().existingText, QStringLiteral(" And a second sentence"));
    XInputKeyListener keys;
    ASSERT_TRUE(keys.start());
    const quint64 typedBefore = XInputKeyListener::userInputCount();
    ASSERT_TRUE(PersonKeys::type(QStringLiteral("x")));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return typedText().endsWith(u'x'); })) << typedText().toStdString();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return XInputKeyListener::userInputCount() > typedBefore; }));
    EXPECT_EQ(context.read().existingText, QString());
    xterm.kill();
    xterm.waitForFinished();
}

TEST(TextInsertionKeysTest, TerminalsGetControlShiftV)
{
    ORVELLA_REQUIRE_SESSION();
    struct Case
    {
        const char *wmClass;
        const char *keys; // what reaches the keyboard, in order
    };
    const Case cases[] = {
        {"orvella-test-window", "+ffe3 +76 -76 -ffe3"},
        {"xterm", "+ffe1 +ff63 -ff63 -ffe1"},
        {"URxvt", "+ffe1 +ff63 -ff63 -ffe1"},
        {"org.gnome.Console", "+ffe3 +ffe1 +76 -76 -ffe1 -ffe3"},
        {"konsole", "+ffe3 +ffe1 +76 -76 -ffe1 -ffe3"},
    };
    for (const Case &c : cases) {
        TestWindow::Options options;
        options.wmClass = QString::fromLatin1(c.wmClass);
        TestWindow window(options);
        ASSERT_TRUE(window.start()) << window.error().toStdString();
        ASSERT_TRUE(window.focus(TestWindow::Line)) << window.error().toStdString();

        XInputKeyListener keys;
        QStringList events;
        QObject::connect(&keys, &XInputKeyListener::keyPressed,
                         [&](quint32 keysym) { events << QStringLiteral("+%1").arg(keysym, 0, 16); });
        QObject::connect(&keys, &XInputKeyListener::keyReleased,
                         [&](quint32 keysym) { events << QStringLiteral("-%1").arg(keysym, 0, 16); });
        ASSERT_TRUE(keys.start());
        EXPECT_EQ(postCopyKeys(), QString::fromLatin1(c.wmClass) == QLatin1String("orvella-test-window"))
            << c.wmClass; // Ctrl+C would interrupt the terminal's program
        SyntheticKeys::clear();
        TestEnvironment::waitFor([&] { return false; }, std::chrono::milliseconds(100));
        events.clear();
        EXPECT_FALSE(pasteViaCmdV());
        // Forget that the keys were ours, so that this listener reports them.
        SyntheticKeys::clear();
        TestEnvironment::waitFor([&] { return events.size() >= int(QString::fromLatin1(c.keys).count(u' ') + 1); });
        EXPECT_EQ(events.join(u' ').toStdString(), c.keys) << c.wmClass;
    }
}
