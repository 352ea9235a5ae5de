#pragma once

// Private to the XInput/XTest files: includes Xlib.
#include <X11/Xlib.h>

// Catches the X errors of the requests made while it lives (a window that went away between
// two requests gives BadWindow), instead of Xlib's default handler, which ends the process.
// Destruction waits for the server's answer to everything sent so far, then puts the previous
// handler back. One trap at a time per process: callers hold their own lock.
class XInputErrorTrap
{
public:
    explicit XInputErrorTrap(Display *display);
    ~XInputErrorTrap();
    XInputErrorTrap(const XInputErrorTrap &) = delete;
    XInputErrorTrap &operator=(const XInputErrorTrap &) = delete;

    // Syncs with the server and tells whether any request failed so far.
    bool failed();

private:
    Display *display_;
    int (*previous_)(Display *, XErrorEvent *);
};
