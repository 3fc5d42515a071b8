#pragma once

#include "canvas/CanvasNodeImage.h"

#include <QColor>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUuid>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quorvane {

enum class CanvasNodeKind { image, video, group, comment, palette, text, other };

// How a text note is drawn: the computed style, not pixels.
struct CanvasNoteStyle {
    QString text;
    QString fontFamily; // empty: the system font
    double fontSize = 16.0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor textColor = Qt::white;
    QColor backgroundColor; // invalid: none
    int cornerStyle = 0;    // as stored; CanvasNoteLayout::cornerRadius reads it
    Qt::Alignment alignment = Qt::AlignLeft;
    bool operator==(const CanvasNoteStyle&) const = default;
};

// One card on the canvas as plain values: what the renderer draws and the
// hit test walks. Geometry is in canvas points.
struct CanvasLayerNode {
    // What a zoomed-out frame reads of every card comes first, within one
    // cache line: frame, angle, kind, flags and image.
    QRectF frame;
    double angle = 0.0;
    std::shared_ptr<const CanvasNodeImage> image;
    CanvasNodeKind kind = CanvasNodeKind::other;
    bool hidden = false;
    // False for zero, negative or non-finite sizes: never drawn, indexed or hit.
    bool drawable = true;
    bool locked = false;
    bool selectable = false;
    QUuid id;
    double z = 0.0;
    qint64 createdMs = 0; // breaks z ties: the newer card is in front
    // The level of detail shown (none until an image arrives); `image` is its image.
    std::optional<int> level;
    QColor fill; // group colour, or the placeholder until an image arrives
    // A comment's style, apart: few cards are comments, and a large board
    // keeps a node per card.
    std::shared_ptr<const CanvasNoteStyle> note;
};

// A selected card's outline: its frame turned by its angle about its centre,
// with the bounds of that. Plain values: selecting every card of a large
// board makes no polygon, the renderer makes those in view.
struct CanvasOutline {
    QRectF frame;
    double angle = 0.0;
    QRectF bounds;

    static CanvasOutline of(const QRectF& frame, double angle);
    bool operator==(const CanvasOutline&) const = default;
};

// The overlays drawn over the cards: fixed arrays, only shown, hidden and
// reshaped. Canvas coordinates except the marquee and guides (view points).
struct CanvasOverlays {
    std::vector<CanvasOutline> selectionOutlines;
    std::optional<QRectF> groupBox;
    std::array<std::optional<QRectF>, 8> handles; // centred on the handle points
    double handleAngle = 0.0; // radians: a single card's turn, 0 for a group
    std::array<std::optional<QRectF>, 8> handleHitAreas;
    std::array<std::optional<QRectF>, 4> rotationZones;
    std::optional<QRectF> marquee;
    std::vector<double> guideXs; // view x of vertical guides
    std::vector<double> guideYs;
    std::vector<bool> guideXIsCenter; // a centre line: dashed
    std::vector<bool> guideYIsCenter;
    // Lock badges of locked, visible cards (canvas rects, one per card).
    std::vector<std::pair<QUuid, QRectF>> lockBadges;
};

// Stacking of card layers.
namespace CanvasStacking {

inline constexpr double groupZ = -100.0;

struct Entry {
    QUuid id;
    double baseZ = 0.0;
    double currentZ = 0.0;
    qint64 createdMs = 0;
};

// -100 for a group, else the card's orderIndex.
double baseZ(bool isGroup, qint64 orderIndex);
// Lifts the cards of `lifted` (the selection's roots and their descendants)
// in front of every card: base + 1, + 2, ... above the highest base z, in
// their current z order (ties within 0.0001: the older first).
QHash<QUuid, double> selectedFrontZMap(const std::vector<Entry>& cards, const QSet<QUuid>& lifted);
// The lifted cards put in the order they stand in front: by current z, ties
// within 0.0001 the older first. The k-th (from 0) takes the highest base z
// of all cards + 1 + k.
void orderLifted(std::vector<Entry>& lifted);
// Front-to-back order of hit tests: higher z first; within 0.0001 the newer first.
bool hitsBefore(double zA, qint64 createdA, double zB, qint64 createdB);

} // namespace CanvasStacking

