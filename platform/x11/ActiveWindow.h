#pragma once

#include <QString>

#include <optional>

// The window that has the focus on the X11 display, as the window manager announces it
// (EWMH `_NET_ACTIVE_WINDOW` on the root window), with the properties that tell which
// application it belongs to.
//
// Any thread: the reader keeps one display connection of its own, opened on first use and
// used by one call at a time. Each call is a few round trips to the X server (never to the
// application), so a hung application cannot block it.
class ActiveWindow
{
public:
    struct Info
    {
        unsigned long window = 0; // the X window id
        qint64 pid = 0;           // `_NET_WM_PID`, 0 when the window does not set it
        QString wmInstance;       // `WM_CLASS`: instance name ("navigator")
        QString wmClass;          //             class name ("firefox-esr")
        QString title;            // `_NET_WM_NAME`, else `WM_NAME`
    };

    // The active window, or nothing when there is no display, no window manager announcing
    // one, or no active window (the desktop has the focus, or the window named is gone).
    static std::optional<Info> current();
};
