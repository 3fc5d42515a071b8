#pragma once

#include "views/cards/SidebarMasonryLayout.h"

#include <QRectF>
#include <QSizeF>

#include <memory>
#include <span>
#include <vector>

namespace quorvane {

// The masonry of the sidebar as plain numbers: lanes of equal breadth, each
// card in the shortest lane (ties to the lowest index), its tile rectangle in
// content coordinates. Columns run top to bottom, rows left to right. Pure;
// the grid widget paints from it and hit-tests with it.
class SidebarGridLayout {
public:
    static constexpr double spacing = 10.0;
    static constexpr double margin = 10.0;
    static constexpr double laneTarget = 170.0;
    static constexpr double compactBreadth = 120.0;

    struct Lanes {
        int count = 1;
        double breadth = SidebarMasonryLayout::minimumTileSide;
    };
    // Lane count and breadth for a grid breadth (window width for columns,
    // height for rows).
    static Lanes lanes(double gridBreadth);
    static bool isCompact(double gridBreadth);

    SidebarGridLayout() = default;
    // `viewportSize` is the window's size; rows when `isHorizontal`.
    SidebarGridLayout(std::span<const MasonryCardShape> cards, QSizeF viewportSize, bool isHorizontal);
    // The same, made in the memory of a layout no longer used: a large
    // board's layout is megabytes, fresh on every resize otherwise.
    SidebarGridLayout(std::span<const MasonryCardShape> cards, QSizeF viewportSize, bool isHorizontal,
                      SidebarGridLayout&& recycled);

    // Room for a layout of `cardCount` cards made in this one's memory: the
    // two layouts a grid keeps take turns, and a list grown back to its
    // longest (a search cleared) would otherwise find only the room of the
    // short one before.
    void reserve(size_t cardCount)
    {
        m_rects.reserve(cardCount);
        m_laneOfCard.reserve(cardCount);
    }

    // Empties this layout, kept only for its memory, and writes room for
    // `cardCount` cards once, so that a layout made in it faults none of
    // that memory in.
    void prepareRoom(size_t cardCount);

    bool isHorizontal() const { return m_isHorizontal; }
    bool isCompact() const { return m_isCompact; }
    int laneCount() const { return m_lanes.count; }
    double laneBreadth() const { return m_lanes.breadth; }
    // The longest lane, without margins; 0 without cards.
    double contentLength() const { return m_contentLength; }
    // The scrolled area: rows are at least the window wide, columns the window wide.
    QSizeF contentSize() const { return m_contentSize; }

    int cardCount() const { return int(m_rects.size()); }
    const QRectF& rect(int index) const { return m_rects[size_t(index)]; }
    int lane(int index) const { return m_laneOfCard[size_t(index)]; }
    std::span<const int> cardsInLane(int lane) const
    {
        return {m_laneSlots.get() + size_t(lane) * m_slotsPerLane, size_t(m_laneSizes[size_t(lane)])};
    }

    // Indices of the cards whose tiles intersect `area`, in card order.
    std::vector<int> indicesIntersecting(const QRectF& area) const;
    // The card under a content point, or -1.
    int indexAt(QPointF point) const;
    // Where a tile of `shape` put among the cards would stand nearest a
    // content point: the number of cards before it, the card at `skipped`
    // (the tile itself when laid out already; -1: none) left out. Among
    // places whose tile holds the point, the one whose middle is nearest.
    // Decided by where the tile would be, not where it is, so the answer
    // stays put once the tile moves there.
    int nearestSlot(QPointF point, const MasonryCardShape& shape, int skipped = -1) const;

private:
    bool m_isHorizontal = false;
    bool m_isCompact = false;
    Lanes m_lanes;
    double m_contentLength = 0.0;
    QSizeF m_contentSize;
    std::vector<QRectF> m_rects;
    std::vector<int> m_laneOfCard;
    // Each lane's cards in order, lane by lane in one block with room for
    // every card in every lane (filled during the one pass; never changed).
    std::shared_ptr<int[]> m_laneSlots;
    size_t m_laneSlotCapacity = 0;
    size_t m_slotsPerLane = 0;
    std::vector<int> m_laneSizes;
};

} // namespace quorvane
