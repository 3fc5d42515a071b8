#pragma once

#include "canvas/CanvasResizeHandle.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>

namespace quorvane {

// The geometry of the crop editor of an image card: the crop rectangle in
// unit coordinates of the full image (fractions of its width and height,
// origin top-left, y down), laid over the image fitted into the overlay.
// The overlay keeps the working rectangle and writes it into the card at
// the end of each drag; everything here is stateless.
namespace CropEditModel {

enum class Corner { topLeft, topRight, bottomLeft, bottomRight };

inline constexpr std::array<Corner, 4> corners = {Corner::topLeft, Corner::topRight, Corner::bottomLeft,
                                                  Corner::bottomRight};
// A press moves or reshapes nothing until the pointer has gone this far.
inline constexpr double dragThreshold = 10.0;
inline constexpr double minimumSide = 0.001;
// Side of the corner handles drawn inside the rectangle's corners.
inline constexpr double handleSize = 16.0;

CanvasResizeHandleDirection handleDirection(Corner corner);

// True once a press has moved far enough to count as a drag.
bool isDrag(QPointF translation);

// The image fitted into the overlay and centred; the whole overlay when the
// image size has no positive width and height.
QRectF imageRect(QSizeF overlaySize, QSizeF imageSize);

// The working rectangle from the card's stored crop. A side that is not
// positive (or not a number) becomes 1; a position that is not finite
// becomes 0, since the drags pass it through and would write it back. The
// position is otherwise taken as stored.
QRectF loadedRect(double cropX, double cropY, double cropWidth, double cropHeight);

// The working rectangle `crop` in overlay coordinates over `image`.
QRectF screenRect(const QRectF& image, const QRectF& crop);

// The four dimming bands outside `screen`: above and below across the whole
// width, left and right only the rectangle's height.
std::array<QRectF, 4> dimmingBands(QSizeF overlaySize, const QRectF& screen);

// Centre of a corner's handle, half a handle inside the corner.
QPointF handleCentre(const QRectF& screen, Corner corner);

// The rectangle `start` (as it was when the move began) moved by the
// pointer's translation, stopped at the image's edges; its size stays.
QRectF moved(const QRectF& start, QPointF translation, const QRectF& image);

// `crop` with `corner` brought to the pointer (overlay coordinates); the
// edges the corner does not touch stay, moved edges stay inside the image
// and at least 0.001 from the opposite edge.
QRectF reshaped(const QRectF& crop, Corner corner, QPointF pointer, const QRectF& image);

// The height a card `width` wide takes so that the part `crop` of an image
// of `imageSize` shows in its own proportions; none when the image or the
// crop has no positive size or the result is not a finite positive number.
std::optional<double> fittedHeight(double width, QSizeF imageSize, const QRectF& crop);

} // namespace CropEditModel

} // namespace quorvane
