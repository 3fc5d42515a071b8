#include "views/cards/SidebarMasonryLayout.h"

#include "models/QorCard.h"

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

MasonryCardShape MasonryCardShape::from(const QorCard& card)
{
    MasonryCardShape shape;
    shape.type = card.type();
    shape.isPlaceholder = card.isPlaceholder();
    shape.isAnimatedImage = card.isAnimatedImage();
    shape.width = finiteOrZero(card.width());
    shape.height = finiteOrZero(card.height());
    shape.originalWidth = finiteOrZero(card.originalWidth());
    shape.originalHeight = finiteOrZero(card.originalHeight());
    return shape;
}

namespace SidebarMasonryLayout {

double verticalAspectRatio(const QorCard& card, bool isCompact)
{
    return verticalAspectRatio(MasonryCardShape::from(card), isCompact);
}

} // namespace SidebarMasonryLayout

} // namespace quorvane
