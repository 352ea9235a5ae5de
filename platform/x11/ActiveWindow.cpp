#include "ActiveWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>

namespace {

Display *ownDisplay = nullptr;
XErrorHandler previousHandler = nullptr;

// A window can be destroyed between reading `_NET_ACTIVE_WINDOW` and reading its properties;
// Xlib's default handler would then end the process. Errors on our own connection are
// answered by the failing call's status instead; errors on other connections go to the
// handler that was there before (Xlib has one handler per process).
int onXError(Display *display, XErrorEvent *event)
{
    if (display == ownDisplay || !previousHandler)
        return 0;
    return previousHandler(display, event);
}

struct Connection
{
    Display *display = nullptr;
    Atom activeWindow = None, wmPid = None, wmName = None, utf8String = None;
};

Connection *connection()
{
    static Connection conn = [] {
        Connection c;
        c.display = XOpenDisplay(nullptr);
        if (!c.display)
            return c;
        ownDisplay = c.display;
        previousHandler = XSetErrorHandler(onXError);
        c.activeWindow = XInternAtom(c.display, "_NET_ACTIVE_WINDOW", False);
        c.wmPid = XInternAtom(c.display, "_NET_WM_PID", False);
        c.wmName = XInternAtom(c.display, "_NET_WM_NAME", False);
        c.utf8String = XInternAtom(c.display, "UTF8_STRING", False);
        return c;
    }();
    return conn.display ? &conn : nullptr;
}

// Reads a property of at most `maxItems` 32-bit items (or bytes, for 8-bit formats).
// Returns the data (freed by the caller with XFree) or nullptr.
unsigned char *property(Display *display, Window window, Atom name, Atom type, long maxItems,
                        unsigned long *count, int *format = nullptr)
{
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, name, 0, maxItems, False, type, &actualType, &actualFormat,
                           &items, &after, &data) != Success) {
        return nullptr;
    }
    if (!data || actualType == None || (type != AnyPropertyType && actualType != type) || items == 0) {
        if (data)
            XFree(data);
        return nullptr;
    }
    *count = items;
    if (format)
        *format = actualFormat;
    return data;
}

// Window titles are read up to 64 KiB: the reader keeps 300 characters of them anyway.
constexpr long titleMaxLongs = 16 * 1024;

QString utf8Title(Connection *c, Window window)
{
    unsigned long count = 0;
    int format = 0;
    unsigned char *data = property(c->display, window, c->wmName, c->utf8String, titleMaxLongs, &count, &format);
    if (!data)
        return {};
    const QString title = format == 8 ? QString::fromUtf8(reinterpret_cast<char *>(data), qsizetype(count)) : QString();
    XFree(data);
    return title;
}

// WM_NAME is STRING (Latin-1) or COMPOUND_TEXT; Xlib converts both.
QString legacyTitle(Display *display, Window window)
{
    XTextProperty text{};
    if (!XGetWMName(display, window, &text) || !text.value)
        return {};
    QString title;
    char **list = nullptr;
    int n = 0;
    if (Xutf8TextPropertyToTextList(display, &text, &list, &n) >= Success && n > 0 && list) {
        title = QString::fromUtf8(list[0]);
        XFreeStringList(list);
    } else if (text.encoding == XA_STRING && text.format == 8) {
        title = QString::fromLatin1(reinterpret_cast<char *>(text.value), qsizetype(text.nitems));
    }
    XFree(text.value);
    return title;
}

} // namespace

std::optional<ActiveWindow::Info> ActiveWindow::current()
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    Connection *c = connection();
    if (!c)
        return std::nullopt;
    Display *display = c->display;
    unsigned long count = 0;
    unsigned char *data = property(display, DefaultRootWindow(display), c->activeWindow, XA_WINDOW, 1, &count);
    if (!data)
        return std::nullopt;
    const Window window = Window(*reinterpret_cast<unsigned long *>(data));
    XFree(data);
    if (window == None)
        return std::nullopt;
    // A window manager may leave the property naming a window that is gone (openbox does, until
    // the focus moves again): nobody has the focus then.
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return std::nullopt;

    Info info;
    info.window = window;
    if ((data = property(display, window, c->wmPid, XA_CARDINAL, 1, &count))) {
        info.pid = qint64(*reinterpret_cast<unsigned long *>(data));
        XFree(data);
    }
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint)) {
        info.wmInstance = QString::fromLocal8Bit(hint.res_name);
        info.wmClass = QString::fromLocal8Bit(hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    info.title = utf8Title(c, window);
    if (info.title.isEmpty())
        info.title = legacyTitle(display, window);
    return info;
}
