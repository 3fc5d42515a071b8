/*
 * Keeps the cards as a flat node list with three tables derived from it: id to index, the
 * back-to-front draw order, and each node's rank in that order. All three hold node indices, so a
 * change of the list must carry through to them: setNodes and adoptNodes replace everything,
 * splice edits in place, and restack re-places nodes whose z changed. Stacking compares z first
 * and creation time within the tolerance, and hit testing reads the draw order backwards.
 */
#include "canvas/CanvasLayerTree.h"

#include "canvas/CanvasGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane {

CanvasOutline CanvasOutline::of(const QRectF& frame, double angle)
{
    return {frame, angle, CanvasGeometry::boundsForRect(frame, angle)};
}

namespace CanvasStacking {

double baseZ(bool isGroup, qint64 orderIndex)
{
    return isGroup ? groupZ : static_cast<double>(orderIndex);
}

QHash<QUuid, double> selectedFrontZMap(const std::vector<Entry>& cards, const QSet<QUuid>& lifted)
{
    QHash<QUuid, double> out;
    if (lifted.isEmpty())
        return out;
    // The lowest double lets boards with only negative z work. The maximum takes in every card,
    // lifted or not: with base z 3, 7 and 5 and the first and last lifted, those two get 8 and 9.
    double base = std::numeric_limits<double>::lowest();
    std::vector<Entry> chosen;
    for (const Entry& entry : cards) {
        base = std::max(base, entry.baseZ);
        if (lifted.contains(entry.id))
            chosen.push_back(entry);
    }
    if (chosen.empty())
        return out;
    // Sorting by current z, not base z, keeps cards that are already lifted in the order they are
    // seen in.
    orderLifted(chosen);
    double z = base;
    for (const Entry& entry : chosen)
        out.insert(entry.id, ++z);
    return out;
}

void orderLifted(std::vector<Entry>& lifted)
{
    std::stable_sort(lifted.begin(), lifted.end(), [](const Entry& a, const Entry& b) {
        if (a.currentZ < b.currentZ - CanvasGeometry::epsilon)
            return true;
        if (std::abs(a.currentZ - b.currentZ) <= CanvasGeometry::epsilon)
            return a.createdMs < b.createdMs;
        return false;
    });
}

bool hitsBefore(double zA, qint64 createdA, double zB, qint64 createdB)
{
    // With equal times too, this is false both ways round: neither card is in front, and callers
    // need a tie-break of their own.
    if (std::abs(zA - zB) <= CanvasGeometry::epsilon)
        return createdA > createdB;
    return zA > zB;
}

} // namespace CanvasStacking

const CanvasLayerNode* CanvasLayerTree::node(const QUuid& id) const
{
    const int i = indexOf(id);
    return i < 0 ? nullptr : &m_nodes[size_t(i)];
}

// A change made through the pointer touches neither the draw order nor the content generation;
// after changing z, restack brings both up to date. The pointer goes into m_nodes, so it must not
// be kept across setNodes or splice.
CanvasLayerNode* CanvasLayerTree::mutableNode(const QUuid& id)
{
    const int i = indexOf(id);
    return i < 0 ? nullptr : &m_nodes[size_t(i)];
}

void CanvasLayerTree::setNodes(std::vector<CanvasLayerNode> nodes, Order order)
{
    m_nodes = std::move(nodes);
    m_index.clear();
    m_index.reserve(int(m_nodes.size()));
    for (size_t i = 0; i < m_nodes.size(); ++i)
        m_index.insert(m_nodes[i].id, int(i));
    // With Order::later the draw order and rank still describe the previous nodes, so they must
    // not be read before updateDrawOrder has run.
    if (order == Order::now)
        updateDrawOrder();
    bumpContent();
}

void CanvasLayerTree::adoptNodes(CanvasLayerTree&& built)
{
    // Swapping copies no node. The generation is not taken from the built tree but moves on from
    // this one's, so a cached layer sees a change.
    m_nodes.swap(built.m_nodes);
    m_index.swap(built.m_index);
    m_drawOrder.swap(built.m_drawOrder);
    m_drawRank.swap(built.m_drawRank);
    bumpContent();
}

void CanvasLayerTree::updateDrawOrder()
{
    m_drawOrder.resize(m_nodes.size());
    for (size_t i = 0; i < m_nodes.size(); ++i)
        m_drawOrder[i] = int(i);
    // Back to front is the hit order reversed.
    const auto behind = [this](int a, int b) {
        const auto& na = m_nodes[size_t(a)];
        const auto& nb = m_nodes[size_t(b)];
        return CanvasStacking::hitsBefore(nb.z, nb.createdMs, na.z, na.createdMs);
    };
    // Cards mostly come in their stacking order already: one look saves the sort.
    if (!std::is_sorted(m_drawOrder.begin(), m_drawOrder.end(), behind))
        std::stable_sort(m_drawOrder.begin(), m_drawOrder.end(), behind);
    // The rank is the draw order inverted: order {2, 0, 1} gives ranks {1, 2, 0}.
    m_drawRank.resize(m_nodes.size());
    for (size_t rank = 0; rank < m_drawOrder.size(); ++rank)
        m_drawRank[size_t(m_drawOrder[rank])] = int(rank);
}

