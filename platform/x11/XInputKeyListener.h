#pragma once

#include <QObject>
#include <QPoint>

class QSocketNotifier;

// System-wide key and button events from XInput2 raw events on the root window: every key
// the user presses or releases, whichever window has the focus, without grabbing anything.
// The listener has its own connection to the X server, read through a socket notifier on the
// thread that owns the object (the main thread), so the signals arrive there. Key events the
// program injected itself (SyntheticKeys) and the keyboard's auto-repeat are not reported.
// Every event carries the X server's time of it (milliseconds, wrapping at 32 bits): events
// compared by it keep the order and the spacing the user gave them, however late this program
// read them. Run one per process (the hotkey listener's; HotkeyListener::rawInput() shares it).
class XInputKeyListener final : public QObject
{
    Q_OBJECT
public:
    explicit XInputKeyListener(QObject *parent = nullptr);
    ~XInputKeyListener() override;

    // Connects and selects the raw events; true when listening (also when already started).
    // False without an X display or without XInput 2.2.
    bool start();
    // Closes the connection; nothing is reported until the next start.
    void stop();
    bool isRunning() const { return display_ != nullptr; }

    // Reports now every key event the X server has sent so far: one round trip to the server,
    // then the events it answered after, without waiting for the event loop (which may not
    // have read them yet, the main thread being busy or the events still in flight). A key
    // pressed before this call is therefore reported before it returns. Does nothing while
    // stopped, or when called from one of this listener's own signals (the reading under way
    // reports the rest).
    void readSoFar();
    // readSoFar() on the listener that runs in this process, if any. Main thread.
    static void readRunningSoFar();

    // The pointer buttons held now, as the server tells (bit 1 << n for button n, 1 to 5):
    // what the raw events read from now on follow. 0 while stopped.
    quint32 buttonsHeld() const;

    // How many times the user typed or clicked while a listener ran in this process: presses
    // of keys other than modifiers, and of pointer buttons 1 to 3 (not the wheel). Text
    // insertion compares two readings to tell whether anything was typed in between. Any thread.
    static quint64 userInputCount();

Q_SIGNALS:
    // `keysym`: the key's keysym of level one in group one (see XInputKeys.h); `serverTime`:
    // the server's time of the event.
    void keyPressed(quint32 keysym, quint32 serverTime);
    void keyReleased(quint32 keysym, quint32 serverTime);
    // A pointer button went down anywhere (1 left, 2 middle, 3 right, 4 to 7 the wheel, each
    // notch a press and a release), with the pointer's position on the root window at the
    // moment the event was read.
    void buttonPressed(int button, QPoint rootPosition, quint32 serverTime);
    void buttonReleased(int button, quint32 serverTime);

private:
    void readEvents();

    struct _XDisplay *display_ = nullptr;
    int opcode_ = 0;
    QSocketNotifier *notifier_ = nullptr;
    bool reading_ = false; // readEvents() is under way
};
