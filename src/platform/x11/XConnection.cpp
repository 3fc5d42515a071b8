/*
 * Opens a private xcb connection and answers small questions about atoms and windows over it, each
 * by a blocking round trip. The constructor sets connection, screen and root together or leaves
 * them at their defaults, so a non-null m_connection is the sign that queries may run. Without it
 * they return 0, false or -1.
 */
#include "platform/x11/XConnection.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace quorvane {

XConnection::XConnection(const QByteArray& display)
{
    int screen = 0;
    xcb_connection_t* c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screen);
    if (xcb_connection_has_error(c)) {
        // xcb_connect() returns an object even when it fails, and that object must be released
        // too.
        xcb_disconnect(c);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // For display ":0.1" screen is 1, so one step is taken; rem reaches 0 when the server has no
    // such screen.
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return;
    }
    m_connection = c;
    m_screen = screen;
    m_root = it.data->root;
}

XConnection::~XConnection()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

int XConnection::fileDescriptor() const
{
    return m_connection ? xcb_get_file_descriptor(m_connection) : -1;
}

quint32 XConnection::atom(const char* name) const
{
    if (!m_connection)
        return 0;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (!reply)
        return 0;
    const quint32 atom = reply->atom;
    std::free(reply);
    return atom;
}

bool XConnection::windowExists(quint32 window) const
{
    if (!m_connection || !window)
        return false;
    // A null reply means the server answered with an error, as it does for an id that names no
    // window.
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
    std::free(reply);
    return reply != nullptr;
}

quint32 XConnection::frameOf(quint32 window) const
{
    if (!m_connection || !window)
        return 0;
    quint32 current = window;
    // Climbs one parent per round trip. With root > frame > client, the first pass moves to the
    // frame and the second finds the root above it, so the frame is returned. The limit bounds the
    // round trips; a deeper window gives 0.
    for (int depth = 0; depth < 32; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, current), nullptr);
        if (!tree)
            return 0;
        const quint32 parent = tree->parent;
        std::free(tree);
        if (parent == m_root || parent == XCB_WINDOW_NONE)
            return current;
        current = parent;
    }
    return 0;
}

void sendQtRequestsNow()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr)
        xcb_flush(connection);
}

} // namespace quorvane
