#pragma once

// The program itself (the `orvella` executable of this build) run by a session test: started
// from the test's home with the environment the test gives it, its log read as it grows, its
// windows found by their X11 name or on the accessibility bus, and stopped the orderly way.
//
//   RunningProgram::seedOnboardedGuest();
//   RunningProgram program;
//   ASSERT_TRUE(program.start());
//   ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
//   ASSERT_TRUE(program.waitForWindow(u"Orvella"_s));
//   ASSERT_TRUE(program.press({u"Meetings"_s}));
//   EXPECT_TRUE(program.stop());
//
// Every wait runs this process's event loop (a test window or a fake server of the test answers
// meanwhile) and returns once the awaited event happened; its bound is reached only by a fault.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <map>

class FakeHttpServer;

class RunningProgram
{
public:
    // A guest who finished onboarding and saw the rename note: set-up runs at once and, with no
    // tray on the session, the main window opens.
    static void seedOnboardedGuest();

    // The session's environment for the program: on the X display and, unless `accessibility` is
    // false, on the accessibility bus from its start, as under a screen reader.
    static QProcessEnvironment sessionEnvironment(bool accessibility = true);
    // Points every speech and text service at `speech` and the program's own back end, model and
    // update feed at `backend`; no provider key reaches the program from this process.
    static void pointServicesAt(QProcessEnvironment &env, const FakeHttpServer &speech, const FakeHttpServer &backend);

    RunningProgram() = default;
    RunningProgram(const RunningProgram &) = delete;
    RunningProgram &operator=(const RunningProgram &) = delete;
    // A program still running at the end of a test is stopped (SIGTERM, then killed).
    ~RunningProgram();

    // Starts the program; its log is read from here on. `channels`: MergedChannels keeps what it
    // prints for output(), ForwardedChannels shows it in the test's output. `arguments`: its
    // command line (`--at-login`, as the desktop's login entry starts it).
    bool start(const QProcessEnvironment &env = sessionEnvironment(),
               QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels,
               const QStringList &arguments = {});
    // The next start() runs the program as a user's program runs even where the tests run as
    // root: without the superuser's right to read and write any file whatever its mode (setpriv
    // drops CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH), so a read-only file is read-only to it.
    void withoutFileOverride() { withoutFileOverride_ = true; }
    bool running() const { return process_.state() != QProcess::NotRunning; }
    qint64 pid() const { return process_.processId(); }
    // Sends `signal` to the program while it runs; false once it has ended
    // (tests/support/RecordedProcess.h).
    bool signal(int signal);

    // The log lines written since start(); read as the file grows.
    QString log() const;
    int logCount(const QString &needle) const;
    bool waitForLog(const QString &needle, std::chrono::milliseconds bound = std::chrono::seconds(60)) const;
    // What the program printed (MergedChannels only).
    QString output();

    // A dictation as a person gives it: Left Control held until the program records, `speech`
    // (a WAV file) played into the session's microphone meanwhile, then let go. False when the
    // program did not record or the speech did not play.
    bool dictate(const QString &speech);

    // SIGTERM, then the end of the process within `bound`; true when it ended normally with
    // status 0. A program still running at the bound is killed and false returned.
    bool stop(std::chrono::milliseconds bound = std::chrono::seconds(60));
    // The end of a process the program ended by itself (a quit from its window).
    bool waitForExit(std::chrono::milliseconds bound = std::chrono::seconds(60));
    bool exitedCleanly() const
    {
        return !running() && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }
    // How the program ended ("exited with status 1", "ended by signal 11"), or that it runs, with
    // its threads' stacks when asked (a hang's reader needs them).
    QString ending(bool withStacks) const;

    // The visible X11 windows whose name is exactly `name` (any program's).
    static QStringList visibleWindows(const QString &name);
    static bool waitForWindow(const QString &name, std::chrono::milliseconds bound = std::chrono::seconds(60));
    static bool waitForNoWindow(const QString &name, std::chrono::milliseconds bound = std::chrono::seconds(60));

    // Presses the program's controls named `names`, in order, through AT-SPI (each waited for).
    static bool press(const QStringList &names, QString *error = nullptr);

    // One element of the program's accessible tree: its role, name and the states asked for.
    struct Element {
        QString role, name;
        QStringList states;
        bool has(const QString &state) const { return states.contains(state); }
    };
    // The program's accessible tree once it holds an element named `needle` (empty if it never
    // does within the script's bound); `states` as in tests/ui/atspi_tree.py.
    static QList<Element> tree(const QString &needle, const QString &states = QStringLiteral("focused,enabled,showing"));
    static const Element *find(const QList<Element> &elements, const QString &role, const QString &name);
    // The element found points into `elements`: a list that ends with the call would leave it
    // dangling.
    static const Element *find(QList<Element> &&, const QString &, const QString &) = delete;
    static QString describe(const QList<Element> &elements);

    // Presses every control of every screen `plan` names in the application `application` (the
    // program, or a development program), as a screen reader does, and checks each press did
    // what a click does (tests/support/atspi_press.py --every, which describes the plan). The
    // walk's lines: "pressed|SCREEN|ROLE|NAME|ACTION|WHAT CHANGED", "fault|…", "gone|…". False
    // (and `error`) when a screen could not be brought up or the walk did not end.
    // `Walk::Clicks` walks with the mouse instead (atspi_press.py --reach): each control scrolled
    // into sight, checked to lie inside its card, list, window and screen, and clicked at its
    // centre; every other element checked to lie across inside what holds it.
    enum class Walk { Presses, Clicks };
    static bool pressEvery(const QString &application, const QByteArray &plan, QStringList *lines, QString *error,
                           Walk walk = Walk::Presses);

    // Runs a Python script of the tests against the program's accessible tree: true when it
    // ended with status 0 within `bound`; its output and errors go to `out` and `err`.
    static bool runScript(const QString &script, const QStringList &arguments, QString *out, QString *err,
                          std::chrono::milliseconds bound);

private:
    QProcess process_;
    bool withoutFileOverride_ = false;
    int sentSignal_ = 0; // the last signal the test sent: an end by it is no news
    QString logPath_;
    mutable qint64 logRead_ = 0;
    mutable QString logText_;
};
