#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <bitset>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

struct xcb_connection_t;

// The program's keys as the X server sends them to Qt's own connection, read before Qt makes
// key events of them (a native event filter): each press and release on one of the program's
// windows, with the server's time, and whether a press is the server's auto-repeat of a key
// that is down.
//
// A key event that reaches a window tells neither reliably. Qt flags a repeat only when the
// press that follows the repeat's release has been read already. And while any assistive
// program listens for events on the accessibility bus (a screen reader, the desktop's own
// helpers, a test's walk), Qt's accessibility bridge holds every key event back, asks the bus
// whether a screen reader takes the key, and delivers a copy afterwards: without the server's
// time, late, and flagged as the original was. take() matches the event a window received
// with the server's account of it.
//
// On start the server is asked for detectable auto-repeat on Qt's connection (XKB's
// per-client flag): a held key then repeats as presses alone, without the release that
// otherwise comes before each, so a press of a key that is down is a repeat, exactly, and a
// release is the key let go. The key state is the server's: a key let go while another
// program had the keyboard (its release went there) and a key held down since another
// program's window are both known again once a window of the program takes the keyboard: the
// server tells which keys are down as it moves the keyboard there: each window of the program
// that took the keyboard once is asked for the server's key state with every focus it gets
// (KeymapNotify, sent right after the FocusIn, before any key that follows). The first time a
// window takes the keyboard, and should that state not come, the server is asked which keys
// are down, and its answer is applied before the first key event sent after it (the main
// thread never waits for it): a key pressed before the answer is judged by what was known.
//
// Main thread only: Qt handles its X events there. Inactive (take() finds nothing) when Qt
// does not run on X11.
class X11KeyStream final : public QObject, public QAbstractNativeEventFilter
{
public:
    // The process-wide stream, installed on the application on first use (after the
    // QGuiApplication).
    static X11KeyStream &shared();

    bool active() const { return connection_ != nullptr; }
    // Whether the server sends this program's repeats as presses alone.
    bool detectableRepeat() const { return detectableRepeat_; }

    struct Key
    {
        std::uint32_t time = 0; // the server's milliseconds
        bool repeat = false;    // a press of a key that is down
    };
    // The server's account of the key event a window received: `scanCode` (the X key code),
    // whether it is a press, and its own time stamp (0 when it came without one, as the
    // accessibility bridge's copies do: the oldest event of that key and kind is taken). Events
    // read before it that no window received (an input method or a screen reader kept them)
    // are forgotten with it. None when the server sent no such event (a key event the program
    // made itself).
    std::optional<Key> take(std::uint32_t scanCode, bool pressed, std::uint64_t timestamp);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    X11KeyStream();

    struct Event
    {
        std::uint8_t code = 0;
        bool pressed = false;
        Key key;
    };

    void askWhichKeysAreDown();
    void applyKeysDown();
    void watchKeysOnFocus(std::uint32_t window);
    void takeAttributes();

    xcb_connection_t *connection_ = nullptr;
    bool detectableRepeat_ = false;
    std::bitset<256> down_;
    std::deque<Event> events_; // read, not yet taken
    std::optional<unsigned int> keymapRequest_; // the question which keys are down, while unanswered
    // The questions which events a window of the program selects, while unanswered: (request,
    // window).
    std::vector<std::pair<unsigned int, std::uint32_t>> attributeRequests_;
};
