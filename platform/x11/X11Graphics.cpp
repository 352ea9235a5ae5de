/*
 * Asks an X server which of three graphics extensions it has, over Qt's connection or a temporary
 * one, with one helper doing the queries for both. Names come back in the helper's order, and
 * without a usable connection the list is empty.
 */
#include "X11Graphics.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace X11Graphics {

namespace {

QStringList accelerationExtensionsOf(xcb_connection_t *connection)
{
    static constexpr std::array<const char *, 3> names = {"DRI3", "DRI2", "NV-GLX"};
    std::array<xcb_query_extension_cookie_t, names.size()> cookies{};
    // Every query goes out before the first reply is awaited, so three names cost one round trip
    // instead of three.
    for (std::size_t i = 0; i < names.size(); ++i)
        cookies[i] = xcb_query_extension(connection, std::uint16_t(std::strlen(names[i])), names[i]);
    QStringList present;
    for (std::size_t i = 0; i < names.size(); ++i) {
        xcb_query_extension_reply_t *reply = xcb_query_extension_reply(connection, cookies[i], nullptr);
        if (reply && reply->present)
            present << QString::fromLatin1(names[i]);
        std::free(reply);
    }
    return present;
}

} // namespace

QStringList accelerationExtensions()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    return connection ? accelerationExtensionsOf(connection) : QStringList();
}

QStringList accelerationExtensionsOfDisplay()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    QStringList present;
    // xcb_connect() returns an object even on failure, so its error state is tested rather than
    // null, and it is released either way.
    if (!xcb_connection_has_error(connection))
        present = accelerationExtensionsOf(connection);
    xcb_disconnect(connection);
    return present;
}

} // namespace X11Graphics
