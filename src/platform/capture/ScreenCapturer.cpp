/*
 * Turns a screen index, a rectangle on a screen or a window into pixels and a size in points.
 * Screens and regions are converted to native rectangles and meet in grabNative(), while a window
 * is fetched by its id. Until setScreens() has supplied a list, each index is out of range and
 * those two give nothing.
 */
#include "platform/capture/ScreenCapturer.h"

#include "platform/Log.h"

namespace quorvane {

namespace {

const QString fullScreenFailed = QStringLiteral("Full screen capture failed: ");
const QString regionFailed = QStringLiteral("Region capture failed: ");
const QString windowFailed = QStringLiteral("Window capture failed: ");

} // namespace

std::optional<CapturedImage> ScreenCapturer::grabNative(const QRect& native, const QString& failurePrefix) const
{
    const Result<QImage> pixels = m_grabber.grab(native);
    if (!pixels.ok()) {
        logInfo(failurePrefix + pixels.errorString());
        return std::nullopt;
    }
    // The point size follows from the rectangle asked for, not from the image that came back.
    return CapturedImage{pixels.value(), CaptureGeometry::pointSize(m_screens, native)};
}

std::optional<CapturedImage> ScreenCapturer::captureScreen(int screenIndex) const
{
    if (screenIndex < 0 || screenIndex >= m_screens.size())
        return std::nullopt; // no such display: nothing, silently
    const CaptureScreen& screen = m_screens[screenIndex];
    // Local points start at the screen's own corner, so the frame gives only its size here.
    return grabNative(CaptureGeometry::nativeRect(screen, QRectF(QPointF(0, 0), screen.frame.size())),
                      fullScreenFailed);
}

std::optional<CapturedImage> ScreenCapturer::captureRegion(int screenIndex, const QRectF& localPoints) const
{
    if (screenIndex < 0 || screenIndex >= m_screens.size())
        return std::nullopt;
    const CaptureScreen& screen = m_screens[screenIndex];
    // A region never reaches past its own screen.
    const QRectF clamped = localPoints.intersected(QRectF(QPointF(0, 0), screen.frame.size()));
    // On a screen 1920 points wide, a region at x 1900 of width 100 keeps 20; one at x 1920 ends
    // here.
    if (clamped.isEmpty()) {
        logInfo(regionFailed + QStringLiteral("the region lies outside its screen"));
        return std::nullopt;
    }
    return grabNative(CaptureGeometry::nativeRect(screen, clamped), regionFailed);
}

std::optional<CapturedImage> ScreenCapturer::captureWindow(const CapturableWindow& window) const
{
    const Result<QImage> pixels = m_grabber.grabWindow(window.id);
    if (!pixels.ok()) {
        logInfo(windowFailed + pixels.errorString());
        return std::nullopt;
    }
    // Position from the frame, size from the pixels: the image covers the whole client window,
    // which can be larger than its drawn area.
    const QRect native(window.frame.topLeft(), pixels->size());
    return CapturedImage{pixels.value(), CaptureGeometry::pointSize(m_screens, native)};
}

} // namespace quorvane
