/*
 * Reduces a card record, or the facts the board kept of it, to the plain values that the inline
 * sizing rule in the header works on, and runs that rule for a caller that holds only a record.
 * Both conversions pass each size through the same filter, so the rule compares and divides finite
 * numbers only.
 */
#include "views/cards/SidebarMasonryLayout.h"

#include "models/QorCard.h"
#include "viewmodels/sidebar/SidebarCardFacts.h"

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

// Zero fails the rule's "> 0" tests, so a NaN or infinite side counts as missing; infinity would
// pass them and spoil the ratio.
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

MasonryCardShape MasonryCardShape::from(const SidebarCardFacts& facts)
{
    MasonryCardShape shape;
    shape.type = facts.type;
    shape.isAnimatedImage = facts.isAnimatedImage;
    shape.width = finiteOrZero(facts.width);
    shape.height = finiteOrZero(facts.height);
    shape.originalWidth = finiteOrZero(facts.originalWidth);
    shape.originalHeight = finiteOrZero(facts.originalHeight);
    return shape;
}

namespace SidebarMasonryLayout {

double verticalAspectRatio(const QorCard& card, bool isCompact)
{
    return verticalAspectRatio(MasonryCardShape::from(card), isCompact);
}

} // namespace SidebarMasonryLayout

} // namespace quorvane
