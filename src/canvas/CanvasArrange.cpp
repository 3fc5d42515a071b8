#include "canvas/CanvasArrange.h"

#include "models/QorCard.h"

#include <QCollator>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace quorvane::CanvasArrange {

QSizeF effectiveSize(const QSizeF& size)
{
    return {std::max(size.width(), minimumSide), std::max(size.height(), minimumSide)};
}

namespace {

QString firstNonEmpty(const std::optional<QString>& first, const std::optional<QString>& second, const QorCard& card)
{
    if (first && !first->isEmpty())
        return *first;
    if (second && !second->isEmpty())
        return *second;
    return card.id().toString(QUuid::WithoutBraces).toUpper();
}

template <typename Key, typename Less>
void stableSortBy(std::vector<std::shared_ptr<QorCard>>& cards, Key key, Less less)
{
    using Value = decltype(key(*cards.front()));
    std::vector<std::pair<Value, std::shared_ptr<QorCard>>> keyed;
    keyed.reserve(cards.size());
    for (auto& card : cards)
        keyed.emplace_back(key(*card), std::move(card));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&less](const auto& lhs, const auto& rhs) { return less(lhs.first, rhs.first); });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        cards[i] = std::move(keyed[i].second);
}

} // namespace

QString nameKey(const QorCard& card)
{
    return firstNonEmpty(card.sourceFileName(), card.sourceFilePath(), card);
}

QString pathKey(const QorCard& card)
{
    return firstNonEmpty(card.sourceFilePath(), card.sourceFileName(), card);
}

std::vector<std::shared_ptr<QorCard>> orderCards(std::vector<std::shared_ptr<QorCard>> cards, Mode mode,
                                                 Direction direction, const QCollator& collator)
{
    if (cards.size() < 2)
        return cards;
    const bool ascending = direction == Direction::ascending;
    const auto byText = [&collator, ascending](const QString& lhs, const QString& rhs) {
        const int order = collator.compare(lhs, rhs);
        return ascending ? order < 0 : order > 0;
    };
    switch (mode) {
    case Mode::name:
        stableSortBy(cards, [](const QorCard& card) { return nameKey(card); }, byText);
        break;
    case Mode::path:
        stableSortBy(cards, [](const QorCard& card) { return pathKey(card); }, byText);
        break;
    case Mode::order:
        stableSortBy(cards, [](const QorCard& card) { return card.orderIndex(); },
                     [ascending](qint64 lhs, qint64 rhs) { return ascending ? lhs < rhs : lhs > rhs; });
        break;
    case Mode::addition:
        stableSortBy(cards, [](const QorCard& card) { return card.createdAt(); },
                     [ascending](const QDateTime& lhs, const QDateTime& rhs) {
                         return ascending ? lhs < rhs : lhs > rhs;
                     });
        break;
    case Mode::optimal:
        if (!ascending)
            std::reverse(cards.begin(), cards.end());
        break;
    case Mode::pack:
        break;
    }
    return cards;
}

std::vector<QPointF> layoutFlow(const std::vector<QSizeF>& sizes, double availableWidth, double gap,
                                QPointF origin)
{
    std::vector<QPointF> places;
    places.reserve(sizes.size());
    const double rightLimit = origin.x() + std::max(availableWidth - 2 * gap, 300.0);
    double x = origin.x();
    double y = origin.y();
    double rowHeight = 0;
    for (const QSizeF& stored : sizes) {
        const QSizeF size = effectiveSize(stored);
        if (x + size.width() > rightLimit) {
            y += rowHeight + gap;
            rowHeight = 0;
            x = origin.x();
        }
        places.emplace_back(x, y);
        rowHeight = std::max(rowHeight, size.height());
        x += size.width() + gap;
    }
    return places;
}

