#pragma once

#include "platform/capture/ScreenGrabber.h"

#include <QImage>
#include <QRect>

#include <mutex>

namespace quorvane {

// Screen pixels where only the desktop's portal can read them (XWayland):
// the portal's picture of the whole desktop is set once per flow, and every
// grab is a part of it. The picture may be larger than the X screen (the
// desktop scales its outputs): rectangles are scaled onto it. Other
// programs' windows are neither listed nor read. Grabs may run on workers.
class PortalScreenGrabber final : public ScreenGrabber {
public:
    // `desktop`: the X screen's rectangle in native pixels, which the
    // portal's picture shows whole.
    void setPicture(const QImage& picture, const QRect& desktop);
    void clear();
    bool hasPicture() const;

    QRect rootRect() const override;
    Result<QImage> grab(const QRect& rect) const override;
    Result<QImage> grabWindow(quint32 window) const override;
    QList<CapturableWindow> windows(qint64 excludedPid) const override;

    // The part of `picture` that `rect` of `desktop` shows (public for tests).
    static QRect pictureRect(const QRect& rect, const QRect& desktop, const QSize& picture);

private:
    mutable std::mutex m_lock;
    QImage m_picture;
    QRect m_desktop;
};

} // namespace quorvane
