#pragma once

// Runs one of the test session's tools (xdotool, pactl, paplay, espeak-ng, ...) and waits for it,
// running this process's event loop meanwhile: true when it exited with status 0 within
// `timeout` (a bound only a fault reaches; a tool still running then is killed). Its standard
// output goes to `output` when one is given.
#include "TestEnvironment.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

inline bool runTool(const QString &program, const QStringList &arguments, QByteArray *output,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return false;
    TestEnvironment::waitFor([&] { return process.state() == QProcess::NotRunning; }, timeout);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

inline bool runTool(const QString &program, const QStringList &arguments,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    return runTool(program, arguments, nullptr, timeout);
}

// Skips the current test outside the desktop session; inside it, fails unless this process is on
// the session's X display too (its windows, clipboard and key grabs are the session's; CTest
// gives it QT_QPA_PLATFORM=xcb).
#define ORVELLA_REQUIRE_SESSION_DISPLAY()                                                          \
    do {                                                                                           \
        ORVELLA_REQUIRE_SESSION();                                                                 \
        ASSERT_TRUE(QGuiApplication::platformName() == QLatin1String("xcb"))                       \
            << "run through CTest (QT_QPA_PLATFORM=xcb)";                                          \
    } while (0)

// While it lives, the session's window manager has a single desktop. Openbox takes Alt with the
// wheel for itself, to change the desktop (GNOME, where a user meets the program, takes Super
// with a button and the wheel not at all): with one desktop there is none to change to, and the
// windows and their keyboard focus stay where a test put them when it holds Right Alt and turns
// the wheel. Alt+click still focuses and raises the window under the pointer there, without
// the click.
class OneDesktop
{
public:
    OneDesktop()
    {
        QByteArray count;
        if (runTool(QStringLiteral("xdotool"), {QStringLiteral("get_num_desktops")}, &count))
            before_ = count.trimmed().toInt();
        done_ = runTool(QStringLiteral("xdotool"), {QStringLiteral("set_num_desktops"), QStringLiteral("1")})
                && TestEnvironment::waitFor([] {
                       QByteArray now;
                       return runTool(QStringLiteral("xdotool"), {QStringLiteral("get_num_desktops")}, &now)
                              && now.trimmed() == "1";
                   });
    }
    ~OneDesktop()
    {
        if (before_ > 1)
            runTool(QStringLiteral("xdotool"), {QStringLiteral("set_num_desktops"), QString::number(before_)});
    }
    OneDesktop(const OneDesktop &) = delete;
    OneDesktop &operator=(const OneDesktop &) = delete;
    // The window manager has one desktop now.
    bool done() const { return done_; }

private:
    int before_ = 0;
    bool done_ = false;
};
