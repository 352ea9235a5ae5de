#pragma once

// Keys pressed on the session's X server at a person's pace, through XTest (xdotool), with the
// server's own auto-repeat on as on a desktop:
//
//   PersonKeys::tap(u"Return"_s);                         // down, a tap's 90 ms, up
//   PersonKeys::hold(u"Return"_s, std::chrono::seconds(2)); // the server repeats it meanwhile
//   PersonKeys::chord(u"Control_L"_s, u"c"_s);             // Control held 300 ms before its letter
//
// A held key is what a person's finger does: the X server repeats it after 250 ms, 30 times a
// second (`xset r rate 250 30`), each repeat a release and a press with one time stamp, most of
// them not flagged as repeats by the toolkit. Tests that want the machine's fastest keys (one
// `xdotool key` call) are not testing what a person meets; use these instead. Every wait runs
// this process's event loop, so a test window or a fake server of the test answers meanwhile.
#include "SessionTools.h"
#include "TestEnvironment.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <chrono>

namespace PersonKeys {

using namespace std::chrono_literals;

// How long a finger rests on a key in a tap, and how long Control (or Shift) is down before the
// letter of a shortcut comes: what people do, measured as the slow end of ordinary typing.
inline constexpr std::chrono::milliseconds tapLength = 90ms;
inline constexpr std::chrono::milliseconds modifierLead = 300ms;

// The server's auto-repeat on, 250 ms before the first repeat and 30 repeats a second, as
// desktops set it. Called by every function below; cheap after the first call.
inline bool repeatLikeADesktop()
{
    static bool done = false;
    if (done)
        return true;
    done = runTool(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("on")})
           && runTool(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("rate"), QStringLiteral("250"),
                                               QStringLiteral("30")});
    return done;
}

// Runs the event loop for `duration` (the test's own windows and servers answer meanwhile).
inline void rest(std::chrono::milliseconds duration)
{
    QElapsedTimer clock;
    clock.start();
    TestEnvironment::waitFor([&] { return clock.elapsed() >= duration.count(); }, duration + 1s);
}

inline bool down(const QString &key)
{
    return repeatLikeADesktop() && runTool(QStringLiteral("xdotool"), {QStringLiteral("keydown"), key});
}

inline bool up(const QString &key)
{
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("keyup"), key});
}

// The seconds argument of xdotool's own `sleep`.
inline QString seconds(std::chrono::milliseconds duration)
{
    return QString::number(duration.count() / 1000.0, 'f', 3);
}

// Down for `duration`, then up; a duration past 250 ms brings the server's repeats. Down, wait
// and up are one xdotool run: two runs would leave the key down for as long as starting the
// second takes, which on a busy machine passes 250 ms and turns a tap into a held key.
inline bool hold(const QString &key, std::chrono::milliseconds duration)
{
    return repeatLikeADesktop()
           && runTool(QStringLiteral("xdotool"), {QStringLiteral("keydown"), key, QStringLiteral("sleep"), seconds(duration),
                                                  QStringLiteral("keyup"), key},
                      duration + 10s);
}

// One press as a person taps a key.
inline bool tap(const QString &key)
{
    return hold(key, tapLength);
}

// A shortcut as people press one: the modifier down, `lead` later the key tapped, then the
// modifier released a moment after the key (one xdotool run, as in `hold`).
inline bool chord(const QString &modifier, const QString &key, std::chrono::milliseconds lead = modifierLead)
{
    return repeatLikeADesktop()
           && runTool(QStringLiteral("xdotool"),
                      {QStringLiteral("keydown"), modifier, QStringLiteral("sleep"), seconds(lead), QStringLiteral("keydown"), key,
                       QStringLiteral("sleep"), seconds(tapLength), QStringLiteral("keyup"), key, QStringLiteral("sleep"),
                       seconds(60ms), QStringLiteral("keyup"), modifier},
                      lead + 10s);
}

// Text typed a key at a time at about 150 ms a key (xdotool types each character as a press and
// a release, shifted where needed).
inline bool type(const QString &text)
{
    return repeatLikeADesktop()
           && runTool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("150"), text},
                      std::chrono::milliseconds(10'000 + 200 * text.size()));
}

} // namespace PersonKeys
