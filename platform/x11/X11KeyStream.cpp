#include "X11KeyStream.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <X11/extensions/XKBproto.h>

#include <sys/uio.h>

#include <cstdlib>
#include <iterator>

namespace {

// More events than a window is ever behind by: the accessibility bridge holds back each one
// for a round trip over the bus.
constexpr std::size_t eventLimit = 256;

static_assert(sizeof(xkbUseExtensionReq) == sz_xkbUseExtensionReq);
static_assert(sizeof(xkbPerClientFlagsReq) == sz_xkbPerClientFlagsReq);

// XKB's major opcode on `connection`; 0 when the server has no XKB.
std::uint8_t xkbOpcode(xcb_connection_t *connection)
{
    static const char name[] = "XKEYBOARD";
    xcb_query_extension_reply_t *reply =
        xcb_query_extension_reply(connection, xcb_query_extension(connection, sizeof name - 1, name), nullptr);
    const std::uint8_t opcode = reply && reply->present ? reply->major_opcode : 0;
    std::free(reply);
    return opcode;
}

// One XKB request that has a reply, sent as it stands (its first two bytes the opcodes): the
// reply (to be freed), or null after an error. Blocks for the round trip.
void *xkbRequest(xcb_connection_t *connection, std::uint8_t opcode, void *request, std::size_t size)
{
    iovec parts[3]; // xcb_send_request uses the two before the request's own
    parts[2].iov_base = request;
    parts[2].iov_len = size;
    xcb_protocol_request_t protocol{};
    protocol.count = 1;
    protocol.opcode = opcode;
    const unsigned int sequence = xcb_send_request(connection, 0, parts + 2, &protocol);
    if (sequence == 0)
        return nullptr;
    xcb_generic_error_t *error = nullptr;
    void *reply = xcb_wait_for_reply(connection, sequence, &error);
    std::free(error);
    return reply;
}

// Asks the server to send this connection's auto-repeats as presses alone; whether it agreed.
// Two round trips, once at start. (xcb-xkb would be a library more for these two requests.)
bool askForDetectableRepeat(xcb_connection_t *connection)
{
    const std::uint8_t opcode = xkbOpcode(connection);
    if (opcode == 0)
        return false;
    // Qt uses XKB on this connection already (it reads the keymap through it); the server
    // takes XKB requests only from a client that said so, and saying it again changes nothing.
    xkbUseExtensionReq use{};
    use.reqType = opcode;
    use.xkbReqType = X_kbUseExtension;
    use.wantedMajor = XkbMajorVersion;
    use.wantedMinor = XkbMinorVersion;
    std::free(xkbRequest(connection, opcode, &use, sizeof use));

    xkbPerClientFlagsReq flags{};
    flags.reqType = opcode;
    flags.xkbReqType = X_kbPerClientFlags;
    flags.deviceSpec = XkbUseCoreKbd;
    flags.change = XkbPCF_DetectableAutoRepeatMask;
    flags.value = XkbPCF_DetectableAutoRepeatMask;
    auto *reply = static_cast<xkbPerClientFlagsReply *>(xkbRequest(connection, opcode, &flags, sizeof flags));
    const bool on = reply && (reply->supported & XkbPCF_DetectableAutoRepeatMask)
                    && (reply->value & XkbPCF_DetectableAutoRepeatMask);
    std::free(reply);
    return on;
}

} // namespace

X11KeyStream &X11KeyStream::shared()
{
    static X11KeyStream *stream = new X11KeyStream;
    return *stream;
}

X11KeyStream::X11KeyStream()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    connection_ = x11 ? x11->connection() : nullptr;
    if (!connection_)
        return;
    detectableRepeat_ = askForDetectableRepeat(connection_);
    setParent(qGuiApp);
    qGuiApp->installNativeEventFilter(this);
    // A key held since before the program's first window took the keyboard.
    askWhichKeysAreDown();
}

void X11KeyStream::askWhichKeysAreDown()
{
    if (keymapRequest_)
        xcb_discard_reply(connection_, *keymapRequest_);
    keymapRequest_ = xcb_query_keymap(connection_).sequence;
    xcb_flush(connection_);
}

