#pragma once

#include <QPointF>
#include <QRectF>

#include <vector>

namespace quorvane {

class CanvasLayerTree;

// A uniform grid over the rotated bounding boxes of the drawable nodes, for
// culling, hit tests, the marquee and visibility. A node that would span many
// cells (a huge card among small ones) goes on a side list that every query
// reads, so one giant never fills the grid. Rebuilt in one O(n) pass.
class CanvasSpatialIndex {
public:
    // Most cells along a side, and the cells one node may cover before it
    // goes on the side list.
    static constexpr int maxCellsPerSide = 256;
    static constexpr int maxCellsPerNode = 16;

    void rebuild(const CanvasLayerTree& tree);
    void clear();

    // Indices of the nodes whose rotated bounds meet `rect`, each once, in
    // no particular order.
    std::vector<int> query(const QRectF& rect) const;
    // Indices of the nodes whose rotated bounds contain `point`.
    std::vector<int> queryPoint(const QPointF& point) const;

    int hugeCount() const { return int(m_huge.size()); }
    int indexedCount() const { return m_indexed; }
    QRectF extent() const { return m_extent; }
    // The rotated bounds the index holds for a node (empty when not indexed).
    QRectF boundsOf(int index) const;
    // Whether a node is indexed (drawable, with finite bounds).
    bool isIndexed(int index) const
    {
        return index >= 0 && size_t(index) < m_isIndexed.size() && m_isIndexed[size_t(index)];
    }

private:
    int cellX(double x) const;
    int cellY(double y) const;

    QRectF m_extent;
    double m_cellSize = 1.0;
    int m_columns = 0;
    int m_rows = 0;
    std::vector<std::vector<int>> m_cells;
    std::vector<int> m_huge;
    std::vector<QRectF> m_bounds;
    std::vector<char> m_isIndexed;
    int m_indexed = 0;
    // Query de-duplication stamps, one per node.
    mutable std::vector<unsigned> m_stamps;
    mutable unsigned m_stamp = 0;
};

} // namespace quorvane
