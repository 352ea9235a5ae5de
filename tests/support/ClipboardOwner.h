#pragma once

// Another application's hold on the CLIPBOARD of the test session's X server, on an X connection
// of its own (a thread of the test): it owns the clipboard with a text and answers the requests
// for it (TARGETS and the names of text), and when it loses the clipboard it does what its kind
// says:
//   - TakesItBack: takes it back at once with its own text, each time: an application the
//     clipboard cannot be taken from;
//   - KeepsEveryCopy: reads the new owner's text and takes the clipboard over with it, as the
//     clipboard managers that keep a copy alive after its owner quits do.
#include "TestEnvironment.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <vector>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include <poll.h>
#include <xcb/xcb.h>

// The atom named `name` on `connection`, made where the server has none; XCB_ATOM_NONE when the
// server does not answer.
inline xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return found;
}

class ClipboardOwner
{
public:
    enum class Kind { TakesItBack, KeepsEveryCopy };

    ClipboardOwner(Kind kind, const QByteArray &text) : kind_(kind), text_(text)
    {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        clipboard_ = atom("CLIPBOARD");
        targets_ = atom("TARGETS");
        utf8_ = atom("UTF8_STRING");
        property_ = atom("ORVELLA_CLIPBOARD_OWNER");
        texts_ = {utf8_, XCB_ATOM_STRING, atom("TEXT"), atom("text/plain"), atom("text/plain;charset=utf-8")};
        xcb_set_selection_owner(connection_, window_, clipboard_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        thread_ = std::thread([this] { run(); });
        TestEnvironment::waitFor([this] { return owns(); });
    }
    ~ClipboardOwner()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (connection_)
            xcb_disconnect(connection_);
    }

    // It holds the clipboard now, as the X server says.
    bool owns() const
    {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        xcb_get_selection_owner_reply_t *reply =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard_), nullptr);
        const bool held = reply && reply->owner == window_;
        free(reply);
        xcb_disconnect(c);
        return held;
    }
    // The text it holds (KeepsEveryCopy: the last copy it took over).
    QByteArray text() const
    {
        std::lock_guard lock(mutex_);
        return text_;
    }
    // How many times it took the clipboard back or over.
    int takeovers() const { return takeovers_; }

private:
    xcb_atom_t atom(const char *name) { return internAtom(connection_, name); }

    void take()
    {
        xcb_set_selection_owner(connection_, window_, clipboard_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        ++takeovers_;
    }

    void answer(const xcb_selection_request_event_t &request)
    {
        const xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
        bool given = true;
        if (request.target == targets_) {
            std::vector<xcb_atom_t> list{targets_};
            list.insert(list.end(), std::begin(texts_), std::end(texts_));
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                uint32_t(list.size()), list.data());
        } else if (std::find(std::begin(texts_), std::end(texts_), request.target) != std::end(texts_)) {
            const QByteArray data = text();
            // Typed as asked (a browser takes a text only so), TEXT as UTF8_STRING.
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                request.target == texts_[2] ? utf8_ : request.target, 8, uint32_t(data.size()),
                                data.constData());
        } else {
            given = false;
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = given ? property : xcb_atom_t(XCB_ATOM_NONE);
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&notify));
        xcb_flush(connection_);
    }

    void run()
    {
        pollfd watched{xcb_get_file_descriptor(connection_), POLLIN, 0};
        while (!stop_ && !xcb_connection_has_error(connection_)) {
            xcb_generic_event_t *event = xcb_poll_for_event(connection_);
            if (!event) {
                poll(&watched, 1, 20);
                continue;
            }
            switch (event->response_type & 0x7f) {
            case XCB_SELECTION_REQUEST:
                answer(*reinterpret_cast<xcb_selection_request_event_t *>(event));
                break;
            case XCB_SELECTION_CLEAR:
                if (kind_ == Kind::TakesItBack) {
                    take();
                } else {
                    // The new owner's text first; the clipboard once it has come.
                    xcb_convert_selection(connection_, window_, clipboard_, utf8_, property_, XCB_CURRENT_TIME);
                    xcb_flush(connection_);
                }
                break;
            case XCB_SELECTION_NOTIFY:
                if (reinterpret_cast<xcb_selection_notify_event_t *>(event)->property != XCB_ATOM_NONE) {
                    xcb_get_property_reply_t *reply = xcb_get_property_reply(
                        connection_,
                        xcb_get_property(connection_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
                        nullptr);
                    if (reply) {
                        std::lock_guard lock(mutex_);
                        text_ = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                                           xcb_get_property_value_length(reply));
                    }
                    free(reply);
                    take();
                }
                break;
            default:
                break;
            }
            free(event);
        }
    }

    Kind kind_;
    xcb_connection_t *connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t clipboard_ = 0;
    xcb_atom_t targets_ = 0;
    xcb_atom_t utf8_ = 0;
    xcb_atom_t property_ = 0;
    std::array<xcb_atom_t, 5> texts_{};
    std::atomic<bool> stop_{false};
    std::atomic<int> takeovers_{0};
    std::thread thread_;
    mutable std::mutex mutex_;
    QByteArray text_; // guarded by mutex_
};
