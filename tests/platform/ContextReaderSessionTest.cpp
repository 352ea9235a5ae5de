// The context snapshot read from a real application window through X11, AT-SPI and the X11
// clipboard: text with emoji and combining marks, caret and selection, a password field, a
// hung application.
#include "AtspiFocus.h"
#include "ContextReader.h"
#include "TestEnvironment.h"
#include "TestWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

const QString windowTitle = u"Draft — notes ✍"_s;
const QString wmClass = u"orvella-context-window"_s;

// Reads snapshots (running the event loop, which delivers the focus events) until `ready`.
ContextReader::Context readUntil(const std::function<bool(const ContextReader::Context &)> &ready)
{
    ContextReader::Context context;
    TestEnvironment::waitFor([&] {
        context = ContextReader::read();
        return ready(context);
    }, std::chrono::seconds(10));
    return context;
}

class ContextReaderSessionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!TestEnvironment::inSession())
            return;
        // An installed application entry that names the window's WM_CLASS.
        TestEnvironment::writeFile(QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(u"applications/org.example.Notes.desktop"_s),
                                   "[Desktop Entry]\nType=Application\nName=Example Notes\nExec=notes\n"
                                   "StartupWMClass=orvella-context-window\n");
        window = new TestWindow(TestWindow::Options{.title = windowTitle, .wmClass = wmClass});
        started = window->start();
    }
    static void TearDownTestSuite()
    {
        delete window;
        window = nullptr;
    }
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION();
        ASSERT_TRUE(started) << window->error().toStdString();
    }

    static inline TestWindow *window = nullptr;
    static inline bool started = false;
};

} // namespace

TEST_F(ContextReaderSessionTest, LineEditWithSelection)
{
    const QString text = u"Grüße 👋🏽 cafe\u0301 and more"_s;
    ASSERT_TRUE(window->setText(TestWindow::Line, text));
    ASSERT_TRUE(window->focus(TestWindow::Line)) << window->error().toStdString();
    // Select "cafe\u0301" (positions in UTF-16 units, as the widget counts them).
    const int start = int(text.indexOf(u"cafe"_s));
    ASSERT_TRUE(window->select(TestWindow::Line, start, 5));

    const auto context = readUntil([&](const auto &c) { return c.existingText == text && !c.selectedText.isEmpty(); });
    EXPECT_EQ(context.appName, u"Example Notes"_s);
    EXPECT_EQ(context.appBundleId, u"org.example.Notes"_s);
    EXPECT_EQ(context.windowTitle, windowTitle);
    EXPECT_TRUE(context.hasTextField);
    EXPECT_EQ(context.existingText, text);
    EXPECT_TRUE(context.cursorKnown);
    EXPECT_EQ(context.textBeforeCursor, text.left(start));
    EXPECT_EQ(context.selectedText, u"cafe\u0301"_s);
    EXPECT_TRUE(context.screenTerms.isEmpty());
}

