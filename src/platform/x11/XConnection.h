#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct xcb_connection_t;

namespace quorvane {

// A private connection to the X server of $DISPLAY (or the given display).
// The X11 services keep their own connection, so their round trips never
// wait behind Qt's event queue and they work whatever Qt platform runs.
class XConnection {
public:
    // Connects at once; isValid() tells whether it worked.
    explicit XConnection(const QByteArray& display = {});
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool isValid() const { return m_connection != nullptr; }
    xcb_connection_t* get() const { return m_connection; }
    quint32 root() const { return m_root; }
    int screenNumber() const { return m_screen; }
    int fileDescriptor() const;

    // The atom of `name` (created when missing); 0 on failure.
    quint32 atom(const char* name) const;
    // Whether a window with that id exists.
    bool windowExists(quint32 window) const;
    // The window manager's frame of `window`: its ancestor that is a child of
    // the root (the window itself when it has no frame); 0 when it is gone.
    quint32 frameOf(quint32 window) const;

private:
    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    int m_screen = 0;
};

// Sends the requests Qt's own connection holds, so the server starts on them
// while the caller works; nothing without an X11 platform.
void sendQtRequestsNow();

} // namespace quorvane
