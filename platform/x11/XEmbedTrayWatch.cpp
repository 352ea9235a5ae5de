/*
 * Resolves the tray's selection atom and the MANAGER atom once, in the constructor, over Qt's own
 * X connection, and installs the event filter only when both exist. From then on trayPresent()
 * asks the server for the current owner, while nativeEventFilter() turns a matching announcement
 * into trayAppeared(). Without X11 or either atom the object stays inactive and trayPresent()
 * answers false.
 */
#include "XEmbedTrayWatch.h"

#include <QByteArray>
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace {

xcb_connection_t *qtConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    // The 0 has the server create a name it does not know yet, so the atom is valid even before a
    // tray has ever run.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData());
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

} // namespace

XEmbedTrayWatch::XEmbedTrayWatch(QObject *parent) : QObject(parent)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || !x11->display())
        return;
    // The screen Qt's connection was opened on, as Qt itself looks for the tray.
    const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(x11->display()));
    trayAtom_ = internAtom(connection, selection);
    managerAtom_ = internAtom(connection, "MANAGER");
    active_ = trayAtom_ != XCB_ATOM_NONE && managerAtom_ != XCB_ATOM_NONE;
    if (active_)
        qGuiApp->installNativeEventFilter(this);
}

bool XEmbedTrayWatch::trayPresent() const
{
    xcb_connection_t *connection = active_ ? qtConnection() : nullptr;
    if (!connection)
        return false;
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, xcb_atom_t(trayAtom_)), nullptr);
    if (!reply)
        return false;
    const bool owned = reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

bool XEmbedTrayWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client, as announcements are: a client message (33)
    // then arrives as 161, and the mask brings back 33.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *client = static_cast<const xcb_client_message_event_t *>(message);
    // The second data word names the selection taken, so managers of other selections or screens
    // are ignored.
    if (client->type == managerAtom_ && client->format == 32 && client->data.data32[1] == trayAtom_)
        Q_EMIT trayAppeared();
    return false; // Qt sees it too
}
