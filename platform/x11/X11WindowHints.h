#pragma once

// Window-manager hints that Qt has no flag for.
namespace X11WindowHints {

// Marks a window that is not mapped yet as shown on every workspace and kept out of taskbars
// and pagers: _NET_WM_STATE_STICKY, _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER are
// added to its _NET_WM_STATE (Qt merges its own states into that list when it maps the
// window) and _NET_WM_DESKTOP is set to all desktops. Uses a connection of its own to the
// X server of $DISPLAY and waits until the server has the properties, so the window can be
// shown right after. False when there is no X display. Main thread only.
bool makeSticky(unsigned long windowId);

// Tells the window manager that a created, not yet mapped window can be moved and closed but
// not resized, minimised or maximised (_MOTIF_WM_HINTS: border, title and menu only). Qt
// always offers resizing in those hints, and window managers draw their buttons from them.
// False when there is no X display. Main thread only.
bool makeFixedDialog(unsigned long windowId);

} // namespace X11WindowHints
