#include "canvas/CanvasSpatialIndex.h"

#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasLayerTree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace quorvane {

namespace {

// A drawable node's bounds, or none when it is hidden or its geometry is not
// finite (such a node can be hit nowhere).
std::optional<QRectF> indexedBounds(const CanvasLayerNode& node)
{
    if (!node.drawable)
        return std::nullopt;
    const QRectF b = CanvasGeometry::boundsForRect(node.frame, node.angle);
    if (!std::isfinite(b.x()) || !std::isfinite(b.y()) || !std::isfinite(b.width()) || !std::isfinite(b.height()))
        return std::nullopt;
    return b;
}

} // namespace

void CanvasSpatialIndex::clear()
{
    m_extent = QRectF();
    m_cellStart.clear();
    m_cellItems.clear();
    m_huge.clear();
    m_bounds.clear();
    m_isIndexed.clear();
    m_columns = m_rows = 0;
    m_indexed = 0;
    m_stamps.clear();
}

void CanvasSpatialIndex::reserve(size_t nodes, const std::function<void(const void*, size_t)>& touch)
{
    const auto grow = [nodes, &touch](auto& values) {
        if (values.capacity() >= nodes)
            return;
        values.reserve(nodes);
        touch(values.data(), values.capacity() * sizeof(*values.data()));
    };
    grow(m_bounds);
    grow(m_isIndexed);
    grow(m_stamps);
    grow(m_cellItems);
}

void CanvasSpatialIndex::rebuild(const CanvasLayerTree& tree)
{
    clear();
    const auto& nodes = tree.nodes();
    // Room for a few cards more: one added later (an import, an undone
    // delete) then finds it, untouched until used.
    const size_t room = nodes.size() + nodes.size() / 16 + 16;
    m_bounds.reserve(room);
    m_isIndexed.reserve(room);
    m_stamps.reserve(room);
    m_bounds.assign(nodes.size(), QRectF());
    m_stamps.assign(nodes.size(), 0);
    m_stamp = 0;
    std::vector<char>& indexed = m_isIndexed;
    indexed.assign(nodes.size(), 0);
    std::vector<double>& sides = m_sides;
    sides.clear();
    sides.reserve(nodes.size());
    bool first = true;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const std::optional<QRectF> bounds = indexedBounds(nodes[i]);
        if (!bounds)
            continue;
        const QRectF& b = *bounds;
        m_bounds[i] = b;
        indexed[i] = 1;
        sides.push_back(std::max(b.width(), b.height()));
        if (first) {
            minX = b.left(), minY = b.top(), maxX = b.right(), maxY = b.bottom();
            first = false;
        } else {
            minX = std::min(minX, b.left());
            minY = std::min(minY, b.top());
            maxX = std::max(maxX, b.right());
            maxY = std::max(maxY, b.bottom());
        }
    }
    if (sides.empty())
        return;
    m_extent = QRectF(minX, minY, maxX - minX, maxY - minY);
    // Cells about twice the median card: most cards touch one to four cells.
    auto middle = sides.begin() + std::ptrdiff_t(sides.size() / 2);
    std::nth_element(sides.begin(), middle, sides.end());
    const double longest = std::max({m_extent.width(), m_extent.height(), 1e-9});
    m_cellSize = std::max({*middle * 2.0, longest / maxCellsPerSide, 1e-9});
    m_columns = std::clamp(int(std::ceil(m_extent.width() / m_cellSize)) + 1, 1, maxCellsPerSide + 1);
    m_rows = std::clamp(int(std::ceil(m_extent.height() / m_cellSize)) + 1, 1, maxCellsPerSide + 1);
    // The cells' entries side by side in one array: counted, then placed.
    const size_t cellCount = size_t(m_columns) * size_t(m_rows);
    m_cellStart.assign(cellCount + 1, 0);
    const auto span = [this](const QRectF& b) {
        return std::array<int, 4>{cellX(b.left()), cellX(b.right()), cellY(b.top()), cellY(b.bottom())};
    };
    for (size_t i = 0; i < m_bounds.size(); ++i) {
        if (!indexed[i])
            continue;
        ++m_indexed;
        const auto [x0, x1, y0, y1] = span(m_bounds[i]);
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > maxCellsPerNode) {
            m_huge.push_back(int(i));
            continue;
        }
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x)
                ++m_cellStart[size_t(y) * size_t(m_columns) + size_t(x) + 1];
        }
    }
    for (size_t c = 0; c < cellCount; ++c)
        m_cellStart[c + 1] += m_cellStart[c];
    m_cellItems.reserve(size_t(m_cellStart.back()) + size_t(m_cellStart.back()) / 16 + 64);
    m_cellItems.resize(size_t(m_cellStart.back()));
    std::vector<int>& fill = m_fill;
    fill.assign(m_cellStart.begin(), m_cellStart.end() - 1);
    size_t huge = 0;
    for (size_t i = 0; i < m_bounds.size(); ++i) {
        if (!indexed[i])
            continue;
        if (huge < m_huge.size() && m_huge[huge] == int(i)) {
            ++huge;
            continue;
        }
        const auto [x0, x1, y0, y1] = span(m_bounds[i]);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x)
                m_cellItems[size_t(fill[size_t(y) * size_t(m_columns) + size_t(x)]++)] = int(i);
        }
    }
}

