#include "SelectionRequestWatch.h"

#include <QGuiApplication>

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
    setParent(qGuiApp);
    qGuiApp->installNativeEventFilter(this);
}

bool SelectionRequestWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return false;
    const auto *request = static_cast<const xcb_selection_request_event_t *>(message);
    const bool primary = request->selection == XCB_ATOM_PRIMARY;
    if (!primary && request->selection != clipboardAtom_)
        return false;
    if (request->target == targetsAtom_ || request->target == timestampAtom_)
        return false;
    Q_EMIT dataRequested(request->requestor, primary, textAtoms_.contains(request->target));
    return false; // Qt answers it
}
