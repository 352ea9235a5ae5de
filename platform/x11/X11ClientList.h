#pragma once

#include <QString>

#include <optional>
#include <vector>

// The application windows that the window manager manages (EWMH `_NET_CLIENT_LIST` on the
// root window), with the properties that tell which program each belongs to.
//
// Blocking: a few round trips to the X server per window, never to an application, so a hung
// application cannot stall it. Safe from any thread: the reader keeps one display connection
// of its own, opened on first use, and serialises calls on it.
class X11ClientList
{
public:
    struct Client
    {
        unsigned long window = 0;
        qint64 pid = 0;     // `_NET_WM_PID`, 0 when the window does not set it
        QString wmInstance; // `WM_CLASS` instance ("navigator")
        QString wmClass;    // `WM_CLASS` class ("firefox-esr")
        QString title;      // `_NET_WM_NAME`, else `WM_NAME`
    };

    // Nothing when there is no display or no window manager announcing a client list.
    static std::optional<std::vector<Client>> clients();
};
