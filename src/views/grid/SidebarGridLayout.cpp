/*
 * Places cards one at a time into lanes of equal breadth and answers geometric questions about the
 * result. The constructor does the whole pass: it derives the lanes from the viewport, then
 * records each card's rectangle, its lane and, per lane, the card indices in order.
 * `indicesIntersecting` depends on that order to search a lane by bisection, and `indexAt` builds
 * on it. `nearestSlot` repeats the placement for a trial tile, so its rules must stay equal to the
 * constructor's. Copies of a layout share one slot block, so a recycled block is reused only when
 * nobody else holds it.
 */
#include "views/grid/SidebarGridLayout.h"

#include "viewmodels/sidebar/SpareVector.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane {

SidebarGridLayout::Lanes SidebarGridLayout::lanes(double gridBreadth)
{
    // An infinite or NaN breadth counts as 0 and ends as one lane of the minimum breadth; the
    // conversion to int below needs a finite value.
    const double breadth = std::isfinite(gridBreadth) ? gridBreadth : 0.0;
    const double available = std::max(breadth - 2 * margin, 0.0);
    const double minimum = SidebarMasonryLayout::minimumTileSide;
    if (available <= minimum)
        return {1, minimum};
    // n lanes at the target need 170n + 10(n - 1), so this is the largest n with 180n <= available
    // + 10. A breadth of 400 leaves 380: 390 / 180 gives 2 lanes, each (380 - 10) / 2 = 185 before
    // the minimum applies. The second lane first fits at a breadth of 370.
    const int count = int((spacing + available) / (spacing + laneTarget));
    if (count > 1)
        return {count, std::max(std::max(available - spacing * (count - 1), minimum) / count, minimum)};
    return {1, std::max(available, minimum)};
}

bool SidebarGridLayout::isCompact(double gridBreadth)
{
    return gridBreadth <= compactBreadth;
}

void SidebarGridLayout::prepareRoom(size_t cardCount)
{
    // Everything but the buffers returns to its default, so no lane sizes remain. The slot block
    // is moved rather than copied, which keeps its use count unchanged and lets the constructor
    // still reuse it.
    SidebarGridLayout emptied;
    emptied.m_rects = std::move(m_rects);
    emptied.m_laneOfCard = std::move(m_laneOfCard);
    emptied.m_laneSlots = std::move(m_laneSlots);
    emptied.m_laneSlotCapacity = m_laneSlotCapacity;
    writeRoom(emptied.m_rects, cardCount);
    writeRoom(emptied.m_laneOfCard, cardCount);
    *this = std::move(emptied);
}

SidebarGridLayout::SidebarGridLayout(std::span<const MasonryCardShape> cards, QSizeF viewportSize, bool isHorizontal)
    : SidebarGridLayout(cards, viewportSize, isHorizontal, SidebarGridLayout())
{
}

