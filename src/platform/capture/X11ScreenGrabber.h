#pragma once

#include "platform/capture/ScreenGrabber.h"
#include "platform/x11/XConnection.h"

#include <QByteArray>

namespace quorvane {

// Screen pixels through core X requests on a private connection: GetImage of
// the root window or of one window, and the window manager's stacking list
// (_NET_CLIENT_LIST_STACKING). Any X11 client may read them; XWayland gives
// other programs' pixels to nobody.
class X11ScreenGrabber final : public ScreenGrabber {
public:
    explicit X11ScreenGrabber(const QByteArray& display = {});

    bool isValid() const { return m_x.isValid(); }

    QRect rootRect() const override;
    Result<QImage> grab(const QRect& rect) const override;
    Result<QImage> grabWindow(quint32 window) const override;
    QList<CapturableWindow> windows(qint64 excludedPid) const override;

private:
    Result<QImage> getImage(quint32 drawable, const QRect& rect) const;

    XConnection m_x;
};

} // namespace quorvane
