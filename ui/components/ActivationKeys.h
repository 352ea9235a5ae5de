#pragma once

#include <QHash>
#include <QSet>

#include <cstdint>

// The rule every window's keys follow: a key that acts on the focused control (Return, Enter
// and Space press or confirm, Escape dismisses) acts once per press, and only on what the user
// has seen arrive. Without it a key held down walks through whatever its first press brought up
// (the onboarding's steps, a dialog opened by Return and its default button), and a second press
// a moment after the first (a double press, a key bouncing) acts on the next screen unseen.
//
// - A repeat never acts. The X server says which presses are repeats (ActivationKeyFilter asks
//   X11KeyStream: a press of a key that is down, the server sending repeats as presses alone);
//   a server that sends each repeat as a release and a press gives both one time stamp, so a
//   press whose time stamp is that of the key's last release is a repeat too. A repeat still
//   types where the key types: Space in a text field, Return in a multi-line one. A repeat of a
//   key whose press no window of the program saw (held down since another program's window)
//   is stale (below).
// - Something arrives when the keyboard focus moves other than by the user's navigation (a
//   step or a dialog came, a window was shown, a control went away): keys down at that moment
//   act on nothing until they are released and pressed again, and a press made before the
//   arrival was done (`arrivalMs` after the input that brought it) acts on nothing either,
//   unless another key was pressed since (the user typing into what came), it is Space
//   typing into a text field, or it is Escape dismissing what another input brought up (a
//   sheet opened with Return and closed again at once; a second Escape closes nothing behind).
//
// Times are the X server's time stamps of the events (milliseconds, which wrap at 32 bits), so
// a busy program that handles the events late still tells a double press from a later one.
// Events without a time (made by the program itself) are taken as they come. Main thread only;
// ActivationKeyFilter feeds it from the application's events.
class ActivationKeys
{
public:
    static constexpr std::uint32_t arrivalMs = 400;

    struct KeyEvent
    {
        int qtKey = 0;
        bool pressed = false;
        bool autoRepeat = false;     // the server's repeat of a key that is down
        std::uint64_t timestamp = 0;
        bool textEntry = false;      // the focused control takes typed text
        bool multiLine = false;      // ... over several lines
    };

    // Why a key event must not reach the window; None when it may.
    enum class Drop {
        None,
        Repeat,              // the server's repeat of a key held down
        DownSinceArrival,    // the key was down when something arrived, or held since another
                             // program's window, and has not been pressed anew
        TooSoonAfterArrival, // pressed within `arrivalMs` of the input that brought something
    };
    // Call it for every key event, in order.
    Drop drop(const KeyEvent &event);
    // The reason in words, for the log ("a repeat").
    static const char *said(Drop reason);
    // An input event the user made that is not a repeat (a key press or release, a mouse
    // button), `navigation` when it moves the focus by itself (Tab, the arrows, a click).
    void input(std::uint64_t timestamp, bool navigation);
    // The keyboard focus moved: an arrival unless the last input was navigation.
    void focusMoved();
    // Another window took the keyboard: always an arrival.
    void windowChanged();

    static bool activates(int qtKey);
    // Keys that move the focus by themselves.
    static bool navigates(int qtKey);
    static bool modifier(int qtKey);

private:
    void arrive();
    bool before(std::uint32_t time, std::uint32_t limit) const;
    Drop repeated(int key, bool types) const;

    std::uint32_t lastInput_ = 0;
    bool lastWasNavigation_ = false;
    int lastPressed_ = 0;          // the key of the last press, 0 after a mouse button's
    bool arrivedByEscape_ = false;
    std::uint32_t arriveAt_ = 0;
    bool arriving_ = false;
    QSet<int> down_;                     // pressed and not released since
    QSet<int> stale_;                    // down at an arrival: acts on nothing until pressed anew
    QHash<int, std::uint32_t> released_; // each key's last release (a repeat's press shares it)
};
