/*
 * Observes requests for the CLIPBOARD and PRIMARY selections in Qt's native event stream and emits
 * dataRequested for those that want content, while Qt still answers them. With a predicate set
 * through hold(), accepted requests are copied and kept from Qt instead. releaseHeld() sends the
 * copies back through the X server, so they pass this filter again and are then reported and
 * answered.
 */
#include "SelectionRequestWatch.h"

#include <QGuiApplication>

#include <cstring>
#include <utility>

#include <xcb/xcb.h>

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
}

} // namespace

SelectionRequestWatch &SelectionRequestWatch::shared()
{
    // The first call must come after QGuiApplication exists: the constructor runs once, and
    // without a connection the object stays inactive. It lives on the heap because qGuiApp becomes
    // its parent and deletes it.
    static SelectionRequestWatch *requests = new SelectionRequestWatch;
    return *requests;
}

SelectionRequestWatch::SelectionRequestWatch()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    clipboardAtom_ = internAtom(connection, "CLIPBOARD");
    targetsAtom_ = internAtom(connection, "TARGETS");
    timestampAtom_ = internAtom(connection, "TIMESTAMP");
    // The targets Qt offers for a text (its TARGETS list), and MULTIPLE, which may hold them.
    for (const char *name : {"UTF8_STRING", "STRING", "TEXT", "text/plain", "MULTIPLE"})
        textAtoms_ << internAtom(connection, name);
    active_ = clipboardAtom_ != XCB_ATOM_NONE;
    if (!active_)
        return;
    connection_ = connection;
    setParent(qGuiApp);
    qGuiApp->installNativeEventFilter(this);
}

bool SelectionRequestWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by a client: 0x9e & 0x7f is 30, XCB_SELECTION_REQUEST, so
    // returned requests match too.
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return false;
    const auto *request = static_cast<const xcb_selection_request_event_t *>(message);
    const bool primary = request->selection == XCB_ATOM_PRIMARY;
    if (!primary && request->selection != clipboardAtom_)
        return false;
    // A request given back by releaseHeld() comes as one sent by a client (ours).
    if (hold_ && !(event->response_type & 0x80) && hold_(request->requestor)) {
        // Zeroed because the request struct fills 28 bytes but xcb_send_event() reads 32.
        HeldRequest kept{};
        memcpy(kept.bytes, request, sizeof *request);
        held_.push_back(kept);
        return true;
    }
    if (request->target == targetsAtom_ || request->target == timestampAtom_)
        return false;
    Q_EMIT dataRequested(request->requestor, primary, textAtoms_.contains(request->target));
    return false; // Qt answers it
}

void SelectionRequestWatch::hold(std::function<bool(unsigned long)> held)
{
    // Must precede the assignment, since releaseHeld() clears hold_.
    releaseHeld();
    hold_ = std::move(held);
}

void SelectionRequestWatch::releaseHeld()
{
    hold_ = nullptr;
    auto *connection = static_cast<xcb_connection_t *>(connection_);
    if (!connection || held_.empty())
        return;
    for (const HeldRequest &kept : std::exchange(held_, {})) {
        const auto *request = reinterpret_cast<const xcb_selection_request_event_t *>(kept.bytes);
        // With an empty event mask the server delivers to the client that created the owner
        // window.
        xcb_send_event(connection, 0, request->owner, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(kept.bytes));
    }
    xcb_flush(connection);
}
