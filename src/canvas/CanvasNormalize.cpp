/*
 * Works out new card sizes in two steps: referenceSize reduces the list to one size, and
 * normalizedSizes applies that size to each card according to the mode. Neither keeps state or
 * alters the list it is given.
 */
#include "canvas/CanvasNormalize.h"

#include <algorithm>
#include <cmath>

namespace quorvane::CanvasNormalize {

QSizeF referenceSize(const std::vector<QSizeF>& sizes, std::optional<std::size_t> firstIndex, Basis basis)
{
    if (sizes.empty())
        return {0, 0};
    if (basis == Basis::first)
        return firstIndex && *firstIndex < sizes.size() ? sizes[*firstIndex] : sizes.front();
    double width = 0;
    double height = 0;
    for (const QSizeF& size : sizes) {
        width += size.width();
        height += size.height();
    }
    return {width / double(sizes.size()), height / double(sizes.size())};
}

std::optional<std::vector<QSizeF>> normalizedSizes(const std::vector<QSizeF>& sizes, QSizeF reference, Mode mode)
{
    const double referenceArea = reference.width() * reference.height();
    // Written as a negation so that a NaN area is refused too. The other modes carry on with a
    // zero reference, whose sides are raised to 50.
    if (mode == Mode::scale && !(referenceArea > 0))
        return std::nullopt;
    const double width = std::max(reference.width(), minimumSide);
    const double height = std::max(reference.height(), minimumSide);

    std::vector<QSizeF> out = sizes;
    for (QSizeF& size : out) {
        QSizeF next = size;
        switch (mode) {
        case Mode::width:
            next.setWidth(width);
            break;
        case Mode::height:
            next.setHeight(height);
            break;
        case Mode::size:
            next = QSizeF(width, height);
            break;
        case Mode::scale: {
            const double area = size.width() * size.height();
            if (!(area > 0))
                break;
            // Areas grow with the square of the sides, hence the root. A 400 x 100 card and a
            // reference of 100 x 100 give k = 0.5 and 200 x 50; a side pushed up to the minimum
            // changes the aspect ratio.
            const double k = std::sqrt(referenceArea / area);
            next = QSizeF(std::max(k * size.width(), minimumSide), std::max(k * size.height(), minimumSide));
            break;
        }
        }
        // std::max lets NaN and infinity in the reference through, so they are stopped here.
        if (std::isfinite(next.width()) && std::isfinite(next.height()))
            size = next;
    }
    return out;
}

} // namespace quorvane::CanvasNormalize
