#pragma once

#include "platform/Result.h"

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QRect>
#include <QString>

namespace quorvane {

// A top-level window another program shows, as the capture flows offer it.
struct CapturableWindow {
    quint32 id = 0;       // the client window
    QRect frame;          // its drawn area in native pixels of the virtual screen
    QString title;
    qint64 pid = 0;       // 0 when the window does not say
};

// Reads pixels of the screen: rectangles of the virtual screen, single
// windows, and the list of windows in front-to-back order. Every rectangle
// and image is in native pixels.
class ScreenGrabber {
public:
    virtual ~ScreenGrabber() = default;

    // The whole virtual screen's rectangle.
    virtual QRect rootRect() const = 0;
    // The pixels of `rect`, clamped to the screen; an error when nothing of
    // it is on screen or the server refuses.
    virtual Result<QImage> grab(const QRect& rect) const = 0;
    // One window's own pixels, as shown now.
    virtual Result<QImage> grabWindow(quint32 window) const = 0;
    // Managed, mapped, normal windows, front-most first; desktop and dock
    // windows, hidden ones and those of `excludedPid` are left out.
    virtual QList<CapturableWindow> windows(qint64 excludedPid) const = 0;
    // From now until released, every window keeps all its pixels, covered
    // parts included, so that grabWindow() gives the whole window. Clients
    // need a moment to paint what was covered: hold before the user chooses.
    virtual void holdWindowContents(bool hold) { Q_UNUSED(hold); }
};

} // namespace quorvane

Q_DECLARE_METATYPE(quorvane::CapturableWindow)
