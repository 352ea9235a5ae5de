#include "XTestKeys.h"

#include "SyntheticKeys.h"

#include <QGuiApplication>

// X headers last: they define macros (Bool, Status) that clash with Qt's headers.
#include "XInputErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <mutex>

namespace {

struct Connection
{
    Display *display = nullptr;
    bool usable = false; // XTEST and XInput 2.2
};

// Opened on first use and kept for the life of the process.
Connection &connection()
{
    static Connection connection = [] {
        Connection c;
        c.display = XOpenDisplay(nullptr);
        if (!c.display)
            return c;
        int event = 0, error = 0, major = 0, minor = 0, opcode = 0;
        const bool xtest = XTestQueryExtension(c.display, &event, &error, &major, &minor);
        int xiMajor = 2, xiMinor = 2;
        const bool xi2 = XQueryExtension(c.display, "XInputExtension", &opcode, &event, &error)
            && XIQueryVersion(c.display, &xiMajor, &xiMinor) == Success
            && (xiMajor > 2 || (xiMajor == 2 && xiMinor >= 2));
        c.usable = xtest && xi2;
        return c;
    }();
    return connection;
}

std::mutex gMutex; // one user of the connection at a time

bool isDown(const char keys[32], KeyCode code)
{
    return keys[code / 8] & (1 << (code % 8));
}

// `delayMs`: the X server waits that long after the previous event before it takes this one.
void send(Display *display, KeyCode code, bool press, unsigned long delayMs = 0)
{
    SyntheticKeys::expect(code, press);
    XTestFakeKeyEvent(display, code, press ? True : False, delayMs);
}

} // namespace

namespace XTestKeys {

bool available()
{
    return connection().usable;
}

bool sendChord(const QList<quint32> &modifiers, quint32 key, int holdMs)
{
    Connection &c = connection();
    if (!c.usable)
        return false;
    std::lock_guard lock(gMutex);
    Display *display = c.display;
    const KeyCode keyCode = XKeysymToKeycode(display, KeySym(key));
    if (keyCode == 0)
        return false;
    char held[32] = {};
    XQueryKeymap(display, held);
    QList<KeyCode> chordModifiers;
    QList<KeyCode> pressed; // the modifiers this call presses, in order
    for (const quint32 modifier : modifiers) {
        const KeyCode code = XKeysymToKeycode(display, KeySym(modifier));
        if (code == 0)
            return false;
        chordModifiers.append(code);
        if (!isDown(held, code))
            pressed.append(code);
    }
    // Other modifier keys held down now (the user's hotkey: Shift, Super, Alt Gr) would join
    // the chord: Ctrl+C would arrive as Ctrl+Shift+C. They are let go around the chord and
    // pressed again after it, as xdotool's --clearmodifiers does. Caps Lock is a latch, not a
    // held key, and is left alone.
    QList<KeyCode> cleared;
    if (XModifierKeymap *map = XGetModifierMapping(display)) {
        for (int modifier = 0; modifier < 8; ++modifier) {
            if (modifier == LockMapIndex)
                continue;
            for (int i = 0; i < map->max_keypermod; ++i) {
                const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
                if (code != 0 && isDown(held, code) && !chordModifiers.contains(code) && code != keyCode
                    && !cleared.contains(code))
                    cleared.append(code);
            }
        }
        XFreeModifiermap(map);
    }
    for (const KeyCode code : cleared)
        send(display, code, false);
    for (const KeyCode code : pressed)
        send(display, code, true);
    send(display, keyCode, true);
    // The hold is timed by the X server, which takes the release `holdMs` after the press: a
    // sleep here ends when this thread next runs, and on a busy machine that was past the
    // server's auto-repeat delay, so the application took the key twice (two pastes).
    send(display, keyCode, false, ulong(qMax(holdMs, 0)));
    for (auto it = pressed.crbegin(); it != pressed.crend(); ++it)
        send(display, *it, false);
    if (!cleared.isEmpty()) {
        XSync(display, False);
        for (const KeyCode code : cleared)
            send(display, code, true);
    }
    XSync(display, False);
    return true;
}

FocusedWindow focusedWindow()
{
    Connection &c = connection();
    if (!c.display)
        return {};
    std::lock_guard lock(gMutex);
    Display *display = c.display;
    XInputErrorTrap trap(display);
    Window window = 0;
    int revert = 0;
    XGetInputFocus(display, &window, &revert);
    const Window root = DefaultRootWindow(display);
    if (window == None || window == PointerRoot || window == root)
        return {};
    FocusedWindow focused;
    focused.window = window;
    // The focus may sit on a child of the application's window: walk up to the first window
    // with a class hint.
    for (int depth = 0; depth < 32 && window != 0 && window != root; ++depth) {
        XClassHint hint = {nullptr, nullptr};
        if (XGetClassHint(display, window, &hint)) {
            for (const char *part : {hint.res_name, hint.res_class})
                if (part && *part)
                    focused.ids.append(QString::fromLocal8Bit(part));
            XFree(hint.res_name);
            XFree(hint.res_class);
            focused.topLevel = window;
            static const Atom wmPid = XInternAtom(display, "_NET_WM_PID", False);
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char *data = nullptr;
            if (XGetWindowProperty(display, window, wmPid, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &after, &data) == Success && data) {
                if (type == XA_CARDINAL && format == 32 && items == 1)
                    focused.pid = qint64(*reinterpret_cast<unsigned long *>(data));
                XFree(data);
            }
            break;
        }
        Window rootReturn = 0, parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        window = parent;
    }
    return focused;
}

bool sameClient(unsigned long a, unsigned long b)
{
    if (a == 0 || b == 0)
        return false;
    // The server gives every client a base for its resource ids; the bits outside the mask
    // name the client. Every client gets the same mask, so ours serves.
    XID mask = 0x1fffff;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection())
        mask = xcb_get_setup(x11->connection())->resource_id_mask;
    return (a & ~mask) == (b & ~mask);
}