// Moves `values` (one per node) through a change of the card list as
// CanvasLayerTree::splice does: value i to next[i] or away at -1, `made` put
// in at the ascending indices `at`.
template <typename T>
void spliceValues(std::vector<T>& values, const std::vector<int>& next, const std::vector<size_t>& at,
                  std::vector<T> made)
{
    size_t kept = 0;
    while (kept < values.size() && next[kept] >= 0)
        ++kept;
    for (size_t read = kept; read < values.size(); ++read) {
        if (next[read] >= 0)
            values[kept++] = std::move(values[read]);
    }
    values.erase(values.begin() + std::ptrdiff_t(kept), values.end());
    const size_t total = kept + made.size();
    values.resize(total);
    // From the back: the staying values move up past each new one.
    size_t read = kept, write = total;
    for (size_t k = made.size(); k-- > 0;) {
        while (write > at[k] + 1)
            values[--write] = std::move(values[--read]);
        values[--write] = std::move(made[k]);
    }
}

// The layer tree: one node per canvas card, in the board's list order, plus
// the overlays and the draw order. Main thread only.
class CanvasLayerTree {
public:
    const std::vector<CanvasLayerNode>& nodes() const { return m_nodes; }
    std::vector<CanvasLayerNode>& mutableNodes() { return m_nodes; }
    int indexOf(const QUuid& id) const { return m_index.value(id, -1); }
    const CanvasLayerNode* node(const QUuid& id) const;
    CanvasLayerNode* mutableNode(const QUuid& id);

    // Replaces the nodes (keeps nothing of the previous ones). With
    // Order::later the draw order waits for the caller's updateDrawOrder (a
    // large build makes the two in turns of their own).
    enum class Order { now, later };
    void setNodes(std::vector<CanvasLayerNode> nodes, Order order = Order::now);
    // Takes the nodes, with their lookup and draw order, of a tree built
    // apart; the overlays stay. `built` is left with the previous ones, for
    // the caller to drop when it suits.
    void adoptNodes(CanvasLayerTree&& built);
    // Recomputes the back-to-front draw order after z or membership changes.
    void updateDrawOrder();
    // Puts the nodes whose z changed back in their place in the draw order
    // (the others keep theirs), as updateDrawOrder would, without sorting
    // every node again.
    void restack(const std::vector<int>& moved);
    // Takes a draw order made by the caller (every node index once, back to
    // front, as updateDrawOrder would order them).
    void setDrawOrder(std::vector<int> order);
    // Takes a change of the card list in place: node i goes to index
    // next[i], or leaves at -1 (those staying keep their order), and `made`
    // come in at the ascending indices `at`. The lookup follows; the draw
    // order keeps the staying nodes in theirs and puts the new ones in by
    // their z. Only the nodes after the first change move, in the memory
    // they had: remaking a large board's nodes for one card was the stall.
    void splice(const std::vector<int>& next, const std::vector<size_t>& at, std::vector<CanvasLayerNode> made);
    // Node indices back to front.
    const std::vector<int>& drawOrder() const { return m_drawOrder; }
    // Position of each node in the draw order (for sorting a query result).
    const std::vector<int>& drawRank() const { return m_drawRank; }
    // Node indices front to back, drawable nodes only.
    std::vector<int> hitOrder() const;

    CanvasOverlays& overlays() { return m_overlays; }
    const CanvasOverlays& overlays() const { return m_overlays; }

    // Moves on with every change that alters the drawn cards (not overlays):
    // keys the cached static layer.
    quint64 contentGeneration() const { return m_contentGeneration; }
    void bumpContent() { ++m_contentGeneration; }

private:
    // Back to front, and among nodes neither behind the other the lower index first.
    bool drawsBefore(int a, int b) const;

    std::vector<CanvasLayerNode> m_nodes;
    QHash<QUuid, int> m_index;
    std::vector<int> m_drawOrder;
    std::vector<int> m_drawRank;
    CanvasOverlays m_overlays;
    quint64 m_contentGeneration = 1;
};

} // namespace quorvane
