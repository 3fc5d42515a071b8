/*
 * Converts a crop between fractions of the image and overlay coordinates, in both directions.
 * imageRect yields the frame the rest measures against: screenRect multiplies by its size for
 * drawing, while moved and reshaped divide pointer distances by it to come back to fractions.
 * Stored values go through loadedRect first, because moved hands the width and height on
 * unchanged. Nothing is kept between calls, so the caller supplies the starting rectangle each
 * time.
 */
#include "canvas/CropEditModel.h"

#include <algorithm>
#include <cmath>

namespace quorvane::CropEditModel {

CanvasResizeHandleDirection handleDirection(Corner corner)
{
    switch (corner) {
    case Corner::topLeft:
        return CanvasResizeHandleDirection::topLeft;
    case Corner::topRight:
        return CanvasResizeHandleDirection::topRight;
    case Corner::bottomLeft:
        return CanvasResizeHandleDirection::bottomLeft;
    case Corner::bottomRight:
        return CanvasResizeHandleDirection::bottomRight;
    }
    // Reached only by a value outside the four enumerators; the switch has no default, so
    // compilers can warn when a corner is added.
    return CanvasResizeHandleDirection::bottomRight;
}

bool isDrag(QPointF translation)
{
    // Straight-line distance, with the limit itself included: a translation of (6, 8) is exactly
    // 10 and counts.
    return std::hypot(translation.x(), translation.y()) >= dragThreshold;
}

QRectF imageRect(QSizeF overlaySize, QSizeF imageSize)
{
    const double w = overlaySize.width();
    const double h = overlaySize.height();
    // Written as negated comparisons so that NaN sizes also end here instead of reaching the
    // divisions.
    if (!(imageSize.width() > 0) || !(imageSize.height() > 0))
        return QRectF(0, 0, w, h);
    // The smaller ratio keeps the whole image visible. An 800 x 600 overlay with a 400 x 200 image
    // gives min(3, 2) = 2, so the image takes 800 x 400 at (0, 100).
    const double s = std::min(h / imageSize.height(), w / imageSize.width());
    const double fittedWidth = imageSize.width() * s;
    const double fittedHeight = imageSize.height() * s;
    return QRectF((w - fittedWidth) / 2, (h - fittedHeight) / 2, fittedWidth, fittedHeight);
}

QRectF loadedRect(double cropX, double cropY, double cropWidth, double cropHeight)
{
    return QRectF(std::isfinite(cropX) ? cropX : 0.0, std::isfinite(cropY) ? cropY : 0.0,
                  cropWidth > 0 && std::isfinite(cropWidth) ? cropWidth : 1.0,
                  cropHeight > 0 && std::isfinite(cropHeight) ? cropHeight : 1.0);
}

QRectF screenRect(const QRectF& image, const QRectF& crop)
{
    return QRectF(image.x() + image.width() * crop.x(), image.y() + image.height() * crop.y(),
                  image.width() * std::abs(crop.width()), image.height() * std::abs(crop.height()));
}

std::array<QRectF, 4> dimmingBands(QSizeF overlaySize, const QRectF& screen)
{
    const double w = overlaySize.width();
    const double h = overlaySize.height();
    // Floored at 0 so a rectangle reaching past the overlay gives an empty band, not a negative
    // one. With a 100 x 80 overlay and a screen rectangle (20, 10, 50, 40), below and right are
    // both 30, and the four bands tile the rest without overlapping.
    const double below = std::max(h - screen.bottom(), 0.0);
    const double right = std::max(w - screen.right(), 0.0);
    return {QRectF(0, 0, w, screen.top()), QRectF(0, screen.bottom(), w, below),
            QRectF(0, screen.top(), screen.left(), screen.height()),
            QRectF(screen.right(), screen.top(), right, screen.height())};
}

QPointF handleCentre(const QRectF& screen, Corner corner)
{
    const double inset = handleSize / 2;
    switch (corner) {
    case Corner::topLeft:
        return {screen.left() + inset, screen.top() + inset};
    case Corner::topRight:
        return {screen.right() - inset, screen.top() + inset};
    case Corner::bottomLeft:
        return {screen.left() + inset, screen.bottom() - inset};
    case Corner::bottomRight:
        return {screen.right() - inset, screen.bottom() - inset};
    }
    return screen.center();
}

QRectF moved(const QRectF& start, QPointF translation, const QRectF& image)
{
    // The divisor is at least 1, so an image rectangle of zero width cannot cause a division by
    // zero.
    double x = start.x() + translation.x() / std::max(image.width(), 1.0);
    // The lower bound is applied last and wins: a crop wider than 1 makes 1 - width negative and
    // still lands at 0. A crop at 0.5 with width 0.4, pushed by 0.5, stops at 0.6.
    x = std::max(std::min(x, 1 - start.width()), 0.0);
    double y = start.y() + translation.y() / std::max(image.height(), 1.0);
    y = std::max(std::min(y, 1 - start.height()), 0.0);
    return QRectF(x, y, start.width(), start.height());
}

QRectF reshaped(const QRectF& crop, Corner corner, QPointF pointer, const QRectF& image)
{
    const double u = (pointer.x() - image.left()) / std::max(image.width(), 1.0);
    const double v = (pointer.y() - image.top()) / std::max(image.height(), 1.0);
    const double minX = crop.x();
    const double minY = crop.y();
    const double maxX = crop.x() + crop.width();
    const double maxY = crop.y() + crop.height();

    const bool movesLeft = corner == Corner::topLeft || corner == Corner::bottomLeft;
    const bool movesTop = corner == Corner::topLeft || corner == Corner::topRight;
    double x = minX;
    double width = 0;
    if (movesLeft) {
        // Limiting the edge itself, then deriving the width from maxX, keeps the right edge fixed
        // while the left one moves.
        x = std::min(maxX - minimumSide, u);
        width = maxX - x;
    } else {
        width = std::max(u - minX, minimumSide);
    }
    double y = minY;
    double height = 0;
    if (movesTop) {
        y = std::min(maxY - minimumSide, v);
        height = maxY - y;
    } else {
        height = std::max(v - minY, minimumSide);
    }

    // Left of or above the image: that edge stops at it, the opposite one stays.
    if (x < 0) {
        x = 0;
        // With the left edge at 0 the width equals maxX. For edges 0.2 and 0.7 and a pointer at
        // -0.1, the width goes from 0.8 to 0.7.
        width = maxX;
    }
    if (y < 0) {
        y = 0;
        height = maxY;
    }
    // std::clamp hands NaN back, since its comparisons are all false, so NaN is replaced first.
    x = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
    y = std::isnan(y) ? 0.0 : std::clamp(y, 0.0, 1.0);
    width = std::max(std::min(1 - x, width), minimumSide);
    height = std::max(std::min(1 - y, height), minimumSide);
    // The image's edge takes priority over the minimum side: at x = 0.9995 the floor gives 0.001,
    // which is cut to 0.0005 here.
    if (x + width > 1)
        width = 1 - x;
    if (y + height > 1)
        height = 1 - y;
    return QRectF(x, y, width, height);
}

std::optional<double> fittedHeight(double width, QSizeF imageSize, const QRectF& crop)
{
    const double w = imageSize.width() * crop.width();
    const double h = imageSize.height() * crop.height();
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;
    // Width times the crop's pixel proportions. A 4000 x 3000 image cropped to half its width is
    // 2000 x 3000, so a card 300 wide becomes 450 high.
    const double height = width * h / w;
    if (!std::isfinite(height) || !(height > 0))
        return std::nullopt;
    return height;
}

} // namespace quorvane::CropEditModel
