#pragma once

#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>

// A real application window (orvella-test-window) started for a test of the session: a line
// edit, a multi-line editor and a password field that dictated text can land in. The window
// is focused through the window manager with xdotool, as a user's click would do.
//
//   TestWindow window;
//   ASSERT_TRUE(window.start());
//   ASSERT_TRUE(window.focus(TestWindow::Line));
//   ... type or paste into it ...
//   EXPECT_EQ(window.text(TestWindow::Line), "Hello world");
class TestWindow
{
public:
    // Other: the line edit of the application's second window (openSecondWindow()).
    enum Field { Line, Text, Password, Other };

    struct Options
    {
        QString title = QStringLiteral("Orvella test window");
        QString wmClass = QStringLiteral("orvella-test-window"); // WM_CLASS and app name
    };

    TestWindow() : TestWindow(Options{}) {}
    explicit TestWindow(Options options);
    ~TestWindow();
    TestWindow(const TestWindow &) = delete;
    TestWindow &operator=(const TestWindow &) = delete;

    // Starts the window and waits until it is mapped; false (with the reason in error()) when
    // it did not come up within a few seconds.
    bool start();
    // Activates the window through the window manager and gives `field` the keyboard focus.
    bool focus(Field field);

    QString text(Field field);
    bool setText(Field field, const QString &text);
    bool setCaret(Field field, int position);
    bool select(Field field, int start, int length);
    // Where on the screen the field's middle is; the cursor's place before the character at
    // `offset` of the multi-line field. (-1, -1) when the window does not say.
    QPoint centre(Field field);
    QPoint locate(int offset);
    bool setTitle(const QString &title);
    // Makes the window stop answering anything (its event loop blocks) until it is killed:
    // the hung application of the context and insertion tests.
    bool stall();
    // Makes the window answer slowly from now on: its event loop busy `ms` at a time.
    bool busy(int ms);
    // The key presses that reached the focused field since the last call, as the window saw
    // them with their modifiers ("Ctrl+C", "Shift+Left"); the list starts again empty.
    QStringList keysSeen();
    // From now on the fields swallow every paste key: an application that binds none.
    bool ignorePaste();
    // Opens a second top-level window of the same application (the same process and X
    // client), holding the field Other, and waits until it is mapped.
    bool openSecondWindow();

    qint64 pid() const { return pid_; }
    // Sends `signal` (SIGSTOP, SIGCONT) to the window's process while it runs; false once it
    // has ended (tests/support/RecordedProcess.h).
    bool signal(int signal);
    QString windowId() const { return windowId_; } // decimal, as xdotool takes it
    QString error() const { return error_; }

    // The path of the orvella-test-window program.
    static QString program();

private:
    QString command(const QString &line);

    Options options_;
    QProcess process_;
    qint64 pid_ = 0;
    QString windowId_;
    QString secondWindowId_;
    QString error_;
};