SidebarGridLayout::SidebarGridLayout(std::span<const MasonryCardShape> cards, QSizeF viewportSize, bool isHorizontal,
                                     SidebarGridLayout&& recycled)
    : m_isHorizontal(isHorizontal)
    , m_rects(std::move(recycled.m_rects))
    , m_laneOfCard(std::move(recycled.m_laneOfCard))
{
    const double width = std::isfinite(viewportSize.width()) ? std::max(viewportSize.width(), 0.0) : 0.0;
    const double height = std::isfinite(viewportSize.height()) ? std::max(viewportSize.height(), 0.0) : 0.0;
    const double gridBreadth = isHorizontal ? height : width;
    m_isCompact = isCompact(gridBreadth);
    m_lanes = lanes(gridBreadth);

    const int laneCount = m_lanes.count;
    const double breadth = m_lanes.breadth;
    const bool compact = m_isCompact;
    const size_t count = cards.size();
    // Written by index into arrays sized once: this pass runs on every
    // resize over every card, so it must stay close to a bare loop.
    m_rects.resize(count);
    m_laneOfCard.resize(count);
    // A lane's length is where its last tile ends; starting at -spacing makes
    // the next tile's start always length + spacing, the first one's 0.
    std::vector<double> lengths(size_t(laneCount), -spacing);
    m_laneSizes.assign(size_t(laneCount), 0);
    // The stride between lanes in the slot block. Any lane may receive all cards, so each gets
    // room for `count`: 100 cards in 3 lanes take 300 slots, and lane 2 begins at slot 200.
    m_slotsPerLane = count;
    // Slots another layout still shares are never written.
    const size_t slotCount = std::max<size_t>(count * size_t(laneCount), 1);
    // A copy of the recycled layout holds the same block and raises the use count; writing here
    // would then change that copy's lanes.
    if (recycled.m_laneSlots && recycled.m_laneSlots.use_count() == 1 && recycled.m_laneSlotCapacity >= slotCount) {
        m_laneSlots = std::move(recycled.m_laneSlots);
        m_laneSlotCapacity = recycled.m_laneSlotCapacity;
    } else {
        m_laneSlots = std::shared_ptr<int[]>(new int[slotCount]);
        m_laneSlotCapacity = slotCount;
    }
    int* const laneSlots = m_laneSlots.get();
    int* const laneSizes = m_laneSizes.data();
    double* const length = lengths.data();
    QRectF* const rects = m_rects.data();
    int* const laneOf = m_laneOfCard.data();

    for (size_t i = 0; i < count; ++i) {
        const MasonryCardShape& card = cards[i];
        int shortest = 0;
        for (int lane = 1; lane < laneCount; ++lane) {
            if (length[lane] < length[shortest])
                shortest = lane;
        }
        // With breadth 185 and lengths 200 and 100, the next column tile goes to lane 1: start is
        // 110, so its y is 120, and its x is 10 + 1 * 195 = 205.
        const double start = length[shortest] + spacing;
        const double across = margin + shortest * (breadth + spacing);
        if (isHorizontal) {
            const SidebarHorizontalCardSize size = SidebarMasonryLayout::horizontalCardSize(card, breadth, compact);
            rects[i] = QRectF(margin + start, across, size.width, size.height);
            length[shortest] = start + size.width;
        } else {
            const double inverse = SidebarMasonryLayout::verticalInverseRatio(card, compact);
            const double tileHeight = std::max(breadth * inverse, SidebarMasonryLayout::minimumTileSide);
            rects[i] = QRectF(across, margin + start, breadth, tileHeight);
            length[shortest] = start + tileHeight;
        }
        laneOf[i] = shortest;
        // Cards come in ascending order, so a lane's slots ascend both in index and in position.
        // Slots past a lane's size hold no valid index.
        laneSlots[size_t(shortest) * count + size_t(laneSizes[shortest]++)] = int(i);
    }

    for (double& l : lengths)
        l = std::max(l, 0.0); // an empty lane
    m_contentLength = lengths.empty() ? 0.0 : *std::max_element(lengths.begin(), lengths.end());
    if (isHorizontal)
        m_contentSize = QSizeF(std::max(width, m_contentLength + 2 * margin), height);
    else
        m_contentSize = QSizeF(width, m_contentLength + 2 * margin);
}

std::vector<int> SidebarGridLayout::indicesIntersecting(const QRectF& area) const
{
    std::vector<int> found;
    const double from = m_isHorizontal ? area.left() : area.top();
    const double to = m_isHorizontal ? area.right() : area.bottom();
    // A default or emptied layout reports one lane but has no lane sizes, and `cardsInLane` would
    // index an empty vector.
    for (int laneIndex = 0; laneIndex < m_lanes.count && !m_laneSizes.empty(); ++laneIndex) {
        const std::span<const int> lane = cardsInLane(laneIndex);
        // Tiles of a lane are in order along it: find the first that ends after `from`.
        auto first = std::partition_point(lane.begin(), lane.end(), [&](int index) {
            const QRectF& tile = m_rects[size_t(index)];
            return (m_isHorizontal ? tile.right() : tile.bottom()) < from;
        });
        for (auto it = first; it != lane.end(); ++it) {
            const QRectF& tile = m_rects[size_t(*it)];
            // Starts ascend along the lane as well, so no later tile of it can reach the area.
            if ((m_isHorizontal ? tile.left() : tile.top()) > to)
                break;
            if (tile.intersects(area))
                found.push_back(*it);
        }
    }
    // Hits were gathered lane by lane; sorting the indices restores card order across lanes.
    std::sort(found.begin(), found.end());
    return found;
}

