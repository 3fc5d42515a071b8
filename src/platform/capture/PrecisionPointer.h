#pragma once

#include "platform/capture/CaptureGeometry.h"

#include <QPointF>

#include <functional>
#include <optional>

namespace quorvane {

// The pointer the capture overlays follow. While Shift is held (and the
// precision gate is open: region mode or the colour picker), mouse motion
// moves it fifty times slower, and the real pointer is warped to where it is
// shown; released, the real pointer lands there. Top-left, y-down global
// points; the location never leaves the screens. Motion arrives as raw
// deltas, since the warped pointer's own position says nothing of the mouse.
class PrecisionPointer {
public:
    static constexpr double slowdownFactor = 0.02;

    explicit PrecisionPointer(std::function<void(QPointF)> warp);

    void setScreens(QList<CaptureScreen> screens) { m_screens = std::move(screens); }
    void setGateOpen(bool open) { m_gateOpen = open; }

    // Tracking on, at the real pointer.
    void start(QPointF pointer);
    // Tracking off; the pointer stays where it is (no warp).
    void stop();
    bool isTracking() const { return m_tracking; }

    void pointerMoved(QPointF pointer, QPointF delta, bool shiftHeld);
    void shiftChanged(bool held);

    QPointF location() const { return m_location; }
    bool isPrecisionModeActive() const { return m_precise; }

private:
    void warpTo(QPointF point);

    std::function<void(QPointF)> m_warp;
    QList<CaptureScreen> m_screens;
    bool m_gateOpen = false;
    bool m_tracking = false;
    bool m_precise = false;
    QPointF m_location;
    std::optional<QPointF> m_displayed;
};

} // namespace quorvane
