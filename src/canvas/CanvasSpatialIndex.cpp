#include "canvas/CanvasSpatialIndex.h"

#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasLayerTree.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvane {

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
    m_bounds.assign(nodes.size(), QRectF());
    m_stamps.assign(nodes.size(), 0);
    m_stamp = 0;
    std::vector<char>& indexed = m_isIndexed;
    indexed.assign(nodes.size(), 0);
    std::vector<double> sides;
    sides.reserve(nodes.size());
    bool first = true;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const auto& node = nodes[i];
        if (!node.drawable)
            continue;
        const QRectF b = CanvasGeometry::boundsForRect(node.frame, node.angle);
        if (!std::isfinite(b.x()) || !std::isfinite(b.y()) || !std::isfinite(b.width())
            || !std::isfinite(b.height()))
            continue;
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
    m_cellItems.resize(size_t(m_cellStart.back()));
    std::vector<int> fill(m_cellStart.begin(), m_cellStart.end() - 1);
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