bool CanvasSpatialIndex::fewEnough(size_t changes, size_t nodes) const
{
    // Renumbering the entries is a pass over plain integers; a rebuild works
    // out every node's turned bounds and sorts: it wins only for many changes.
    return changes <= std::max<size_t>(64, nodes / 16);
}

bool CanvasSpatialIndex::splice(const CanvasLayerTree& tree, const std::vector<int>& next,
                                const std::vector<size_t>& at)
{
    // From an empty index there is nothing to renumber (and an empty `next`
    // would read as a refresh): a rebuild of the few nodes is as cheap.
    if (next.empty() || next.size() != m_bounds.size())
        return false;
    const size_t gone = size_t(std::count(next.begin(), next.end(), -1));
    if (!fewEnough(gone + at.size(), tree.nodes().size()))
        return false;
    return replace(tree, next, at, std::vector<int>(at.begin(), at.end()));
}

bool CanvasSpatialIndex::refresh(const CanvasLayerTree& tree, const std::vector<int>& changed)
{
    if (tree.nodes().size() != m_bounds.size() || !fewEnough(changed.size(), m_bounds.size()))
        return false;
    std::vector<int> placed = changed;
    std::sort(placed.begin(), placed.end());
    placed.erase(std::unique(placed.begin(), placed.end()), placed.end());
    if (!placed.empty() && (placed.front() < 0 || size_t(placed.back()) >= m_bounds.size()))
        return false;
    return replace(tree, {}, {}, placed);
}

