#include "XInputKeyListener.h"

#include "SyntheticKeys.h"

#include <QSocketNotifier>

#include <atomic>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace {

XInputKeyListener *gRunning = nullptr; // main thread

} // namespace

XInputKeyListener::XInputKeyListener(QObject *parent) : QObject(parent) {}

XInputKeyListener::~XInputKeyListener()
{
    stop();
}

bool XInputKeyListener::start()
{
    if (display_)
        return true;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int opcode = 0, firstEvent = 0, firstError = 0;
    int major = 2, minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError)
        || XIQueryVersion(display, &major, &minor) != Success || major < 2
        || (major == 2 && minor < 2)) {
        XCloseDisplay(display);
        return false;
    }
    // Raw events of the master devices: each key once, whatever window has the focus and
    // whether or not another client grabbed the keyboard (raw events ignore grabs since 2.1).
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof(bits);
    mask.mask = bits;
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XSync(display, False);

    display_ = display;
    opcode_ = opcode;
    gRunning = this;
    SyntheticKeys::listenerStarted();
    notifier_ = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &XInputKeyListener::readEvents);
    return true;
}

void XInputKeyListener::stop()
{
    if (!display_)
        return;
    // stop() may run inside the notifier's own signal (a callback that stops the listener).
    notifier_->setEnabled(false);
    notifier_->deleteLater();
    notifier_ = nullptr;
    XCloseDisplay(display_);
    display_ = nullptr;
    if (gRunning == this)
        gRunning = nullptr;
    SyntheticKeys::listenerStopped();
}

quint32 XInputKeyListener::buttonsHeld() const
{
    if (!display_)
        return 0;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int state = 0;
    if (!XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rootX, &rootY, &x, &y, &state))
        return 0;
    const unsigned int masks[] = {Button1Mask, Button2Mask, Button3Mask, Button4Mask, Button5Mask};
    quint32 held = 0;
    for (int button = 1; button <= 5; ++button)
        if (state & masks[button - 1])
            held |= 1u << button;
    return held;
}

void XInputKeyListener::readSoFar()
{
    if (!display_ || reading_)
        return;
    // The server answers the round trip only after every event it made before it, so those
    // are in Xlib's queue when XSync returns.
    XSync(display_, False);
    readEvents();
}

void XInputKeyListener::readRunningSoFar()
{
    if (gRunning)
        gRunning->readSoFar();
}

namespace {

std::atomic<quint64> gUserInput{0};

bool isModifierKeysym(quint32 keysym)
{
    // Shift_L .. Hyper_R, and the ISO level and group keys (ISO_Level3_Shift for Alt Gr).
    return (keysym >= 0xffe1 && keysym <= 0xffee) || (keysym >= 0xfe01 && keysym <= 0xfe13) || keysym == 0xff7e;
}

} // namespace

quint64 XInputKeyListener::userInputCount()
{
    return gUserInput.load(std::memory_order_relaxed);
}

void XInputKeyListener::readEvents()
{
    if (reading_)
        return; // a slot that reads again: the loop under way goes on with the rest
    reading_ = true;
    struct Done {
        bool &reading;
        ~Done() { reading = false; }
    } done{reading_};
    // Xlib may have queued events while answering a request, so read until its queue is empty.
    while (display_ && XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            continue;
        }
        XGenericEventCookie *cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != opcode_
            || !XGetEventData(display_, cookie))
            continue;
        const auto *raw = static_cast<const XIRawEvent *>(cookie->data);
        const int type = cookie->evtype;
        const int detail = raw->detail;
        const bool repeat = raw->flags & XIKeyRepeat;
        const auto time = quint32(raw->time);
        XFreeEventData(display_, cookie);

        if (type == XI_RawKeyPress || type == XI_RawKeyRelease) {
            const bool press = type == XI_RawKeyPress;
            if (SyntheticKeys::consume(quint32(detail), press) || (press && repeat))
                continue;
            const quint32 keysym = quint32(XkbKeycodeToKeysym(display_, KeyCode(detail), 0, 0));
            if (press && !isModifierKeysym(keysym))
                gUserInput.fetch_add(1, std::memory_order_relaxed);
            if (press)
                Q_EMIT keyPressed(keysym, time);
            else
                Q_EMIT keyReleased(keysym, time);
        } else if (type == XI_RawButtonPress) {
            if (detail >= 1 && detail <= 3)
                gUserInput.fetch_add(1, std::memory_order_relaxed);
            Window root = 0, child = 0;
            int rootX = 0, rootY = 0, x = 0, y = 0;
            unsigned int state = 0;
            QPoint position;
            if (XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rootX, &rootY,
                              &x, &y, &state))
                position = QPoint(rootX, rootY);
            Q_EMIT buttonPressed(detail, position, time);
        } else if (type == XI_RawButtonRelease) {
            Q_EMIT buttonReleased(detail, time);
        }
        // A slot may have stopped the listener: the loop condition ends the reading then.
    }
}
