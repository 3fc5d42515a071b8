#pragma once

#include "platform/x11/XConnection.h"

#include <QList>
#include <QRect>

#include <vector>

namespace quorvane {

// Keeps windows out of screen grabs while they stay on the screen: the
// outermost window of each (the window manager's frame) is cut to an empty
// shape, and its own shape is put back right after the grab. While window
// contents are held (XComposite) and no compositing manager draws the
// screen on its own time, the server shows what lies beneath at once, so a
// grab between the two calls never sees them and the user never sees them go.
class X11WindowExclusion {
public:
    explicit X11WindowExclusion(const QByteArray& display = {});
    ~X11WindowExclusion();
    X11WindowExclusion(const X11WindowExclusion&) = delete;
    X11WindowExclusion& operator=(const X11WindowExclusion&) = delete;

    bool isValid() const { return m_x.isValid(); }

    // Cuts out the shown windows among `windows` (any window of the
    // application, framed or not); the server has done it on return.
    void leaveOut(const QList<quint32>& windows);
    // Gives every cut window its own shape back.
    void putBack();
    bool isLeavingOut() const { return !m_cut.empty(); }

private:
    struct Cut {
        quint32 frame = 0;
        bool shaped = false;          // it had a bounding shape of its own
        quint8 ordering = 0;
        std::vector<QRect> rectangles;
    };
    void sync() const;

    XConnection m_x;
    std::vector<Cut> m_cut;
};

} // namespace quorvane