bool CanvasSpatialIndex::replace(const CanvasLayerTree& tree, const std::vector<int>& next,
                                 const std::vector<size_t>& at, const std::vector<int>& placed)
{
    // Without a grid (nothing was indexed) there are no cells to place in.
    if (m_cellStart.empty())
        return false;
    const auto& nodes = tree.nodes();
    const size_t count = nodes.size();
    const auto span = [this](const QRectF& b) {
        return std::array<int, 4>{cellX(b.left()), cellX(b.right()), cellY(b.top()), cellY(b.bottom())};
    };
    struct Place {
        int index = -1;
        QRectF bounds;
        bool indexed = false;
        bool huge = false;
    };
    // Everything checked before anything changes: a false leaves the index as it was.
    std::vector<Place> places;
    places.reserve(placed.size());
    std::vector<std::pair<size_t, int>> added; // cell, node
    for (int i : placed) {
        Place& place = places.emplace_back();
        place.index = i;
        const std::optional<QRectF> bounds = indexedBounds(nodes[size_t(i)]);
        if (!bounds)
            continue;
        const QRectF& b = *bounds;
        // Queries outside the extent stop early: a node beyond it would be
        // missed, and the grid is laid over the extent.
        if (b.left() < m_extent.left() || b.right() > m_extent.right() || b.top() < m_extent.top()
            || b.bottom() > m_extent.bottom())
            return false;
        place.bounds = b;
        place.indexed = true;
        const auto [x0, x1, y0, y1] = span(b);
        place.huge = (x1 - x0 + 1) * (y1 - y0 + 1) > maxCellsPerNode;
        if (place.huge)
            continue;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x)
                added.emplace_back(size_t(y) * size_t(m_columns) + size_t(x), i);
        }
    }
    std::sort(added.begin(), added.end());

    if (!next.empty()) {
        spliceValues(m_bounds, next, at, std::vector<QRectF>(at.size()));
        spliceValues(m_isIndexed, next, at, std::vector<char>(at.size(), 0));
    }
    m_stamps.resize(count, 0);
    // The placed nodes are marked with a stamp no query has used.
    if (++m_stamp == 0) {
        std::fill(m_stamps.begin(), m_stamps.end(), 0);
        m_stamp = 1;
    }
    for (const Place& place : places) {
        m_stamps[size_t(place.index)] = m_stamp;
        m_bounds[size_t(place.index)] = place.indexed ? place.bounds : QRectF();
        m_isIndexed[size_t(place.index)] = place.indexed ? 1 : 0;
    }
    const auto renumbered = [&next, this](int i) {
        if (!next.empty())
            i = next[size_t(i)];
        return i >= 0 && m_stamps[size_t(i)] != m_stamp ? i : -1;
    };

    // The cells rewritten in place, in two passes and no new memory: the
    // staying entries renumbered and closed up front to back, then spread
    // back to front to make way for the placed nodes' entries.
    const size_t cellCount = m_cellStart.size() - 1;
    m_fill.resize(cellCount);
    size_t write = 0;
    for (size_t c = 0; c < cellCount; ++c) {
        const size_t before = write;
        for (int k = m_cellStart[c]; k < m_cellStart[c + 1]; ++k) {
            const int i = renumbered(m_cellItems[size_t(k)]);
            if (i >= 0)
                m_cellItems[write++] = i;
        }
        m_fill[c] = int(write - before);
    }
    const size_t total = write + added.size();
    m_cellItems.resize(total);
    size_t read = write;
    size_t to = total;
    size_t a = added.size();
    for (size_t c = cellCount; c-- > 0;) {
        for (; a > 0 && added[a - 1].first == c; --a)
            m_cellItems[--to] = added[a - 1].second;
        for (int k = 0; k < m_fill[c]; ++k)
            m_cellItems[--to] = m_cellItems[--read];
        m_cellStart[c] = int(to);
    }
    m_cellStart[cellCount] = int(total);

    size_t kept = 0;
    for (int i : m_huge) {
        if (const int now = renumbered(i); now >= 0)
            m_huge[kept++] = now;
    }
    m_huge.resize(kept);
    for (const Place& place : places) {
        if (place.indexed && place.huge)
            m_huge.push_back(place.index);
    }
    std::sort(m_huge.begin(), m_huge.end());
    m_indexed = int(std::count(m_isIndexed.begin(), m_isIndexed.end(), char(1)));
    return true;
}

int CanvasSpatialIndex::cellX(double x) const
{
    return std::clamp(int(std::floor((x - m_extent.left()) / m_cellSize)), 0, m_columns - 1);
}

int CanvasSpatialIndex::cellY(double y) const
{
    return std::clamp(int(std::floor((y - m_extent.top()) / m_cellSize)), 0, m_rows - 1);
}

QRectF CanvasSpatialIndex::boundsOf(int index) const
{
    return index >= 0 && size_t(index) < m_bounds.size() ? m_bounds[size_t(index)] : QRectF();
}

std::vector<int> CanvasSpatialIndex::query(const QRectF& rect) const
{
    std::vector<int> out;
    if (rect.normalized().contains(m_extent))
        out.reserve(size_t(m_indexed));
    visit(rect, [&out](int i) {
        out.push_back(i);
        return true;
    });
    return out;
}

std::vector<int> CanvasSpatialIndex::queryPoint(const QPointF& point) const
{
    return query(QRectF(point, QSizeF(0, 0)));
}

} // namespace quorvane
