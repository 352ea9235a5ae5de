/*
 * Writes window manager hints as properties on a window given by its id, over one Xlib connection
 * shared by both functions. They return false without a display or for id 0; true does not mean
 * that a window manager honours the hints.
 */
#include "X11WindowHints.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace X11WindowHints {

namespace {

// A failed open is kept too: later calls get the same null and do not retry.
Display *display()
{
    // Opened once and kept for the life of the process.
    static Display *connection = XOpenDisplay(nullptr);
    return connection;
}

} // namespace

bool makeSticky(unsigned long windowId)
{
    Display *dpy = display();
    if (!dpy || windowId == 0)
        return false;
    const Atom state = XInternAtom(dpy, "_NET_WM_STATE", False);
    const Atom states[] = {XInternAtom(dpy, "_NET_WM_STATE_STICKY", False),
                           XInternAtom(dpy, "_NET_WM_STATE_SKIP_TASKBAR", False),
                           XInternAtom(dpy, "_NET_WM_STATE_SKIP_PAGER", False)};
    const Atom desktop = XInternAtom(dpy, "_NET_WM_DESKTOP", False);
    // Appending keeps the states already in the property; the desktop below is replaced, as it
    // holds a single value.
    XChangeProperty(dpy, windowId, state, XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char *>(states), 3);
    // Xlib takes format 32 data as an array of long, even where long has 64 bits, and sends the
    // low 32; all of them set means every desktop.
    const long allDesktops = 0xFFFFFFFF;
    XChangeProperty(dpy, windowId, desktop, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&allDesktops), 1);
    XSync(dpy, False);
    return true;
}

bool makeFixedDialog(unsigned long windowId)
{
    Display *dpy = display();
    if (!dpy || windowId == 0)
        return false;
    // The Motif hints: flags (functions and decorations given), functions, decorations, input
    // mode, status.
    constexpr long functionsGiven = 1L << 0;
    constexpr long decorationsGiven = 1L << 1;
    constexpr long move = 1L << 2;
    constexpr long close = 1L << 5;
    constexpr long border = 1L << 1;
    constexpr long title = 1L << 3;
    constexpr long menu = 1L << 4;
    // Flags are 1 + 2 = 3, functions 4 + 32 = 36, decorations 2 + 8 + 16 = 26. Only moving and
    // closing are listed as functions, which leaves out resizing, minimising and maximising.
    const long hints[5] = {functionsGiven | decorationsGiven, move | close, border | title | menu, 0, 0};
    const Atom motif = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
    XChangeProperty(dpy, windowId, motif, motif, 32, PropModeReplace, reinterpret_cast<const unsigned char *>(hints), 5);
    XSync(dpy, False);
    return true;
}

} // namespace X11WindowHints