int SidebarGridLayout::indexAt(QPointF point) const
{
    // `QRectF::intersects` is false for an empty rectangle, so the probe needs some size. It can
    // also touch a tile beside the point: at x 204.8 it reaches 205.3 and meets a tile starting at
    // 205, which `contains` then rejects.
    for (int index : indicesIntersecting(QRectF(point, QSizeF(0.5, 0.5)))) {
        if (m_rects[size_t(index)].contains(point))
            return index;
    }
    return -1;
}

// Replays the placement card by card and, before each card, tests where the tile would land if
// inserted there. The cost is up to cards times lanes, cut short once later places are too far
// along.
int SidebarGridLayout::nearestSlot(QPointF point, const MasonryCardShape& shape, int skipped) const
{
    const int laneCount = m_lanes.count;
    const double breadth = m_lanes.breadth;
    QSizeF tile;
    if (m_isHorizontal) {
        const SidebarHorizontalCardSize size = SidebarMasonryLayout::horizontalCardSize(shape, breadth, m_isCompact);
        tile = QSizeF(size.width, size.height);
    } else {
        const double inverse = SidebarMasonryLayout::verticalInverseRatio(shape, m_isCompact);
        tile = QSizeF(breadth, std::max(breadth * inverse, SidebarMasonryLayout::minimumTileSide));
    }
    const double along = m_isHorizontal ? point.x() : point.y();
    // The lanes as they stand before each place, the tile itself left out.
    std::vector<double> lengths(size_t(std::max(laneCount, 1)), -spacing);
    int best = 0;
    double bestGap = std::numeric_limits<double>::infinity();
    double bestMiddle = std::numeric_limits<double>::infinity();
    int slot = 0;
    for (int index = 0;; ++index) {
        // `index` counts laid out cards and `slot` only those placed in the replay. With card 0
        // skipped, the place before card 1 is therefore slot 0.
        if (index == skipped)
            continue;
        // `min_element` returns the first of equal lengths, the same tie rule as in the
        // constructor.
        const auto shortest = size_t(std::min_element(lengths.begin(), lengths.end()) - lengths.begin());
        const double start = margin + lengths[shortest] + spacing;
        const double across = margin + double(shortest) * (breadth + spacing);
        const QRectF placed = m_isHorizontal ? QRectF(QPointF(start, across), tile) : QRectF(QPointF(across, start), tile);
        const double dx = std::max({placed.left() - point.x(), 0.0, point.x() - placed.right()});
        const double dy = std::max({placed.top() - point.y(), 0.0, point.y() - placed.bottom()});
        // Squared distance from the point to the tile, 0 when the point is inside, so tiles
        // holding the point tie and the nearer middle decides.
        const double gap = dx * dx + dy * dy;
        const QPointF offset = placed.center() - point;
        const double middle = offset.x() * offset.x() + offset.y() * offset.y();
        if (gap < bestGap || (gap == bestGap && middle < bestMiddle)) {
            best = slot;
            bestGap = gap;
            bestMiddle = middle;
        }
        // Later places start no earlier along the lanes: none can come closer.
        const double ahead = std::max(start - along, 0.0);
        // The place after the last card is tested too, and the loop must end here before `m_rects`
        // is read past its end.
        if (index >= cardCount() || ahead * ahead > bestGap)
            break;
        const QRectF& card = m_rects[size_t(index)];
        // A card's extent along the lane does not depend on which lane holds it, since all share
        // one breadth, so the size from the finished layout still holds in the replay.
        lengths[shortest] = start - margin + (m_isHorizontal ? card.width() : card.height());
        ++slot;
    }
    return best;
}

} // namespace quorvane