std::vector<QPointF> layoutPackedSquare(const std::vector<QSizeF>& sizes, double gap, QPointF origin,
                                        Direction direction)
{
    const std::size_t n = sizes.size();
    std::vector<QPointF> places(n);
    if (n == 0)
        return places;

    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    const bool ascending = direction == Direction::ascending;
    std::stable_sort(order.begin(), order.end(), [&sizes, ascending](std::size_t a, std::size_t b) {
        const QSizeF& lhs = sizes[a];
        const QSizeF& rhs = sizes[b];
        if (lhs.height() != rhs.height())
            return ascending ? lhs.height() < rhs.height() : lhs.height() > rhs.height();
        return ascending ? lhs.width() < rhs.width() : lhs.width() > rhs.width();
    });

    std::vector<QSizeF> effective(n);
    double widest = 0;
    double total = 0;
    double area = 0;
    for (std::size_t i = 0; i < n; ++i) {
        effective[i] = effectiveSize(sizes[order[i]]);
        widest = std::max(widest, effective[i].width());
        total += effective[i].width() + gap;
        area += effective[i].width() * effective[i].height();
    }

    // Block height of one shelf width; fills `out` (in sorted order) when given.
    const auto simulate = [&](double targetWidth, std::vector<QPointF>* out) {
        double x = 0;
        double y = 0;
        double rowHeight = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const QSizeF& size = effective[i];
            if (targetWidth < x + size.width()) {
                y += gap + rowHeight;
                rowHeight = 0;
                x = 0;
            }
            if (out)
                (*out)[i] = QPointF(origin.x() + x, origin.y() + y);
            rowHeight = std::max(rowHeight, size.height());
            x += size.width() + gap;
        }
        return y + rowHeight;
    };

    const double root = std::sqrt(area);
    const double low = std::max(0.5 * root, widest);
    const double high = std::min(2 * root, total);
    const double step = std::max((high - low) / 50, 10.0);
    std::optional<double> bestWidth;
    double bestScore = 0;
    // Candidates low + i step up to high inclusive (a few dozen at most).
    for (int i = 0;; ++i) {
        const double t = low + i * step;
        if (!(t <= high))
            break;
        const double score = std::abs(t - simulate(t, nullptr));
        if (!bestWidth || score < bestScore) {
            bestWidth = t;
            bestScore = score;
        }
    }
    // One card wider than twice the root of the area (or gaps wider than
    // the cards) leaves no candidate; shelves of that width still give a block.
    const double width = bestWidth.value_or(std::max(widest, high));

    std::vector<QPointF> sorted(n);
    simulate(width, &sorted);
    for (std::size_t i = 0; i < n; ++i)
        places[order[i]] = sorted[i];
    return places;
}

namespace {

// A free or used rectangle as its four edges: split parts copy edges
// instead of subtracting sizes, so they carry no rounding drift.
struct Edges {
    double minX;
    double minY;
    double maxX;
    double maxY;

    double width() const { return maxX - minX; }
    double height() const { return maxY - minY; }
    bool operator==(const Edges&) const = default;
};

// Rectangles that only share an edge do not overlap.
bool overlaps(const Edges& a, const Edges& b)
{
    return a.minX < b.maxX && b.minX < a.maxX && a.minY < b.maxY && b.minY < a.maxY;
}

bool contains(const Edges& outer, const Edges& inner)
{
    return outer.minX <= inner.minX && outer.minY <= inner.minY && inner.maxX <= outer.maxX
        && inner.maxY <= outer.maxY;
}

} // namespace

