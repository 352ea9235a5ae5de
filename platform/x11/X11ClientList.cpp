#include "X11ClientList.h"

#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

// xcb rather than Xlib: every property request of every window is sent at once and the
// replies are collected afterwards, so the whole list costs about one round trip to the X
// server, and an error (a window that went away meanwhile) is just a missing reply.

namespace {

struct Connection
{
    xcb_connection_t *xcb = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t clientList = XCB_ATOM_NONE, wmPid = XCB_ATOM_NONE, wmName = XCB_ATOM_NONE,
               utf8String = XCB_ATOM_NONE;
};

std::mutex connectionMutex;

xcb_atom_t intern(xcb_connection_t *xcb, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(xcb, xcb_intern_atom(xcb, 0, uint16_t(strlen(name)), name), nullptr);
    // (an intern request of a valid name cannot fail)
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
}

// Opened on first use; a connection that broke (X server restarted) is opened again.
Connection *connection()
{
    static Connection conn;
    if (conn.xcb && xcb_connection_has_error(conn.xcb)) {
        xcb_disconnect(conn.xcb);
        conn = Connection{};
    }
    if (!conn.xcb) {
        int screenNumber = 0;
        xcb_connection_t *xcb = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(xcb)) {
            xcb_disconnect(xcb);
            return nullptr;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(xcb));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem) {
            xcb_disconnect(xcb);
            return nullptr;
        }
        conn.xcb = xcb;
        conn.root = screens.data->root;
        conn.clientList = intern(xcb, "_NET_CLIENT_LIST");
        conn.wmPid = intern(xcb, "_NET_WM_PID");
        conn.wmName = intern(xcb, "_NET_WM_NAME");
        conn.utf8String = intern(xcb, "UTF8_STRING");
    }
    return &conn;
}

// Titles are read up to 4 KiB: enough for any tab title a browser sets.
constexpr uint32_t titleMaxLongs = 1024;
// A desktop with more windows than this is cut there.
constexpr uint32_t maxClients = 4096;

xcb_get_property_cookie_t ask(Connection *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint32_t longs)
{
    return xcb_get_property(c->xcb, 0, window, name, type, 0, longs);
}

// The reply's bytes when it has the wanted type and format 8 (or any 8-bit type for STRING
// and UTF8_STRING alike when `type` is XCB_ATOM_ANY).
QByteArray bytes(xcb_get_property_reply_t *reply)
{
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                      xcb_get_property_value_length(reply));
}

// The reply, or nullptr; an error reply is freed here rather than left in the event queue,
// which this connection never reads.
xcb_get_property_reply_t *replyTo(xcb_connection_t *xcb, xcb_get_property_cookie_t cookie)
{
    xcb_generic_error_t *error = nullptr;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(xcb, cookie, &error);
    free(error);
    return reply;
}

} // namespace

std::optional<std::vector<X11ClientList::Client>> X11ClientList::clients()
{
    std::lock_guard lock(connectionMutex);
    Connection *c = connection();
    if (!c || c->clientList == XCB_ATOM_NONE)
        return std::nullopt;

    xcb_get_property_reply_t *listReply =
        replyTo(c->xcb, ask(c, c->root, c->clientList, XCB_ATOM_WINDOW, maxClients));
    if (!listReply || listReply->type != XCB_ATOM_WINDOW || listReply->format != 32) {
        free(listReply);
        return std::nullopt;
    }
    const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(listReply));
    const std::vector<xcb_window_t> windows(ids, ids + xcb_get_property_value_length(listReply) / 4);
    free(listReply);

    struct Pending
    {
        xcb_get_property_cookie_t pid, netName, name, wmClass;
    };
    std::vector<Pending> pending;
    pending.reserve(windows.size());
    for (xcb_window_t window : windows) {
        pending.push_back({ask(c, window, c->wmPid, XCB_ATOM_CARDINAL, 1),
                           ask(c, window, c->wmName, c->utf8String, titleMaxLongs),
                           ask(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, titleMaxLongs),
                           ask(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256)});
    }

    std::vector<Client> result;
    result.reserve(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        Client client;
        client.window = windows[i];
        if (xcb_get_property_reply_t *r = replyTo(c->xcb, pending[i].pid)) {
            if (r->type == XCB_ATOM_CARDINAL && r->format == 32 && xcb_get_property_value_length(r) >= 4)
                client.pid = qint64(*static_cast<const uint32_t *>(xcb_get_property_value(r)));
            free(r);
        }
        if (xcb_get_property_reply_t *r = replyTo(c->xcb, pending[i].netName)) {
            if (r->type == c->utf8String)
                client.title = QString::fromUtf8(bytes(r));
            free(r);
        }
        if (xcb_get_property_reply_t *r = replyTo(c->xcb, pending[i].name)) {
            // WM_NAME: STRING is Latin-1; UTF8_STRING as written; COMPOUND_TEXT is left out.
            if (client.title.isEmpty()) {
                if (r->type == XCB_ATOM_STRING)
                    client.title = QString::fromLatin1(bytes(r));
                else if (r->type == c->utf8String)
                    client.title = QString::fromUtf8(bytes(r));
            }
            free(r);
        }
        if (xcb_get_property_reply_t *r = replyTo(c->xcb, pending[i].wmClass)) {
            const QList<QByteArray> parts = bytes(r).split('\0');
            if (parts.size() >= 1)
                client.wmInstance = QString::fromLocal8Bit(parts[0]);
            if (parts.size() >= 2)
                client.wmClass = QString::fromLocal8Bit(parts[1]);
            free(r);
        }
        result.push_back(std::move(client));
    }
    return result;
}
