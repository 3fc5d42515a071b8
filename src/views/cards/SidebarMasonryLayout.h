#pragma once

#include "models/CardType.h"

#include <optional>

namespace quorvane {

class QorCard;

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
};

// A tile in a row lane: its length along the row and its breadth across it.
struct SidebarHorizontalCardSize {
    double width = 0.0;
    double height = 0.0;
};

// The sizing rule of sidebar tiles: an aspect ratio (width over height) for a
// column lane, a size for a row lane. Pure; allocates nothing.
namespace SidebarMasonryLayout {

inline constexpr double minimumTileSide = 40.0;

struct BaseSize {
    double width = 0.0;
    double height = 0.0;
};

// Media size per side, falling back to the current size per side.
std::optional<BaseSize> preferredBaseSize(const MasonryCardShape& card);
// The current size only.
std::optional<BaseSize> currentBaseSize(const MasonryCardShape& card);

double verticalAspectRatio(const MasonryCardShape& card, bool isCompact);
SidebarHorizontalCardSize horizontalCardSize(const MasonryCardShape& card, double laneBreadth, bool isCompact);

double verticalAspectRatio(const QorCard& card, bool isCompact);
SidebarHorizontalCardSize horizontalCardSize(const QorCard& card, double laneBreadth, bool isCompact);

} // namespace SidebarMasonryLayout

} // namespace quorvane