std::vector<QPointF> layoutOptimalPacked(const std::vector<QSizeF>& sizes, double availableWidth, double gap,
                                         QPointF origin, Direction direction)
{
    const std::size_t n = sizes.size();
    std::vector<QPointF> places(n);
    if (n == 0)
        return places;

    std::vector<QSizeF> effective(n);
    double totalHeight = 0;
    double smallestCellWidth = std::numeric_limits<double>::max();
    double smallestCellHeight = smallestCellWidth;
    for (std::size_t i = 0; i < n; ++i) {
        effective[i] = effectiveSize(sizes[i]);
        totalHeight += effective[i].height() + gap;
        smallestCellWidth = std::min(smallestCellWidth, effective[i].width() + gap);
        smallestCellHeight = std::min(smallestCellHeight, effective[i].height() + gap);
    }

    // Largest first when ascending. The cards come in arrange order, so a
    // stable sort by area alone keeps equal areas (and equal sizes) in it.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    const bool ascending = direction == Direction::ascending;
    std::stable_sort(order.begin(), order.end(), [&effective, ascending](std::size_t a, std::size_t b) {
        const double lhs = effective[a].width() * effective[a].height();
        const double rhs = effective[b].width() * effective[b].height();
        return ascending ? lhs > rhs : lhs < rhs;
    });

    const double halfGap = std::max(gap / 2, 4.0);
    const double left = std::floor(origin.x()) - halfGap;
    const double top = std::floor(origin.y()) - halfGap;
    const double stripWidth = std::max(availableWidth - 2 * gap, 300.0);
    std::vector<Edges> freeRects{{left, top, left + stripWidth, top + std::max(totalHeight, 300.0)}};
    double bottom = top;

    std::vector<Edges> next;
    std::vector<char> isNew;
    std::vector<char> keep;
    for (const std::size_t index : order) {
        const double cellWidth = effective[index].width() + gap;
        const double cellHeight = effective[index].height() + gap;

        // Best short side, then long side, then the earlier rectangle. Free
        // rectangles never overlap a used cell (each cell splits every one it
        // touches), so a fitting one needs no test against the used cells.
        std::size_t best = freeRects.size();
        double bestShort = 0;
        double bestLong = 0;
        for (std::size_t j = 0; j < freeRects.size(); ++j) {
            const double leftoverWidth = freeRects[j].width() - cellWidth;
            const double leftoverHeight = freeRects[j].height() - cellHeight;
            if (leftoverWidth < 0 || leftoverHeight < 0)
                continue;
            const double shortSide = std::min(leftoverWidth, leftoverHeight);
            const double longSide = std::max(leftoverWidth, leftoverHeight);
            if (best == freeRects.size() || shortSide < bestShort
                || (shortSide == bestShort && longSide < bestLong)) {
                best = j;
                bestShort = shortSide;
                bestLong = longSide;
            }
        }
        if (best == freeRects.size()) {
            // Nothing fits: a new strip below everything placed; a card wider
            // than the strip overhangs it to the right.
            freeRects.push_back({left, bottom + gap, left + stripWidth, bottom + gap + cellHeight});
        }
        const Edges cell{freeRects[best].minX, freeRects[best].minY, freeRects[best].minX + cellWidth,
                         freeRects[best].minY + cellHeight};

        // Split every free rectangle the cell overlaps into its parts outside
        // the cell, in place and in the order left, right, top, bottom. Parts
        // narrower or lower than the smallest cell can never take a card and
        // could contain only rectangles as small, so they are dropped at once.
        next.clear();
        isNew.clear();
        const auto addPart = [&](const Edges& part) {
            if (part.width() < smallestCellWidth || part.height() < smallestCellHeight)
                return;
            next.push_back(part);
            isNew.push_back(1);
        };
        for (const Edges& f : freeRects) {
            if (!overlaps(f, cell)) {
                next.push_back(f);
                isNew.push_back(0);
                continue;
            }
            if (cell.minX > f.minX)
                addPart({f.minX, f.minY, cell.minX, f.maxY});
            if (cell.maxX < f.maxX)
                addPart({cell.maxX, f.minY, f.maxX, f.maxY});
            if (cell.minY > f.minY)
                addPart({f.minX, f.minY, f.maxX, cell.minY});
            if (cell.maxY < f.maxY)
                addPart({f.minX, cell.maxY, f.maxX, f.maxY});
        }

        // Prune: a rectangle goes when another entry contains it (two equal
        // entries both go). The rectangles that were not split already
        // contained no other, so only pairs with a new part need checking.
        keep.assign(next.size(), 1);
        for (std::size_t a = 0; a < next.size(); ++a) {
            if (!isNew[a])
                continue;
            for (std::size_t b = 0; b < next.size(); ++b) {
                if (a == b)
                    continue;
                if (contains(next[b], next[a]))
                    keep[a] = 0;
                if (!isNew[b] && contains(next[a], next[b]))
                    keep[b] = 0;
            }
        }
        freeRects.clear();
        for (std::size_t a = 0; a < next.size(); ++a) {
            if (keep[a])
                freeRects.push_back(next[a]);
        }

        bottom = std::max(bottom, cell.maxY);
        places[index] = QPointF(std::round(cell.minX + halfGap), std::round(cell.minY + halfGap));
    }
    return places;
}

} // namespace quorvane::CanvasArrange
