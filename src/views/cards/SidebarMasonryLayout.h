#pragma once

#include "models/CardType.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace quorvane {

class QorCard;
struct SidebarCardFacts;

// What the sidebar sizing rule reads of a card, copied once per layout pass so
// that 20,000 cards lay out without touching the records again.
struct MasonryCardShape {
    CardType type = CardType::image;
    bool isPlaceholder = false;
    bool isAnimatedImage = false;
    double width = 0.0;
    double height = 0.0;
    double originalWidth = 0.0;
    double originalHeight = 0.0;

    // Non-finite sizes read as 0, so a damaged record never gives a NaN layout.
    static MasonryCardShape from(const QorCard& card);
    // The same from what the board kept of a card (never a placeholder).
    static MasonryCardShape from(const SidebarCardFacts& facts);
};

// A tile in a row lane: its length along the row and its breadth across it.
struct SidebarHorizontalCardSize {
    double width = 0.0;
    double height = 0.0;
};

// The sizing rule of sidebar tiles: an aspect ratio (width over height) for a
// column lane, a size for a row lane. Pure; allocates nothing. Inline: the
// layout pass runs it for every card.
namespace SidebarMasonryLayout {

inline constexpr double minimumTileSide = 40.0;

struct BaseSize {
    double width = 0.0;
    double height = 0.0;
};

// Media size per side, falling back to the current size per side.
inline std::optional<BaseSize> preferredBaseSize(const MasonryCardShape& card)
{
    const double w = card.originalWidth > 0 ? card.originalWidth : card.width;
    const double h = card.originalHeight > 0 ? card.originalHeight : card.height;
    if (w > 0 && h > 0)
        return BaseSize{w, h};
    return std::nullopt;
}

// The current size only.
inline std::optional<BaseSize> currentBaseSize(const MasonryCardShape& card)
{
    if (card.width > 0 && card.height > 0)
        return BaseSize{card.width, card.height};
    return std::nullopt;
}

inline double verticalAspectRatio(const MasonryCardShape& card, bool isCompact)
{
    const double fallback = isCompact ? 1.0 : 1.5;
    if (card.isPlaceholder)
        return 1.5;
    if (card.type == CardType::text || card.type == CardType::palette)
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

// 1 / verticalAspectRatio (height over width) with a single division: the
// layout pass runs it for every card and multiplies the lane breadth by it.
inline double verticalInverseRatio(const MasonryCardShape& card, bool isCompact)
{
    const double fallback = isCompact ? 1.0 : 1.0 / 1.5;
    if (card.isPlaceholder)
        return 1.0 / 1.5;
    if (card.type == CardType::text || card.type == CardType::palette)
        return fallback;
    const bool usesMediaSize = card.type == CardType::video || card.isAnimatedImage;
    const auto base = usesMediaSize ? preferredBaseSize(card) : currentBaseSize(card);
    if (!base)
        return fallback;
    if (isCompact)
        return 1.0;
    const double inverse = base->height / base->width;
    if (usesMediaSize)
        return std::min(inverse, 10.0);
    return std::min(std::max(inverse, 1.0 / 1.5), 1.0 / 0.75);
}

inline SidebarHorizontalCardSize horizontalCardSize(const MasonryCardShape& card, double laneBreadth, bool isCompact)
{
    const double lane = std::isfinite(laneBreadth) ? laneBreadth : 0.0;
    const double breadth = std::max(lane, minimumTileSide);
    double ratio = 0.0; // 0: a square tile
    if (card.isPlaceholder) {
        ratio = 1.5;
    } else if (card.type == CardType::text || card.type == CardType::palette) {
        if (!isCompact)
            ratio = 1.5;
    } else if (!isCompact) {
        const auto base = preferredBaseSize(card);
        ratio = base ? std::max(base->width / base->height, 0.1) : 1.5;
    }
    if (ratio == 0.0)
        return {breadth, breadth};
    return {std::max(lane * ratio, minimumTileSide), breadth};
}

double verticalAspectRatio(const QorCard& card, bool isCompact);

} // namespace SidebarMasonryLayout

} // namespace quorvane
