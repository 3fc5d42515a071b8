#pragma once

#include "platform/capture/CaptureGeometry.h"
#include "platform/capture/ScreenGrabber.h"

#include <QImage>
#include <QSizeF>

#include <optional>

namespace quorvane {

// A finished capture: its native pixels and its size in points.
struct CapturedImage {
    QImage pixels;
    QSizeF pointSize;
};

// Whole screens, regions of one screen and single windows as captures: exact
// native pixels, sized in points by the screen holding most of them. A
// failure is logged with its kind ("Region capture failed: …") and gives none.
class ScreenCapturer {
public:
    explicit ScreenCapturer(const ScreenGrabber& grabber) : m_grabber(grabber) {}

    void setScreens(QList<CaptureScreen> screens) { m_screens = std::move(screens); }
    const QList<CaptureScreen>& screens() const { return m_screens; }

    std::optional<CapturedImage> captureScreen(int screenIndex) const;
    // `localPoints`: a rectangle of the screen's own points, clamped to it.
    std::optional<CapturedImage> captureRegion(int screenIndex, const QRectF& localPoints) const;
    std::optional<CapturedImage> captureWindow(const CapturableWindow& window) const;

private:
    std::optional<CapturedImage> grabNative(const QRect& native, const QString& failurePrefix) const;

    const ScreenGrabber& m_grabber;
    QList<CaptureScreen> m_screens;
};

} // namespace quorvane
