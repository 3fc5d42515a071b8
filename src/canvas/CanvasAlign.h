#pragma once

#include "viewmodels/canvas/CanvasLayoutModes.h"

#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <optional>
#include <vector>

namespace quorvane {

// The pure geometry of the align tool: new top-left corners for cards given
// by their stored frames (x, y, width, height), in gathered order. Sizes
// never change; rotation is not looked at.
namespace CanvasAlign {

// `left`/`right`/`top`/`bottom` share the outermost edge; `stack` centres
// every frame on the anchor's centre (`anchor` indexes `frames`), else on
// the mean centre; `horizontal` makes one row on the mean centre y that
// follows the frames' top-to-bottom order (equal y by x), starting at the
// smallest x, `gap` apart; `vertical` is its mirror image.
std::vector<QPointF> layout(const std::vector<QRectF>& frames, Mode::Kind kind, std::optional<std::size_t> anchor,
                            double gap);

// The stack's drawing order, back to front: largest area first, equal areas
// in gathered order.
std::vector<std::size_t> stackOrder(const std::vector<QRectF>& frames);

} // namespace CanvasAlign

} // namespace quorvane