// The dictation's read runs on a task: the same snapshot, the clipboard left to the main
// thread, which goes on meanwhile (a window of this process could answer).
TEST_F(ContextReaderSessionTest, ReadOnATaskLeavesTheClipboardToTheMainThread)
{
    const QString text = u"read apart ✓"_s;
    ASSERT_TRUE(window->setText(TestWindow::Line, text));
    ASSERT_TRUE(window->focus(TestWindow::Line)) << window->error().toStdString();
    readUntil([&](const auto &c) { return c.existingText == text; });
    QProcess xclip;
    xclip.start(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-i"_s});
    ASSERT_TRUE(xclip.waitForStarted());
    xclip.write("on the clipboard");
    xclip.closeWriteChannel();
    ASSERT_TRUE(xclip.waitForFinished());

    std::optional<ContextReader::Context> apart;
    std::atomic<bool> done = false;
    std::thread task([&] {
        apart = ContextReader::readWithoutClipboard();
        done = true;
    });
    TestEnvironment::waitFor([&] { return done.load(); }, std::chrono::seconds(30));
    task.join();
    ASSERT_TRUE(apart);
    EXPECT_EQ(apart->appName, u"Example Notes"_s);
    EXPECT_EQ(apart->windowTitle, windowTitle);
    EXPECT_EQ(apart->existingText, text);
    EXPECT_EQ(apart->textBeforeCursor, text);
    EXPECT_TRUE(apart->clipboardText.isEmpty());
    EXPECT_TRUE(TestEnvironment::waitFor([] { return ContextReader::clipboardText() == u"on the clipboard"_s; }));
}

TEST_F(ContextReaderSessionTest, TextEditCaretAfterEmoji)
{
    const QString text = u"first line 😀\nsecond 🇫🇷 line"_s;
    ASSERT_TRUE(window->setText(TestWindow::Text, text));
    ASSERT_TRUE(window->focus(TestWindow::Text)) << window->error().toStdString();
    const int caret = int(text.indexOf(u" line"_s, text.indexOf(u"🇫🇷"_s)));
    ASSERT_TRUE(window->setCaret(TestWindow::Text, caret));

    const auto context = readUntil([&](const auto &c) { return c.existingText == text && c.textBeforeCursor == text.left(caret); });
    EXPECT_TRUE(context.hasTextField);
    EXPECT_TRUE(context.cursorKnown);
    EXPECT_EQ(context.existingText, text);
    EXPECT_EQ(context.textBeforeCursor, text.left(caret));
    EXPECT_TRUE(context.selectedText.isEmpty());
}

TEST_F(ContextReaderSessionTest, PasswordFieldIsNeverRead)
{
    ASSERT_TRUE(window->setText(TestWindow::Line, u"visible"_s));
    ASSERT_TRUE(window->setText(TestWindow::Password, u"hunter2"_s));
    ASSERT_TRUE(window->focus(TestWindow::Line));
    readUntil([](const auto &c) { return c.existingText == u"visible"_s; });
    ASSERT_TRUE(window->focus(TestWindow::Password));
    ASSERT_TRUE(window->select(TestWindow::Password, 0, 7));

    // Once the focus has left the line edit, the password field is what the snapshot sees.
    const auto context = readUntil([](const auto &c) { return c.existingText != u"visible"_s; });
    EXPECT_TRUE(context.hasTextField);
    EXPECT_TRUE(context.existingText.isEmpty());
    EXPECT_TRUE(context.selectedText.isEmpty());
    EXPECT_TRUE(context.textBeforeCursor.isEmpty());
    EXPECT_FALSE(context.cursorKnown);
    EXPECT_EQ(context.windowTitle, windowTitle);
}

// xclip forks before its child takes the clipboard: until the child's claim reaches the X server,
// the clipboard is still the one an earlier test left (another xclip's). The snapshot is read
// until it holds the new text, which only a reader that never sees another program's clipboard
// fails to reach.
TEST_F(ContextReaderSessionTest, ClipboardOfAnotherProgram)
{
    QProcess xclip;
    xclip.start(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-i"_s});
    ASSERT_TRUE(xclip.waitForStarted());
    xclip.write(u"copied with xclip ✓"_s.toUtf8());
    xclip.closeWriteChannel();
    ASSERT_TRUE(xclip.waitForFinished()); // it keeps serving the clipboard from a child

    const auto context = readUntil([](const auto &c) { return c.clipboardText == u"copied with xclip ✓"_s; });
    EXPECT_EQ(context.clipboardText, u"copied with xclip ✓"_s);
}

// An application whose event loop is busy 300 ms at a time answers each query late, but it
// answers: the field is read whole, on a task as a dictation reads it, and is not taken for
// one that gave up.
TEST_F(ContextReaderSessionTest, ABusyApplicationsFieldIsReadWhole)
{
    TestWindow busy(TestWindow::Options{.title = u"Busy window"_s, .wmClass = u"orvella-busy-window"_s});
    ASSERT_TRUE(busy.start()) << busy.error().toStdString();
    const QString text = u"Earlier words, then the selection"_s;
    ASSERT_TRUE(busy.setText(TestWindow::Text, text));
    ASSERT_TRUE(busy.focus(TestWindow::Text)) << busy.error().toStdString();
    ASSERT_TRUE(busy.select(TestWindow::Text, int(text.indexOf(u"the selection"_s)), 13));
    readUntil([&](const auto &c) { return c.selectedText == u"the selection"_s; });
    ASSERT_TRUE(busy.busy(300));

    std::optional<ContextReader::Context> context;
    std::atomic<bool> done = false;
    std::thread task([&] {
        context = ContextReader::readWithoutClipboard();
        done = true;
    });
    TestEnvironment::waitFor([&] { return done.load(); }, std::chrono::seconds(30));
    task.join();
    ASSERT_TRUE(context);
    EXPECT_FALSE(context->untrusted);
    EXPECT_EQ(context->existingText, text);
    EXPECT_TRUE(context->cursorKnown);
    EXPECT_EQ(context->textBeforeCursor, u"Earlier words, then "_s);
    EXPECT_EQ(context->selectedText, u"the selection"_s);
}

// A stopped application: the snapshot gives up on it within the query bound and holds what
// the X server and the clipboard tell, as when accessibility is off.
TEST_F(ContextReaderSessionTest, StoppedApplicationGivesUntrustedSnapshot)
{
    TestWindow hung(TestWindow::Options{.title = u"Hung window"_s, .wmClass = u"orvella-hung-window"_s});
    ASSERT_TRUE(hung.start()) << hung.error().toStdString();
    ASSERT_TRUE(hung.setText(TestWindow::Line, u"still there"_s));
    ASSERT_TRUE(hung.focus(TestWindow::Line)) << hung.error().toStdString();
    readUntil([](const auto &c) { return c.existingText == u"still there"_s; });

    ASSERT_TRUE(hung.signal(SIGSTOP));
    QElapsedTimer timer;
    timer.start();
    const ContextReader::Context context = ContextReader::read();
    const qint64 elapsedMs = timer.elapsed();
    hung.signal(SIGCONT);

    // The read waits out one round's bound (1 s). The bound here is three of those, which a
    // busy machine's delays do not reach and a read left to D-Bus's 25 s does; that the read
    // stopped at the first round that gave up shows in the snapshot (no window title).
    EXPECT_LT(elapsedMs, 3 * AtspiFocus::callTimeoutMs);
    EXPECT_EQ(context.appBundleId, u"orvella-test-window"_s); // the executable: no entry names it
    EXPECT_FALSE(context.appName.isEmpty());
    EXPECT_TRUE(context.windowTitle.isEmpty());
    EXPECT_TRUE(context.existingText.isEmpty());
    EXPECT_TRUE(context.textBeforeCursor.isEmpty());
    EXPECT_FALSE(context.hasTextField);
    EXPECT_FALSE(context.cursorKnown);
    EXPECT_TRUE(context.untrusted) << "a field that did not answer is not an empty one";
}
