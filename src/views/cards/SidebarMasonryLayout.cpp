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

bool isTextOrPalette(const MasonryCardShape& card)
{
    return card.type == CardType::text || card.type == CardType::palette;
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

std::optional<BaseSize> preferredBaseSize(const MasonryCardShape& card)
{
    const double w = card.originalWidth > 0 ? card.originalWidth : card.width;
    const double h = card.originalHeight > 0 ? card.originalHeight : card.height;
    if (w > 0 && h > 0)
        return BaseSize{w, h};
    return std::nullopt;
}

std::optional<BaseSize> currentBaseSize(const MasonryCardShape& card)
{
    if (card.width > 0 && card.height > 0)
        return BaseSize{card.width, card.height};
    return std::nullopt;
}

double verticalAspectRatio(const MasonryCardShape& card, bool isCompact)
{
    const double fallback = isCompact ? 1.0 : 1.5;
    if (card.isPlaceholder)
        return 1.5;
    if (isTextOrPalette(card))
        return fallback;
    const bool usesMediaSize = card.type == CardType::video || card.isAnimatedImage;
    const auto base = usesMediaSize ? preferredBaseSize(card) : currentBaseSize(card);
    if (!base)
        return fallback;
    if (isCompact)
        return 1.0;
    const double ratio = base->width / base->height;
    if (usesMediaSize)
        return std::max(ratio, 0.1);
    return std::min(std::max(ratio, 0.75), 1.5);
}

SidebarHorizontalCardSize horizontalCardSize(const MasonryCardShape& card, double laneBreadth, bool isCompact)
{
    const double lane = std::isfinite(laneBreadth) ? laneBreadth : 0.0;
    const double breadth = std::max(lane, minimumTileSide);
    std::optional<double> ratio; // none: a square tile
    if (card.isPlaceholder) {
        ratio = 1.5;
    } else if (isTextOrPalette(card)) {
        if (!isCompact)
            ratio = 1.5;
    } else if (!isCompact) {
        const auto base = preferredBaseSize(card);
        ratio = base ? std::max(base->width / base->height, 0.1) : 1.5;
    }
    if (!ratio)
        return {breadth, breadth};
    return {std::max(lane * *ratio, minimumTileSide), breadth};
}

double verticalAspectRatio(const QorCard& card, bool isCompact)
{
    return verticalAspectRatio(MasonryCardShape::from(card), isCompact);
}

SidebarHorizontalCardSize horizontalCardSize(const QorCard& card, double laneBreadth, bool isCompact)
{
    return horizontalCardSize(MasonryCardShape::from(card), laneBreadth, isCompact);
}

} // namespace SidebarMasonryLayout

} // namespace quorvane
