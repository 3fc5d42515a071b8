#pragma once

#include <QPointF>

#include <optional>

namespace quorvane::ZoomPanMath {

constexpr double minScale = 1;
constexpr double maxScale = 40;
constexpr double minOpacity = 0.1;
constexpr double maxOpacity = 1;
// A wheel notch is worth several units, as a wheel turned at a person's speed
// gives them: 10 % at the default sensitivity, as a notch on the canvas.
constexpr double unitsPerWheelNotch = 5;
// A touchpad's pixels come many to a gesture: a tenth of them make a unit.
constexpr double touchpadPixelsPerUnit = 10;

// Zoom per unit of wheel delta from the "ZoomSensitivity" setting; 0.02 when
// the setting is 0 or less.
double wheelStep(double sensitivity);

// The units of one wheel event's vertical delta: a touchpad's pixels when it
// reports them, else the wheel's angle (120 a notch; smooth wheels send parts).
double wheelUnits(double angleDeltaY, double pixelDeltaY);

struct Zoom {
    double scale;
    QPointF offset;
};

// Zooms to `newScale` (clamped to 1...40) keeping the content point under
// `pointer` where it is; `centre` is the view's centre, offsets are of the
// content centre from it.
Zoom zoomAbout(double oldScale, QPointF oldOffset, double newScale, QPointF pointer, QPointF centre);

// One wheel event of `delta` units (fractional deltas of smooth wheels
// included); none when the clamped change is too small to matter. A zoom out
// that ends at the fitted size centres the content again.
std::optional<Zoom> wheelZoom(double oldScale, QPointF oldOffset, double delta, double step, QPointF pointer,
                              QPointF centre);

// A pinch by `magnification` (0.1 is 10 % larger); always a result. Centred
// again, as a wheel's, when it closes to the fitted size.
Zoom pinchZoom(double oldScale, QPointF oldOffset, double magnification, QPointF pointer, QPointF centre);

double clampOpacity(double opacity);

} // namespace quorvane::ZoomPanMath
