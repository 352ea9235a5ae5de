#pragma once

#include <QColor>
#include <QList>
#include <QString>

// The welcome step's looping demonstration as pure functions of the time since the step came
// on screen. For each of 8 situations: an application's name and icon, a waveform that
// listens, then the sample sentence typed one grapheme per 20 ms, then cleared; in table order,
// starting again at the first after the eighth, for as long as the step shows.
//
// Times within a cycle (first cycle / later cycles): listening from 0 / 0.3 s, typing from
// 0.8 / 1.8 s, cleared at 3.3 / 4.3 s, next cycle at 3.6 / 4.6 s.
namespace WelcomeDemo {

struct Entry
{
    QString sentence;
    QString app;
    QString desktopId;    // the application's desktop-file id on Linux; its icon when installed
    QString symbol;       // shown when it is not installed
    QColor color;         // of the symbol
};
const QList<Entry> &entries();

enum class Phase { Invalid, Idle, Listening, Typing };

struct Frame
{
    int cycle = 0;          // demos begun since the step appeared; the entry is cycle % 8
    Phase phase = Phase::Idle;
    bool showText = false;
    int revealedCharacters = 0; // graphemes of the sentence shown
    bool caretVisible = false;  // while the sentence is incomplete
};

constexpr double firstCycleSeconds = 3.6;
constexpr double laterCycleSeconds = 4.6;
constexpr double typingIntervalSeconds = 0.02;

Frame at(double seconds);

// The Icon key of the desktop entry "<desktopId>.desktop" in the XDG data folders
// ($XDG_DATA_HOME, then $XDG_DATA_DIRS, each with "applications/"), the first found; empty when
// there is none. A theme icon name or an absolute path. Reads files: call it once per step.
QString desktopIcon(const QString &desktopId);

} // namespace WelcomeDemo
