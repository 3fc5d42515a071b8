#pragma once

#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <functional>
#include <vector>

namespace quorvane {

class CanvasLayerTree;

// A uniform grid over the rotated bounding boxes of the drawable nodes, for
// culling, hit tests, the marquee and visibility. A node that would span many
// cells (a huge card among small ones) goes on a side list that every query
// reads, so one giant never fills the grid. Rebuilt in one O(n) pass, or
// brought along when a few nodes come, go or move (see splice and refresh).
class CanvasSpatialIndex {
public:
    // Most cells along a side, and the cells one node may cover before it
    // goes on the side list.
    static constexpr int maxCellsPerSide = 256;
    static constexpr int maxCellsPerNode = 16;

    void rebuild(const CanvasLayerTree& tree);
    void clear();

    // Follows a splice of the tree (see CanvasLayerTree::splice): `next`
    // gives each former node its new index or -1, `at` the new indices of
    // the nodes made, in order. Only the new nodes' bounds are computed; the
    // others' entries are renumbered. False, with the index unchanged, when
    // so many nodes change that a rebuild is cheaper, or a new node lies
    // outside the grid: the caller rebuilds then.
    bool splice(const CanvasLayerTree& tree, const std::vector<int>& next, const std::vector<size_t>& at);
    // The same for nodes whose frame, angle or drawability changed in place
    // (`changed`: their indices).
    bool refresh(const CanvasLayerTree& tree, const std::vector<int>& changed);

    // Indices of the nodes whose rotated bounds meet `rect`, each once, in
    // no particular order.
    // Room made ahead for `nodes` nodes; `touch` is handed each block newly
    // taken (its start and bytes) to fault its pages in elsewhere.
    void reserve(size_t nodes, const std::function<void(const void*, size_t)>& touch);
    std::vector<int> query(const QRectF& rect) const;
    // Indices of the nodes whose rotated bounds contain `point`.
    std::vector<int> queryPoint(const QPointF& point) const;
    // Calls `visit(index)` for each node whose rotated bounds meet `rect`,
    // each once, in no particular order, until it returns false; false when
    // it stopped early.
    template <typename Visit>
    bool visit(const QRectF& rect, Visit&& visit) const;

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
    static bool meets(const QRectF& a, const QRectF& b)
    {
        return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
    }
    int cellX(double x) const;
    int cellY(double y) const;
    bool fewEnough(size_t changes, size_t nodes) const;
    // Places `placed` (new indices, ascending) anew and renumbers the other
    // entries by `next` and `at` (`next` empty: unchanged); false, with
    // nothing changed, when one of them lies outside the grid.
    bool replace(const CanvasLayerTree& tree, const std::vector<int>& next, const std::vector<size_t>& at,
                 const std::vector<int>& placed);

    QRectF m_extent;
    double m_cellSize = 1.0;
    int m_columns = 0;
    int m_rows = 0;
    // Cell c holds m_cellItems[m_cellStart[c]] up to m_cellItems[m_cellStart[c + 1]].
    std::vector<int> m_cellStart;
    std::vector<int> m_cellItems;
    std::vector<int> m_huge;
    std::vector<QRectF> m_bounds;
    std::vector<char> m_isIndexed;
    int m_indexed = 0;
    // Query de-duplication stamps, one per node.
    mutable std::vector<unsigned> m_stamps;
    mutable unsigned m_stamp = 0;
    // Kept between rebuilds and updates: fresh memory faulted in on every
    // edit of a large board costs more than the work.
    std::vector<double> m_sides;
    std::vector<int> m_fill;
};

template <typename Visit>
bool CanvasSpatialIndex::visit(const QRectF& rect, Visit&& visit) const
{
    if (m_cellStart.empty() && m_huge.empty())
        return true;
    const QRectF r = rect.normalized();
    if (r.contains(m_extent)) {
        // A view of the whole board (a fit-all): every indexed node meets
        // it, and a scan of the flags beats the cells.
        for (size_t i = 0; i < m_isIndexed.size(); ++i) {
            if (m_isIndexed[i] && !visit(int(i)))
                return false;
        }
        return true;
    }
    for (int i : m_huge) {
        if (meets(m_bounds[size_t(i)], r) && !visit(i))
            return false;
    }
    if (!meets(m_extent, r))
        return true;
    if (++m_stamp == 0) {
        std::fill(m_stamps.begin(), m_stamps.end(), 0);
        m_stamp = 1;
    }
    const int x0 = cellX(r.left()), x1 = cellX(r.right());
    const int y0 = cellY(r.top()), y1 = cellY(r.bottom());
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const size_t cell = size_t(y) * size_t(m_columns) + size_t(x);
            for (int k = m_cellStart[cell]; k < m_cellStart[cell + 1]; ++k) {
                const int i = m_cellItems[size_t(k)];
                unsigned& stamp = m_stamps[size_t(i)];
                if (stamp == m_stamp)
                    continue;
                stamp = m_stamp;
                if (meets(m_bounds[size_t(i)], r) && !visit(i))
                    return false;
            }
        }
    }
    return true;
}

} // namespace quorvane
