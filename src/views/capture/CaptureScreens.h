#pragma once

#include "platform/capture/CaptureGeometry.h"

#include <QList>

class QScreen;

namespace quorvane {

// The application's screens as the capture code sees them, in Qt's order.
// On X11 a screen's native origin is its origin in Qt's coordinates (Qt
// scales around each screen's own origin).
QList<CaptureScreen> captureScreensFromQt();
CaptureScreen captureScreen(const QScreen& screen);

} // namespace quorvane