bool CanvasLayerTree::drawsBefore(int a, int b) const
{
    // The order a stable sort of the node indices gives.
    const auto& na = m_nodes[size_t(a)];
    const auto& nb = m_nodes[size_t(b)];
    if (CanvasStacking::hitsBefore(nb.z, nb.createdMs, na.z, na.createdMs))
        return true;
    if (CanvasStacking::hitsBefore(na.z, na.createdMs, nb.z, nb.createdMs))
        return false;
    // The index decides full ties, so a plain std::sort or a merge gives the same result as the
    // stable sort in updateDrawOrder.
    return a < b;
}

void CanvasLayerTree::restack(const std::vector<int>& moved)
{
    if (moved.empty())
        return;
    const auto before = [this](int a, int b) { return drawsBefore(a, b); };
    std::vector<char> isMoved(m_nodes.size(), 0);
    for (int i : moved)
        isMoved[size_t(i)] = 1;
    std::vector<int> kept;
    kept.reserve(m_drawOrder.size());
    for (int i : m_drawOrder) {
        if (!isMoved[size_t(i)])
            kept.push_back(i);
    }
    std::vector<int> placed(moved);
    // Sorted by index first because std::unique drops only neighbouring repeats; a node listed
    // twice would otherwise be drawn twice.
    std::sort(placed.begin(), placed.end());
    placed.erase(std::unique(placed.begin(), placed.end()), placed.end());
    std::sort(placed.begin(), placed.end(), before);
    // The nodes left in place are still in order among themselves.
    m_drawOrder.resize(kept.size() + placed.size());
    // One linear pass instead of a full sort. If node 1 of order {0, 1, 2, 3} rises to the top,
    // kept {0, 2, 3} and placed {1} merge into {0, 2, 3, 1}.
    std::merge(kept.begin(), kept.end(), placed.begin(), placed.end(), m_drawOrder.begin(), before);
    for (size_t rank = 0; rank < m_drawOrder.size(); ++rank)
        m_drawRank[size_t(m_drawOrder[rank])] = int(rank);
    bumpContent();
}

void CanvasLayerTree::setDrawOrder(std::vector<int> order)
{
    // The order must hold each node index once, as the loop below uses the entries as subscripts
    // into the rank.
    m_drawOrder = std::move(order);
    m_drawRank.resize(m_nodes.size());
    for (size_t rank = 0; rank < m_drawOrder.size(); ++rank)
        m_drawRank[size_t(m_drawOrder[rank])] = int(rank);
    bumpContent();
}

void CanvasLayerTree::splice(const std::vector<int>& next, const std::vector<size_t>& at,
                             std::vector<CanvasLayerNode> made)
{
    // Example for the steps below: nodes A, B, C lose B and gain X at the end, so next is {0, -1,
    // 1} and at is {2}. The first changed index is 1, and the list becomes A, C, X. Lookups of
    // leaving nodes go first, while m_nodes still has their ids.
    const size_t before = m_nodes.size();
    size_t first = before; // the first node whose index changes
    for (size_t i = 0; i < before; ++i) {
        if (next[i] != int(i)) {
            first = std::min(first, i);
            if (next[i] < 0)
                m_index.remove(m_nodes[i].id);
        }
    }
    // The indices in at ascend, so the front one is the smallest. A pure append leaves first at
    // the old size and skips the walk over the lookup.
    if (!at.empty())
        first = std::min(first, at.front());
    // Only the lookups of the nodes that stay remain, each taking its new index.
    if (first < before) {
        for (auto it = m_index.begin(); it != m_index.end(); ++it) {
            if (size_t(*it) >= first)
                *it = next[size_t(*it)];
        }
    }
    spliceValues(m_nodes, next, at, std::move(made));
    // This has to follow spliceValues: at counts in the finished list, where these places now hold
    // the new nodes.
    for (size_t i : at)
        m_index.insert(m_nodes[i].id, int(i));

    // The staying nodes keep their order, under their new indices; the new
    // ones merged in where their z puts them.
    size_t kept = 0;
    for (int i : m_drawOrder) {
        // Compacts in place, as kept never passes the entry being read. In the example, draw order
        // {2, 0, 1} becomes {1, 0}.
        if (next[size_t(i)] >= 0)
            m_drawOrder[kept++] = next[size_t(i)];
    }
    m_drawOrder.resize(kept);
    const auto drawn = [this](int a, int b) { return drawsBefore(a, b); };
    for (size_t i : at)
        m_drawOrder.push_back(int(i));
    // The merge needs both halves sorted. The first still is, since staying nodes keep their
    // relative indices and so their tie-breaks.
    std::sort(m_drawOrder.begin() + std::ptrdiff_t(kept), m_drawOrder.end(), drawn);
    std::inplace_merge(m_drawOrder.begin(), m_drawOrder.begin() + std::ptrdiff_t(kept), m_drawOrder.end(), drawn);
    m_drawRank.resize(m_nodes.size());
    for (size_t rank = 0; rank < m_drawOrder.size(); ++rank)
        m_drawRank[size_t(m_drawOrder[rank])] = int(rank);
    bumpContent();
}

std::vector<int> CanvasLayerTree::hitOrder() const
{
    std::vector<int> out;
    out.reserve(m_drawOrder.size());
    // Walking from the front means the first node a caller finds under a point is the topmost one.
    for (auto it = m_drawOrder.rbegin(); it != m_drawOrder.rend(); ++it) {
        if (m_nodes[size_t(*it)].drawable)
            out.push_back(*it);
    }
    return out;
}

} // namespace quorvane
