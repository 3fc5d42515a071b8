/*
 * Places cards in a strip by keeping a list of free rectangles that may overlap. Cards are sorted
 * by area, and each takes the top left corner of the free rectangle it fits most tightly; the list
 * is then split around the new cell and pruned before the next card. Cells are cards enlarged by
 * the gap, and the result goes back in the order of the input, not of the placing.
 */
#pragma once

// The free-rectangle packer written exactly as described, rectangles as
// origin and size, every free rectangle tested against every used cell and
// the whole free list pruned pairwise after every card: cubic, kept only as
// the reference the real packer must agree with (tests) and beat (bench).

#include <QPointF>
#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvane::reference {

struct LiteralRect {
    double x;
    double y;
    double width;
    double height;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    bool intersects(const LiteralRect& other) const
    {
        // Strict comparisons: cells that only share an edge do not intersect, which lets
        // neighbours sit side by side.
        return x < other.maxX() && other.x < maxX() && y < other.maxY() && other.y < maxY();
    }
    bool contains(const LiteralRect& other) const
    {
        // Shared edges count as inside here, so two equal rectangles contain each other.
        return x <= other.x && y <= other.y && other.maxX() <= maxX() && other.maxY() <= maxY();
    }
};

// Replaces each free rectangle that the cell meets by what remains on its four sides. The pieces
// are as large as possible and overlap: a 100 x 100 rectangle with a 40 x 30 cell in its top left
// corner leaves 60 x 100 on the right and 100 x 70 below. A rectangle covered completely leaves
// nothing.
inline std::vector<LiteralRect> literalSplit(const std::vector<LiteralRect>& freeRects, const LiteralRect& used)
{
    std::vector<LiteralRect> out;
    for (const LiteralRect& f : freeRects) {
        if (!f.intersects(used)) {
            out.push_back(f);
            continue;
        }
        if (used.x > f.x)
            out.push_back({f.x, f.y, used.x - f.x, f.height});
        if (used.maxX() < f.maxX())
            out.push_back({used.maxX(), f.y, f.maxX() - used.maxX(), f.height});
        if (used.y > f.y)
            out.push_back({f.x, f.y, f.width, used.y - f.y});
        if (used.maxY() < f.maxY())
            out.push_back({f.x, used.maxY(), f.width, f.maxY() - used.maxY()});
    }
    return out;
}

inline std::vector<LiteralRect> literalPrune(const std::vector<LiteralRect>& rects)
{
    std::vector<LiteralRect> out;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        bool contained = false;
        // Tests against the full input rather than the survivors, so the outcome does not depend
        // on the order; equal entries drop each other.
        for (std::size_t j = 0; j < rects.size() && !contained; ++j)
            contained = i != j && rects[j].contains(rects[i]);
        if (!contained)
            out.push_back(rects[i]);
    }
    return out;
}

// `sizes` are the stored sizes in arrange order; `ascending` puts the
// largest area first.
inline std::vector<QPointF> literalOptimalPacked(const std::vector<QSizeF>& sizes, double availableWidth,
                                                 double gap, QPointF origin, bool ascending)
{
    struct Item {
        double width;
        double height;
        std::size_t order;
    };
    std::vector<Item> items;
    double totalHeight = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // Each side counts as at least 50, and the index is kept so that the place can be stored
        // under it after sorting.
        items.push_back({std::max(sizes[i].width(), 50.0), std::max(sizes[i].height(), 50.0), i});
        totalHeight += items.back().height + gap;
    }
    const auto goesBefore = [ascending](const Item& a, const Item& b) {
        // Cards of the same size keep the arrange order whichever way the sort runs.
        if (a.width == b.width && a.height == b.height)
            return a.order < b.order;
        const double areaA = a.width * a.height;
        const double areaB = b.width * b.height;
        return ascending ? areaA > areaB : areaA < areaB;
    };
    // That comparison is no strict weak ordering (equal areas of different
    // shape), so sort by insertion, which keeps such pairs in their order.
    for (std::size_t i = 1; i < items.size(); ++i) {
        for (std::size_t j = i; j > 0 && goesBefore(items[j], items[j - 1]); --j)
            std::swap(items[j], items[j - 1]);
    }

    // The offset of a card inside its cell. It is taken off the origin here and added back when a
    // place is stored, so the first card lands on the floored origin. With a gap of 20 and a width
    // of 1000 it is 10 and the strip is 960 wide.
    const double p = std::max(gap / 2, 4.0);
    const double left = std::floor(origin.x()) - p;
    const double stripWidth = std::max(availableWidth - 2 * gap, 300.0);
    // Tall enough for all cells stacked in one column.
    std::vector<LiteralRect> freeRects{
        {left, std::floor(origin.y()) - p, stripWidth, std::max(totalHeight, 300.0)}};
    std::vector<LiteralRect> used;
    double bottom = std::floor(origin.y()) - p;
    std::vector<QPointF> places(sizes.size());
    for (const Item& item : items) {
        const double cellWidth = item.width + gap;
        const double cellHeight = item.height + gap;
        int best = -1;
        double bestShort = 0;
        double bestLong = 0;
        for (std::size_t j = 0; j < freeRects.size(); ++j) {
            const LiteralRect& f = freeRects[j];
            if (cellWidth > f.width || cellHeight > f.height)
                continue;
            const LiteralRect cell{f.x, f.y, cellWidth, cellHeight};
            if (std::any_of(used.begin(), used.end(), [&cell](const LiteralRect& u) { return u.intersects(cell); }))
                continue;
            const double leftoverWidth = f.width - cellWidth;
            const double leftoverHeight = f.height - cellHeight;
            const double shortSide = std::min(leftoverWidth, leftoverHeight);
            const double longSide = std::max(leftoverWidth, leftoverHeight);
            // The smallest leftover on the tighter side wins, then the smallest on the other side;
            // on a full tie the earlier rectangle stays.
            if (best < 0 || shortSide < bestShort || (shortSide == bestShort && longSide < bestLong)) {
                best = int(j);
                bestShort = shortSide;
                bestLong = longSide;
            }
        }
        // Nothing fits, so a row as tall as the cell opens one gap below the lowest cell so far.
        // Its width is not checked: a cell wider than the strip is placed anyway and sticks out on
        // the right.
        if (best < 0) {
            freeRects.push_back({left, bottom + gap, stripWidth, cellHeight});
            best = int(freeRects.size()) - 1;
        }
        // Copied out before the free list is replaced by the split one.
        const LiteralRect cell{freeRects[std::size_t(best)].x, freeRects[std::size_t(best)].y, cellWidth,
                               cellHeight};
        freeRects = literalPrune(literalSplit(freeRects, cell));
        used.push_back(cell);
        bottom = std::max(bottom, cell.maxY());
        places[item.order] = QPointF(std::round(cell.x + p), std::round(cell.y + p));
    }
    return places;
}

} // namespace quorvane::reference
