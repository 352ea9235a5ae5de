#pragma once

#include <QList>
#include <QStringList>
#include <QtGlobal>

// Synthetic key presses through the XTest extension, as if typed on the keyboard, delivered
// to whatever window has the keyboard focus. Every event is announced to SyntheticKeys first,
// so the program's own hotkey listener never sees it. Each call sends on a connection of its
// own (opened once per process) and returns after the X server has received every event.
// Main thread only (the waits below block it).
namespace XTestKeys {

// True when the X display has the XTEST extension and XInput 2.2: synthetic keys and the
// global hotkey can work. Tested once per process.
bool available();

// Presses the modifiers in order, then the key, waits `holdMs` with the key down, then
// releases the key and the modifiers in reverse order. A modifier of the chord that is already
// held down is neither pressed nor released. Every other modifier key held down (the user
// still holds a Shift, Super or Alt Gr hotkey) is let go before the chord and pressed again
// after it, so the application sees exactly the chord (xdotool's --clearmodifiers). A user
// who lets such a key go during the chord's few milliseconds leaves it pressed until the next
// press and release of that key. False, with nothing sent, without a display or when a keysym
// is on no key of the keyboard.
bool sendChord(const QList<quint32> &modifiers, quint32 key, int holdMs = 0);

// The window that has the keyboard focus, as a paste would reach it.
struct FocusedWindow
{
    unsigned long window = 0;   // the X focus window; 0 when nothing (or the root) is focused
    unsigned long topLevel = 0; // its first ancestor with a WM_CLASS: the application's window
    QStringList ids;            // that window's WM_CLASS: instance, then class, without empty ones
    qint64 pid = 0;             // its _NET_WM_PID, 0 when unset
};
FocusedWindow focusedWindow();

// True when both windows were made by the same X client: one application's connection (its
// visible windows, the hidden window it asks for the clipboard with, its dialogs).
bool sameClient(unsigned long a, unsigned long b);

// True when both windows belong to one running program: the same X client, or two clients of
// the same process (Alacritty and other programs ask for the clipboard on a connection of
// their own), as the X server's X-Resource extension tells.
bool sameApplication(unsigned long a, unsigned long b);
// The process of the client that made `window`, as the X server knows it; 0 when unknown (no
// X-Resource extension, a client on another machine, a window gone).
qint64 processOfWindow(unsigned long window);

// True when `window` is one of this process's own (made on Qt's X connection).
bool windowOfThisApplication(unsigned long window);

// The window that owns the PRIMARY selection (the text selected last, anywhere); 0 for none.
unsigned long primarySelectionOwner();

// The identifiers of the application whose window has the keyboard focus: the two strings of
// its top-level window's WM_CLASS (instance, then class: "gnome-terminal-server",
// "Gnome-terminal"), without empty ones. Empty when nothing is focused or without a display.
QStringList focusedApplicationIds();

// True when the X clipboard (the CLIPBOARD selection) belongs to this process's Qt connection.
// Qt takes the clipboard with the time of the last X event it handled: a copy that another
// application made after that moment keeps the clipboard, while QClipboard reports that it
// owns it. True when Qt does not run on X11 (its clipboard then lives in the process).
bool clipboardOwnedByThisApplication();
// The same for the PRIMARY selection.
bool primaryOwnedByThisApplication();

} // namespace XTestKeys