namespace {

qint64 processOfWindow(xcb_connection_t *connection, unsigned long window)
{
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_res_id);
    if (!extension || !extension->present)
        return 0;
    xcb_res_client_id_spec_t spec{uint32_t(window), XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    xcb_res_query_client_ids_reply_t *reply =
        xcb_res_query_client_ids_reply(connection, xcb_res_query_client_ids(connection, 1, &spec), nullptr);
    if (!reply)
        return 0;
    qint64 pid = 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply); it.rem; xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)
            && xcb_res_client_id_value_value_length(it.data) >= 1) {
            pid = *xcb_res_client_id_value_value(it.data);
            break;
        }
    }
    free(reply);
    return pid;
}

} // namespace

qint64 processOfWindow(unsigned long window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 && x11->connection() && window != 0 ? processOfWindow(x11->connection(), window) : 0;
}

bool sameApplication(unsigned long a, unsigned long b)
{
    if (sameClient(a, b))
        return true;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || a == 0 || b == 0)
        return false;
    const qint64 pid = processOfWindow(x11->connection(), a);
    return pid > 0 && pid == processOfWindow(x11->connection(), b);
}

bool windowOfThisApplication(unsigned long window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || window == 0)
        return false;
    const xcb_setup_t *setup = xcb_get_setup(x11->connection());
    return (window & ~XID(setup->resource_id_mask)) == setup->resource_id_base;
}

unsigned long primarySelectionOwner()
{
    Connection &c = connection();
    if (!c.display)
        return 0;
    std::lock_guard lock(gMutex);
    return XGetSelectionOwner(c.display, XA_PRIMARY);
}

QStringList focusedApplicationIds()
{
    return focusedWindow().ids;
}

namespace {

bool selectionOwnedByThisApplication(bool primary)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Connection &c = connection();
    if (!x11 || !x11->connection() || !c.display)
        return true;
    // Every resource of a client has the client's resource base in the bits outside the mask.
    const xcb_setup_t *setup = xcb_get_setup(x11->connection());
    const XID base = setup->resource_id_base;
    const XID mask = setup->resource_id_mask;
    std::lock_guard lock(gMutex);
    static const Atom clipboard = XInternAtom(c.display, "CLIPBOARD", False);
    const Window owner = XGetSelectionOwner(c.display, primary ? XA_PRIMARY : clipboard);
    return owner != None && (owner & ~mask) == base;
}

} // namespace

bool clipboardOwnedByThisApplication()
{
    return selectionOwnedByThisApplication(false);
}

bool primaryOwnedByThisApplication()
{
    return selectionOwnedByThisApplication(true);
}

} // namespace XTestKeys
