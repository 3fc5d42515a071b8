#pragma once

#include <QRectF>

namespace quorvane {

// The rule of the eight resize handles, run on every drag event of a handle
// gesture. Canvas points, y down, origin at the top-left corner.
namespace CanvasResizeLogic {

inline constexpr double minimumSide = 20.0;

// The frame `initialRect` becomes when `handle` (0 top-left ... 7 left) is
// dragged by (dx, dy) since the gesture began. `centered` resizes about the
// initial centre (the displacement counts twice); `preserveAspectRatio`
// keeps the initial width/height ratio, led by the side that changed more
// relative to its start (the height on a tie). A side whose magnitude falls
// below 20 is set to 20 against its fixed edge. The frame may turn over: a
// handle dragged past the opposite edge gives a negative width or height,
// returned as it is when its magnitude is 20 or more.
//
// The aspect lock is ignored when a side of the initial frame is zero or not
// finite (its ratio would be 0, infinite or NaN), and the result is always
// finite: non-finite inputs count as 0.
QRectF calculateResizedRect(const QRectF& initialRect, double dx, double dy, int handle, bool preserveAspectRatio,
                            bool centered);

} // namespace CanvasResizeLogic

} // namespace quorvane
