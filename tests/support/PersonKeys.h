#pragma once

// Keys pressed on the session's X server at a person's pace, through XTest, with the server's own
// auto-repeat on as on a desktop:
//
//   PersonKeys::tap(u"Return"_s);                         // down, a tap's 90 ms, up
//   PersonKeys::hold(u"Return"_s, std::chrono::seconds(2)); // the server repeats it meanwhile
//   PersonKeys::chord(u"Control_L"_s, u"c"_s);             // Control held 300 ms before its letter
//   PersonKeys::click(300, 200);                           // the pointer there, a left click
//
// The pace is the key tool's (orvella-person-keys, tests/support/PersonKeysMain.cpp), the one
// place that knows how people press keys; these functions only name the keys. A held key is
// what a person's finger does: the X server repeats it after 500 ms, 30 times a second (`rate
// 500 30`, GNOME's and Xfce's delay). Tests that want the machine's fastest keys (one `xdotool
// key` call) are not testing what a person meets; use these instead. Every wait runs this
// process's event loop, so a test window or a fake server of the test answers meanwhile.
//
// The presses, waits and releases of one call go to the server together and the server times
// them, as a keyboard's own timing reaches it: a tool that sleeps between its events holds a
// key for as long as it is not scheduled, and on a busy machine a tap passed the repeat delay (a
// doubled letter, a second Tab).
#include "SessionTools.h"
#include "TestEnvironment.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <chrono>

namespace PersonKeys {

using namespace std::chrono_literals;

// How long Control (or Shift) is down before the letter of a shortcut, as the tool presses one.
inline constexpr std::chrono::milliseconds modifierLead = 300ms;

// One run of orvella-person-keys with its steps (see PersonKeysMain.cpp); `length`: how long
// the keys last, beyond which only a fault keeps it.
inline bool send(const QStringList &steps, std::chrono::milliseconds length = 0ms, QByteArray *printed = nullptr)
{
    return runTool(QStringLiteral(ORVELLA_PERSON_KEYS), steps, printed, length + 30s);
}

// The server's auto-repeat on, 500 ms before the first repeat and 30 repeats a second, as GNOME
// and Xfce set it. (A shorter delay than any desktop's made a busy test server repeat a typed
// letter: the server, starved while a new window drew, reached the repeat before the release
// that was due 75 ms after the press.) Called by every function below; cheap after the first
// call.
inline bool repeatLikeADesktop()
{
    static bool done = false;
    if (!done)
        done = send({QStringLiteral("rate"), QStringLiteral("500"), QStringLiteral("30")});
    return done;
}

inline bool run(const QStringList &steps, std::chrono::milliseconds length = 0ms, QByteArray *printed = nullptr)
{
    return repeatLikeADesktop() && send(steps, length, printed);
}

inline QString ms(std::chrono::milliseconds duration)
{
    return QString::number(duration.count());
}

// Runs the event loop for `duration` (the test's own windows and servers answer meanwhile).
inline void rest(std::chrono::milliseconds duration)
{
    QElapsedTimer clock;
    clock.start();
    TestEnvironment::waitFor([&] { return clock.elapsed() >= duration.count(); }, duration + 1s);
}

// The key down, and left down (the server repeats it) until up().
inline bool down(const QString &key)
{
    return run({QStringLiteral("down"), key});
}

inline bool up(const QString &key)
{
    return run({QStringLiteral("up"), key});
}

// Down for `duration`, then up; a duration past 500 ms brings the server's repeats.
inline bool hold(const QString &key, std::chrono::milliseconds duration)
{
    return run({QStringLiteral("hold"), key, ms(duration)}, duration);
}

// One press as a person taps a key.
inline bool tap(const QString &key)
{
    return run({QStringLiteral("tap"), key});
}

// A shortcut as people press one: the modifier down, `lead` later the key tapped, then the
// modifier released a moment after the key.
inline bool chord(const QString &modifier, const QString &key, std::chrono::milliseconds lead = modifierLead)
{
    return run({QStringLiteral("lead"), ms(lead), QStringLiteral("chord"), modifier, key}, lead);
}

// `keys` as xdotool names them ("Return", "ctrl+v", "alt+F4", "shift+Tab"): a key tapped, or a
// modifier held before its key as in chord().
inline bool press(const QString &keys)
{
    return run({QStringLiteral("press"), keys});
}

// The pointer to (x, y) on the screen, then one click of `button` there (down a tap's 90 ms).
inline bool click(int x, int y, int button = 1)
{
    return run({QStringLiteral("move"), QString::number(x), QString::number(y), QStringLiteral("click"),
                QString::number(button)});
}

// The pointer to (x, y) on the screen, then one notch of the wheel there (4 up, 5 down).
inline bool wheel(int x, int y, int notch = 5)
{
    return run({QStringLiteral("move"), QString::number(x), QString::number(y), QStringLiteral("wheel"),
                QString::number(notch)});
}

// Keys for the onboarding's steps. A step takes Return or Space only 0.4 s after the key that
// brought it (a quicker one is a double press, and is dropped), so a test that found the next
// step's control sooner than a person could waits out half a second since its last key.
class StepKeys
{
public:
    bool press(const QString &keys)
    {
        if ((keys == u"Return" || keys == u"space") && sinceLastKey_.isValid() && sinceLastKey_.elapsed() < 500)
            QThread::msleep(std::uint64_t(500 - sinceLastKey_.elapsed())); // nothing of the test's runs meanwhile
        const bool sent = PersonKeys::press(keys);
        sinceLastKey_.start();
        return sent;
    }

private:
    QElapsedTimer sinceLastKey_;
};

// Text typed a key at a time at a person's pace, shifted where needed. Characters that are on
// no key of the first two levels are mapped onto spare keys and typed the same way; only when no
// spare key is left does xdotool type the text.
inline bool type(const QString &text)
{
    const auto length = std::chrono::milliseconds(200 * text.size());
    QByteArray refused; // what the tool could not type: it then sent nothing
    if (!run({QStringLiteral("type"), text}, length, &refused))
        return false;
    return refused.isEmpty()
           || runTool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("150"), text},
                      length + 10s);
}

} // namespace PersonKeys
