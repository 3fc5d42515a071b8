#pragma once

#include <QPointF>

#include <optional>

namespace quorvane {

// The slowed cursor of the capture's precision mode: the displayed cursor
// follows only a fraction of each pointer movement. Pure, in y-up screen
// space (as the capture's geometry is); the overlay converts once and warps
// the pointer to the displayed location.
struct CursorPrecisionMotion {
    double slowdownFactor = 0.02;
    std::optional<QPointF> displayedLocation;

    void start(QPointF location) { displayedLocation = location; }
    void stop() { displayedLocation.reset(); }

    // A pointer movement as mouse events report it (y grows downward). The
    // first one after a stop only seeds the location from `currentCursor`;
    // a zero movement (the echo of a warp) changes nothing.
    void apply(double deltaX, double deltaY, QPointF currentCursor)
    {
        if (!displayedLocation) {
            displayedLocation = currentCursor;
            return;
        }
        if (deltaX == 0.0 && deltaY == 0.0)
            return;
        displayedLocation = QPointF(displayedLocation->x() + deltaX * slowdownFactor,
                                    displayedLocation->y() - deltaY * slowdownFactor);
    }
};

} // namespace quorvane
