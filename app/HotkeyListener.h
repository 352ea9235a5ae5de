#pragma once

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class XInputKeyListener;

// Watches one modifier key system-wide (XInput2 raw key events) and reports, through five
// callbacks, when it goes down, when it comes up, and whether another key was pressed while it
// was held: Space turns the dictation into an AI command, any other non-modifier key cancels
// it as a chord. Only the first key or button of a hold decides; later ones, auto-repeat
// included, are ignored until the hotkey comes up. Modifier keys never count as a chord.
//
// A pointer button (the wheel's notches included) is a chord only at the start of a hold,
// where the hotkey is held for Ctrl+click, Ctrl+wheel or Control pressed during a drag (a move
// made a copy): a button that goes down within the hold's confirmation delay
// (HotkeyHold::confirmationMs, by the X server's clock, which keeps the user's own spacing
// however late the events are read); one that was down at the press (a drag under way: the
// buttons held are followed from the raw presses and releases, and asked of the server at
// start); and one that comes up during the hold without having gone down in it (down at the
// press, where the start could not tell). A button later in the hold is none: the start sound
// and the pill have shown a dictation by then (the confirmation reads every event the server
// sent before it), and a click into the field to type in or a notch of the wheel on the page
// being read leaves it going. Such a button is logged once a hold.
//
// Raw key events are turned into the two kinds of events the state machine reads:
// handleFlagsChanged for a modifier key going down or up, with the modifier flags of every
// modifier key now held, and handleKeyDown for any other key going down.
//
// Main thread only: events are read there and the callbacks are called synchronously.
class HotkeyListener
{
public:
    // Modifier flags of the flags-changed events.
    static constexpr quint64 kAlphaShiftMask = 0x10000;
    static constexpr quint64 kShiftMask = 0x20000;
    static constexpr quint64 kControlMask = 0x40000;
    static constexpr quint64 kOptionMask = 0x80000;
    static constexpr quint64 kCommandMask = 0x100000;
    static constexpr quint64 kNumericPadMask = 0x200000;

    struct Target
    {
        quint64 mask = 0;           // the modifier flag the key raises
        quint32 keysym = 0;         // the key (XInputKeys.h)
        quint32 otherKeysym = 0;    // a second keysym the same key may carry, or 0
        bool operator==(const Target &) const = default;
    };

    struct FlagsEvent
    {
        quint64 flags = 0; // the modifier flags of every modifier key held after the event
        quint32 keysym = 0; // the modifier key that went down or up
        quint32 serverTime = 0; // the X server's time of the event (milliseconds, wrapping)
    };

    // The key table: name → target. "fn" is invisible to X11 on most keyboards: its entry is
    // Left Control's, and the first lookup of "fn" in the process logs that.
    static std::optional<Target> targetFor(const QString &name);
    // The label of a hotkey name as the settings' Trigger key picker shows it ("ctrl_l" gives
    // "Left Control", "cmd_l" "Left Super", "option_r" "Right Alt"), else the name itself.
    static QString displayName(const QString &name);
    // The modifier flag a key raises, 0 for a key that is no modifier.
    static quint64 modifierMask(quint32 keysym);

    explicit HotkeyListener(const QString &keyName);
    virtual ~HotkeyListener();
    HotkeyListener(const HotkeyListener &) = delete;
    HotkeyListener &operator=(const HotkeyListener &) = delete;

    std::function<void()> onPress;
    std::function<void()> onRelease;
    std::function<void()> onCommandActivated;
    std::function<void()> onCommandRelease;
    std::function<void()> onChordDetected;

    // Re-keying in place: assign keyName and target (targetFor) and set pressed to false; the
    // listener keeps running.
    QString keyName;
    std::optional<Target> target;
    bool pressed = false;
    bool commandMode = false;
    bool chordDetected = false;

    // Starts reading key events; a second start while running changes nothing. Logs
    // "[Murmo] Hotkey monitors registered: global=…, local=…, eventTap=…": all three tell
    // whether the XInput2 connection is up (it sees keys sent to every application, this one
    // included).
    virtual void start();
    // Stops reading; pressed, commandMode and chordDetected stay as they are.
    virtual void stop();
    bool isRunning() const;

    virtual void handleFlagsChanged(const FlagsEvent &event);
    virtual void handleKeyDown(quint32 keysym);
    // A pointer button (1 to 31; 4 to 7 the wheel's notches) went down or up at `serverTime`:
    // a chord as the class comment says.
    void handleButton(int button, bool down, quint32 serverTime);

    // A raw key event: keeps track of the modifier keys held and calls handleFlagsChanged or
    // handleKeyDown. A release of a key that is no modifier does nothing.
    void handleRawKey(quint32 keysym, bool down, quint32 serverTime = 0);

    // The raw input connection, also for pointer clicks anywhere on the screen
    // (XInputKeyListener::buttonPressed) while the listener runs.
    XInputKeyListener *rawInput() const { return input_.get(); }

private:
    void chord(const QString &why);

    std::unique_ptr<XInputKeyListener> input_;
    QSet<quint32> heldModifiers_; // keysyms of the modifier keys down
    quint32 buttonsHeld_ = 0;       // bit 1 << n: pointer button n is down
    quint32 pressTime_ = 0;         // the server's time of the hotkey's press
    quint32 buttonsPressedInHold_ = 0; // the buttons that went down since that press
    bool lateButtonLogged_ = false; // a button past the delay was logged in this hold
};
