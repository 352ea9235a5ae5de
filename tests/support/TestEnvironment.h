#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// Process-wide set-up shared by all tests.
namespace TestEnvironment {

// Points $HOME, $XDG_STATE_HOME, $XDG_CONFIG_HOME, $XDG_DATA_HOME and $XDG_RUNTIME_DIR at a new
// temporary folder, so no test reads or writes the real user's files. The keyring, D-Bus and
// PulseAudio of the test session are reached through their own environment variables.
void isolateHome();
QString home();
void cleanUp();

// True inside tests/support/test-session (a keyring, a sound server and a display exist).
bool inSession();

// Runs the Qt event loop until `condition` holds or `timeout` passes; returns the condition.
// The default bound is reached only by a fault: on a machine busy with other work (CI, a
// build beside the tests) a window, a child process or the sound server can take seconds.
bool waitFor(const std::function<bool()> &condition,
             std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Runs `program` to its end (at most 10 s) in the C.UTF-8 locale and gives what it printed
// (xprop, xwininfo, xdotool, pactl).
QString runProgram(const QString &program, const QStringList &arguments);

// Writes `bytes` to `path`, creating its folder.
void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// The system's words for an error number in the caller's language, as the program puts them in
// its messages: "Is a directory" under C, "Ist ein Verzeichnis" under de_DE.UTF-8.
QString systemErrorText(int error);

// While it lives, nothing can be written in the data folder (~/.murmo), also by root: the folder
// is moved aside and a file takes its place. Its destructor puts the folder back as it was.
class BlockedDataFolder
{
public:
    BlockedDataFolder();
    ~BlockedDataFolder();
    BlockedDataFolder(const BlockedDataFolder &) = delete;
    BlockedDataFolder &operator=(const BlockedDataFolder &) = delete;

    bool blocked() const { return blocked_; }

private:
    QString folder_;
    QString aside_;
    bool blocked_ = false;
};

} // namespace TestEnvironment

// Skips the current test when it needs the desktop session and runs outside it.
#define ORVELLA_REQUIRE_SESSION()                                                                  \
    do {                                                                                           \
        if (!TestEnvironment::inSession())                                                         \
            GTEST_SKIP() << "needs tests/support/test-session";                                    \
    } while (0)