// Has the server send the key state after each FocusIn on `window` (KeymapNotify): the events
// this connection selects on it are asked first, then the key state added to them (Qt sets
// them when it makes the window, and sets them again as it stands should its flags change,
// which a later focus mends).
void X11KeyStream::watchKeysOnFocus(std::uint32_t window)
{
    for (const auto &[request, asked] : attributeRequests_) {
        if (asked == window)
            return;
    }
    attributeRequests_.emplace_back(xcb_get_window_attributes(connection_, window).sequence, window);
    xcb_flush(connection_);
}

void X11KeyStream::takeAttributes()
{
    for (auto it = attributeRequests_.begin(); it != attributeRequests_.end();) {
        void *answer = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (!xcb_poll_for_reply(connection_, it->first, &answer, &error)) {
            ++it;
            continue;
        }
        const auto *reply = static_cast<const xcb_get_window_attributes_reply_t *>(answer);
        if (reply && !(reply->your_event_mask & XCB_EVENT_MASK_KEYMAP_STATE)) {
            const std::uint32_t mask = reply->your_event_mask | XCB_EVENT_MASK_KEYMAP_STATE;
            xcb_change_window_attributes(connection_, it->second, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(connection_);
        }
        std::free(answer);
        std::free(error); // a window gone meanwhile
        it = attributeRequests_.erase(it);
    }
}

void X11KeyStream::applyKeysDown()
{
    void *answer = nullptr;
    xcb_generic_error_t *error = nullptr;
    // Read before the event that follows it on the wire; should it not be, the next event
    // tries again.
    if (!xcb_poll_for_reply(connection_, *keymapRequest_, &answer, &error))
        return;
    keymapRequest_.reset();
    if (const auto *reply = static_cast<const xcb_query_keymap_reply_t *>(answer)) {
        for (std::size_t code = 0; code < down_.size(); ++code)
            down_.set(code, reply->keys[code / 8] & (1u << (code % 8)));
    }
    std::free(answer);
    std::free(error);
}

bool X11KeyStream::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // An event the server sent after it answered which keys are down comes after that answer
    // on the wire: the answer is the key state before this event.
    if (keymapRequest_ && std::int32_t(event->full_sequence - *keymapRequest_) >= 0)
        applyKeysDown();
    if (!attributeRequests_.empty())
        takeAttributes();
    switch (event->response_type & 0x7f) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
        const auto *key = static_cast<const xcb_key_press_event_t *>(message);
        Event seen;
        seen.code = key->detail;
        seen.pressed = (event->response_type & 0x7f) == XCB_KEY_PRESS;
        seen.key.time = key->time;
        // One another program sent (SendEvent) says nothing of the keyboard.
        if (!(event->response_type & 0x80)) {
            seen.key.repeat = seen.pressed && down_.test(key->detail);
            down_.set(key->detail, seen.pressed);
        }
        events_.push_back(seen);
        if (events_.size() > eventLimit)
            events_.pop_front();
        break;
    }
    case XCB_FOCUS_IN:
        // The keyboard came to a window of the program, maybe from another program's: what
        // happened to the keys meanwhile went there. The server says which keys are down
        // right after this event on a window that asked for it; the question is for one that
        // did not yet, answered after the keys the server sent meanwhile.
        askWhichKeysAreDown();
        watchKeysOnFocus(reinterpret_cast<const xcb_focus_in_event_t *>(event)->event);
        break;
    case XCB_KEYMAP_NOTIFY: {
        if (event->response_type & 0x80)
            break; // sent by another program
        // The keys down as the keyboard came (keys 8 to 255: the first byte of the server's
        // 32 is left out). Exact for this moment: a question still unanswered is no longer
        // needed for it.
        const auto *keymap = reinterpret_cast<const xcb_keymap_notify_event_t *>(event);
        for (std::size_t code = 8; code < down_.size(); ++code)
            down_.set(code, keymap->keys[code / 8 - 1] & (1u << (code % 8)));
        if (keymapRequest_) {
            xcb_discard_reply(connection_, *keymapRequest_);
            keymapRequest_.reset();
        }
        break;
    }
    default:
        break;
    }
    return false;
}

std::optional<X11KeyStream::Key> X11KeyStream::take(std::uint32_t scanCode, bool pressed, std::uint64_t timestamp)
{
    for (auto it = events_.begin(); it != events_.end(); ++it) {
        if (it->code != scanCode || it->pressed != pressed
            || (timestamp != 0 && it->key.time != std::uint32_t(timestamp)))
            continue;
        const Key key = it->key;
        events_.erase(events_.begin(), std::next(it));
        return key;
    }
    return std::nullopt;
}
