#pragma once

#include <QCursor>
#include <QImage>
#include <QPoint>

namespace quorvane {

// The pointer over the four rotation zones of a selection: our own curved
// double arrow, drawn for the top-right zone and mirrored for the others
// (top-left across, bottom-right upside down, bottom-left both), with a
// one-pixel white halo so it shows on dark and light cards alike.
namespace CanvasRotationCursors {

inline constexpr QPoint hotSpot{6, 6};
inline constexpr int artSide = 20;

// The unmirrored art (black on transparent), as the top-right zone shows it.
QImage art();
// Zones are numbered top-left, top-right, bottom-right, bottom-left.
QImage mirroredForCorner(const QImage& image, int corner);
// The image with every drawn pixel's neighbours turned white behind it.
QImage outlined(const QImage& image);
// What the cursor of a zone shows.
QImage cursorImage(int corner);
// Built once per zone and kept.
QCursor cursor(int corner);

} // namespace CanvasRotationCursors
} // namespace quorvane
