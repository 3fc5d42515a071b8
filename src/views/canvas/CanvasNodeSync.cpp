#include "views/canvas/CanvasNodeSync.h"

#include "models/QorCard.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/canvas/CanvasState.h"
#include "views/canvas/CanvasGestures.h"
#include "views/canvas/CanvasImageLoader.h"
#include "views/canvas/CanvasStaticLayer.h"
#include "views/canvas/ReleaseInSlices.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace quorvane {

namespace {

constexpr double lockBadgeSide = 240.0;
constexpr double lockBadgeInset = 56.0;

// A card in a group: the group walks only ever read these.
bool isLinked(const QorCard& card)
{
    const auto& parent = card.parentID();
    return parent && *parent != card.id();
}

} // namespace

CanvasNodeSync::CanvasNodeSync(QObject* owner, QuorvaneViewModel& board, CanvasState& state, CanvasLayerTree& tree,
                               CanvasSpatialIndex& index, CanvasImageLoader& images, CanvasStaticLayer& layer,
                               const CanvasGestures& gestures, const CanvasTurnBudget& budget, QThreadPool& pool,
                               Host host)
    : m_owner(owner),
      m_board(board),
      m_state(state),
      m_tree(tree),
      m_index(index),
      m_images(images),
      m_layer(layer),
      m_gestures(gestures),
      m_turnBudget(budget),
      m_pool(pool),
      m_host(std::move(host))
{
}

CanvasNodeSync::Inputs CanvasNodeSync::currentInputs() const
{
    return {m_board.selectedCardIDs(), m_board.croppingCardID(), m_state.editingCommentID(), m_state.isCanvasLocked()};
}

bool CanvasNodeSync::sync()
{
    const auto& cards = m_board.canvasCards();
    // A sync that only follows the viewport (the end of a pan or a zoom)
    // keeps the nodes, and one after a selection or an edit of a few cards
    // makes only theirs again: remaking 100,000 of them is a stall.
    const bool rebuild = !nodesMatchCards() && !(spliceNodes() && updateNodesInPlace());
    m_inputs = currentInputs();
    if (!rebuild)
        return true;
    // The first showing of a very large board makes its nodes a slice
    // per turn and shows them all at once; so does a change that brings
    // most of them (an undone delete of every card), the cards shown
    // before standing meanwhile.
    const size_t shown = m_tree.nodes().size();
    if (cards.size() >= m_turnBudget.stagedBuildFrom && !m_gestures.active()
        && (shown == 0 || m_staged.active || cards.size() >= 2 * shown)) {
        stageNodes();
        return false;
    }
    rebuildNodes(cards);
    return true;
}

void CanvasNodeSync::dropAll()
{
    m_staged = {};
    ++m_nodeListNumber;
    m_tree.setNodes({});
    m_index.rebuild(m_tree);
    m_layer.noteEveryImageState();
    m_nodesStale = true;
}

void CanvasNodeSync::keepNodeFlags(const QSet<QUuid>& ids, std::vector<char> flags)
{
    NodeFlags& slot = m_nodeFlags[m_olderNodeFlags];
    m_olderNodeFlags = 1 - m_olderNodeFlags;
    slot.ids = ids;
    slot.nodeList = m_nodeListNumber;
    slot.flags = std::move(flags);
}

bool CanvasNodeSync::nodesMatchCards() const
{
    // The same cards in the same order, none written or read anew since,
    // and nothing else a node is made from changed: the nodes stand.
    const auto& cards = m_board.canvasCards();
    if (m_nodesStale || !m_staleIDs.isEmpty() || m_gestures.active() || cards.size() != m_nodeSources.cards.size()
        || cards.size() != m_tree.nodes().size() || m_board.selectedCardIDs() != m_inputs.selection
        || m_board.croppingCardID() != m_inputs.cropping || m_state.isCanvasLocked() != m_inputs.canvasLocked
        || m_state.editingCommentID() != m_inputs.editing || displayOrderChanged())
        return false;
    // The same card objects (read from the list, not from each card); while
    // no record was made or written since, their fields are the same too.
    for (size_t i = 0; i < cards.size(); ++i) {
        if (cards[i].get() != m_nodeSources.cards[i])
            return false;
    }
    if (Record::latestRevision() == m_builtRevision)
        return true;
    for (size_t i = 0; i < cards.size(); ++i) {
        if (cards[i]->revision() != m_nodeSources.revisions[i])
            return false;
    }
    return true;
}

bool CanvasNodeSync::updateNodesInPlace()
{
    const auto& cards = m_board.canvasCards();
    const size_t count = cards.size();
    // Another list, a new stacking of every card or a lock that changes what
    // every card allows: all nodes are made anew.
    if (m_nodesStale || m_gestures.active() || m_staged.active || count != m_nodeSources.cards.size()
        || count != m_tree.nodes().size() || m_state.isCanvasLocked() != m_inputs.canvasLocked || displayOrderChanged())
        return false;
    for (size_t i = 0; i < count; ++i) {
        if (cards[i].get() != m_nodeSources.cards[i])
            return false;
    }
    std::vector<int> changed;
    if (Record::latestRevision() != m_builtRevision) {
        for (size_t i = 0; i < count; ++i) {
            if (cards[i]->revision() != m_nodeSources.revisions[i])
                changed.push_back(int(i));
        }
    }
    // A stamped card stands just above the highest order of the others:
    // an edit may move every stamped card.
    if (!changed.empty() && !m_stampedZ.isEmpty())
        return false;
    const auto add = [this, &changed](const std::optional<QUuid>& id) {
        const int i = id ? m_tree.indexOf(*id) : -1;
        if (i >= 0)
            changed.push_back(i);
    };
    for (const QUuid& id : std::as_const(m_staleIDs))
        add(id);
    if (m_board.croppingCardID() != m_inputs.cropping) {
        add(m_inputs.cropping);
        add(m_board.croppingCardID());
    }
    if (m_state.editingCommentID() != m_inputs.editing) {
        add(m_inputs.editing);
        add(m_state.editingCommentID());
    }
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());

    auto& nodes = m_tree.mutableNodes();
    bool badges = false, playable = false;
    std::vector<int> moved;
    for (int i : changed) {
        const QorCard& card = *cards[size_t(i)];
        CanvasLayerNode& node = nodes[size_t(i)];
        CanvasLayerNode made = remakeNode(card, {});
        made.z = node.z; // set with the lift below
        // A gesture moved its nodes without the index: theirs is out of date.
        if (made.frame != node.frame || made.angle != node.angle || made.drawable != node.drawable
            || m_staleIDs.contains(made.id))
            moved.push_back(i);
        badges = badges || made.locked || node.locked;
        playable = playable || made.kind == CanvasNodeKind::image || made.kind == CanvasNodeKind::video
            || node.kind == CanvasNodeKind::image || node.kind == CanvasNodeKind::video;
        if (made.createdMs != node.createdMs || baseZ(card) != m_nodeSources.baseZ[size_t(i)])
            m_baseOrderStale = true;
        node = std::move(made);
        m_layer.noteImageState(size_t(i));
        m_nodeSources.revisions[size_t(i)] = card.revision();
        m_nodeSources.baseZ[size_t(i)] = baseZ(card);
        const CardPtr& shared = cards[size_t(i)];
        std::erase(m_linkedCards, shared);
        if (isLinked(card))
            m_linkedCards.push_back(shared);
    }

    // The lift: the lifted cards stand in front of all others, in the order
    // they stood, from the highest base z + 1 up; every other card at its
    // base z, in the order of the base z. Two passes over the node orders
    // and no sort: lifting or dropping every card of a large board is as
    // cheap per card as one.
    QSet<QUuid> lifted = liftedIDs(groupLinks());
    const std::vector<char>& isLifted = nodeFlags(lifted);
    bool restacked = false;
    const auto setZ = [&nodes, &restacked](int i, double z) {
        if (nodes[size_t(i)].z != z) {
            nodes[size_t(i)].z = z;
            restacked = true;
        }
    };
    std::vector<int> order;
    order.reserve(count);
    for (int i : baseOrder()) {
        if (!isLifted[size_t(i)]) {
            order.push_back(i);
            setZ(i, m_nodeSources.baseZ[size_t(i)]);
        }
    }
    if (!lifted.isEmpty()) {
        double z = count ? *std::max_element(m_nodeSources.baseZ.begin(), m_nodeSources.baseZ.end()) : 0.0;
        // The draw order still has the lifted nodes by the z they had.
        for (int i : m_tree.drawOrder()) {
            if (isLifted[size_t(i)]) {
                order.push_back(i);
                setZ(i, ++z);
            }
        }
    }
    m_liftedIDs = std::move(lifted);
    m_staleIDs.clear();
    m_builtRevision = Record::latestRevision();
    if (changed.empty() && !restacked)
        return true;

    m_tree.setDrawOrder(std::move(order));
    if (!moved.empty() && !m_index.refresh(m_tree, moved))
        m_index.rebuild(m_tree);
    if (playable)
        findLargestPlayableSide();
    if (badges)
        updateLockBadges();
    return true;
}

bool CanvasNodeSync::spliceNodes()
{
    const auto& cards = m_board.canvasCards();
    const size_t shown = m_tree.nodes().size();
    // Stamped cards stand above the highest order of the others, which a
    // card gone or come may move: every node is made anew then.
    if (m_nodesStale || m_gestures.active() || m_staged.active || shown != m_nodeSources.cards.size()
        || m_state.isCanvasLocked() != m_inputs.canvasLocked || !m_stampedZ.isEmpty() || displayOrderChanged())
        return false;
    // Most of the cards coming back (an undone delete of every card) are
    // made in stages.
    if (cards.size() >= m_turnBudget.stagedBuildFrom && cards.size() >= 2 * shown)
        return false;
    // A large delete: the few nodes left are made anew, and the many gone
    // are let go in later turns.
    if (shown >= cards.size() + canvasLargeDropFrom)
        return false;
    const auto& was = m_nodeSources.cards;
    size_t same = 0;
    while (same < shown && same < cards.size() && cards[same].get() == was[same])
        ++same;
    if (same == shown && same == cards.size())
        return true;
    // One walk down both lists: a card that is not the next node's is looked
    // up, so a change of a few cards costs a few lookups.
    std::vector<int> next(shown, -1);
    for (size_t i = 0; i < same; ++i)
        next[i] = int(i);
    std::vector<size_t> at;
    size_t i = same;
    for (size_t j = same; j < cards.size(); ++j) {
        const QorCard* card = cards[j].get();
        if (i < shown && was[i] == card) {
            next[i++] = int(j);
            continue;
        }
        const int k = m_tree.indexOf(card->id());
        if (k < 0) {
            at.push_back(j);
            continue;
        }
        // A card moved back in the list, or read anew as another object.
        if (size_t(k) < i || was[size_t(k)] != card)
            return false;
        i = size_t(k);
        next[i++] = int(j);
    }
    const size_t staying = cards.size() - at.size();
    const size_t leaving = shown - staying;
    if (leaving >= canvasLargeDropFrom)
        return false;
    if (at.size() > 1) {
        QSet<QUuid> coming;
        coming.reserve(qsizetype(at.size()));
        for (size_t j : at) {
            if (coming.contains(cards[j]->id()))
                return false;
            coming.insert(cards[j]->id());
        }
    }

    const auto playable = [](CanvasNodeKind kind) {
        return kind == CanvasNodeKind::image || kind == CanvasNodeKind::video;
    };
    const auto side = [](const CanvasLayerNode& node) { return std::min(node.frame.width(), node.frame.height()); };
    bool badges = false, video = false;
    // The largest playable side is looked for again only when its card went.
    bool largestGone = false;
    const auto& nodes = m_tree.nodes();
    for (size_t o = 0; o < shown && leaving > 0; ++o) {
        if (next[o] >= 0)
            continue;
        const CanvasLayerNode& node = nodes[o];
        badges = badges || node.locked;
        largestGone = largestGone || (playable(node.kind) && side(node) >= m_largestPlayableSide);
        // Its loads are dropped with its image state.
        m_images.forget(node.id);
        m_layer.noteLeaving(o);
    }
    if (leaving > 0) {
        std::erase_if(m_linkedCards, [this, &next](const CardPtr& card) {
            const int k = m_tree.indexOf(card->id());
            return k >= 0 && next[size_t(k)] < 0;
        });
    }
    std::vector<CanvasLayerNode> made;
    made.reserve(at.size());
    NodeSources sources;
    sources.reserve(at.size());
    for (size_t j : at) {
        const QorCard& card = *cards[j];
        const CanvasLayerNode& node = made.emplace_back(remakeNode(card, {}));
        badges = badges || node.locked;
        if (playable(node.kind))
            m_largestPlayableSide = std::max(m_largestPlayableSide, side(node));
        video = video || node.kind == CanvasNodeKind::video;
        sources.cards.push_back(&card);
        sources.revisions.push_back(card.revision());
        sources.baseZ.push_back(baseZ(card));
        if (isLinked(card))
            m_linkedCards.push_back(cards[j]);
    }
    ++m_nodeListNumber;
    m_tree.splice(next, at, std::move(made));
    spliceValues(m_nodeSources.cards, next, at, std::move(sources.cards));
    spliceValues(m_nodeSources.revisions, next, at, std::move(sources.revisions));
    spliceValues(m_nodeSources.baseZ, next, at, std::move(sources.baseZ));
    m_layer.spliceImageStates(next, at);
    for (size_t j : at)
        m_layer.noteImageState(j);
    // The order with nothing lifted: the staying nodes keep theirs, the new
    // ones merged in by their base z.
    if (!m_baseOrderStale && m_baseOrder.size() == shown) {
        size_t kept = 0;
        for (int o : m_baseOrder) {
            if (next[size_t(o)] >= 0)
                m_baseOrder[kept++] = next[size_t(o)];
        }
        m_baseOrder.resize(kept);
        const auto& base = m_nodeSources.baseZ;
        const auto& spliced = m_tree.nodes();
        const auto before = [&base, &spliced](int a, int b) {
            const auto behind = [&base, &spliced](int x, int y) {
                return CanvasStacking::hitsBefore(base[size_t(y)], spliced[size_t(y)].createdMs, base[size_t(x)],
                                                  spliced[size_t(x)].createdMs);
            };
            if (behind(a, b))
                return true;
            if (behind(b, a))
                return false;
            return a < b;
        };
        for (size_t j : at)
            m_baseOrder.push_back(int(j));
        std::sort(m_baseOrder.begin() + std::ptrdiff_t(kept), m_baseOrder.end(), before);
        std::inplace_merge(m_baseOrder.begin(), m_baseOrder.begin() + std::ptrdiff_t(kept), m_baseOrder.end(),
                           before);
    } else {
        m_baseOrderStale = true;
    }
    // A few cards gone or come: their entries only.
    if (!m_index.splice(m_tree, next, at))
        m_index.rebuild(m_tree);
    if (largestGone)
        findLargestPlayableSide();
    else if (video && m_host.prepareVideoPlayback)
        m_host.prepareVideoPlayback();
    if (badges)
        updateLockBadges();
    return true;
}

std::vector<CanvasNodeSync::CardPtr> CanvasNodeSync::linkedCards(const std::vector<CardPtr>& cards)
{
    std::vector<CardPtr> linked;
    for (const auto& card : cards) {
        if (isLinked(*card))
            linked.push_back(card);
    }
    return linked;
}

GroupHierarchy CanvasNodeSync::groupLinks() const
{
    return GroupHierarchy(m_linkedCards);
}

QSet<QUuid> CanvasNodeSync::liftedIDs(const GroupHierarchy& links) const
{
    const QSet<QUuid>& selected = m_board.selectedCardIDs();
    if (selected.isEmpty())
        return {};
    // No groups: the selection alone (every card of it is a root).
    if (!links.hasLinks())
        return selected;
    const QSet<QUuid> roots = links.rootSelectedIDs(selected);
    QSet<QUuid> lifted = roots;
    lifted.unite(links.allDescendants(roots));
    return lifted;
}

const std::vector<char>& CanvasNodeSync::nodeFlags(const QSet<QUuid>& ids)
{
    const size_t count = m_tree.nodes().size();
    // Sets shared with the board's compare by their data first.
    for (NodeFlags& slot : m_nodeFlags) {
        if (slot.nodeList == m_nodeListNumber && slot.flags.size() == count && slot.ids == ids) {
            // An equal set of another make is kept, so that the next
            // question about it is answered by its data at once.
            slot.ids = ids;
            return slot.flags;
        }
    }
    NodeFlags& slot = m_nodeFlags[m_olderNodeFlags];
    m_olderNodeFlags = 1 - m_olderNodeFlags;
    slot.ids = ids;
    slot.nodeList = m_nodeListNumber;
    slot.flags.assign(count, 0);
    for (const QUuid& id : ids) {
        const int i = m_tree.indexOf(id);
        if (i >= 0)
            slot.flags[size_t(i)] = 1;
    }
    return slot.flags;
}

const std::vector<int>& CanvasNodeSync::baseOrder()
{
    if (!m_baseOrderStale && m_baseOrder.size() == m_tree.nodes().size())
        return m_baseOrder;
    const auto& nodes = m_tree.nodes();
    const auto& base = m_nodeSources.baseZ;
    m_baseOrder.resize(nodes.size());
    for (size_t i = 0; i < m_baseOrder.size(); ++i)
        m_baseOrder[i] = int(i);
    // As the draw order sorts them: back to front, ties in node order.
    const auto behind = [&nodes, &base](int a, int b) {
        return CanvasStacking::hitsBefore(base[size_t(b)], nodes[size_t(b)].createdMs, base[size_t(a)],
                                          nodes[size_t(a)].createdMs);
    };
    if (!std::is_sorted(m_baseOrder.begin(), m_baseOrder.end(), behind))
        std::stable_sort(m_baseOrder.begin(), m_baseOrder.end(), behind);
    m_baseOrderStale = false;
    return m_baseOrder;
}

void CanvasNodeSync::rebuildNodes(const std::vector<CardPtr>& cards)
{
    m_staged = {};
    const quint64 revision = Record::latestRevision();
    std::vector<CardPtr> linked = linkedCards(cards);
    QSet<QUuid> lifted = liftedIDs(GroupHierarchy(linked));
    const QHash<QUuid, double> liftedZ = prepareNodes(cards, lifted);
    std::vector<CanvasLayerNode> nodes;
    nodes.reserve(cards.size());
    NodeSources sources;
    sources.reserve(cards.size());
    for (const auto& card : cards) {
        nodes.push_back(remakeNode(*card, liftedZ));
        sources.cards.push_back(card.get());
        sources.revisions.push_back(card->revision());
        sources.baseZ.push_back(baseZ(*card));
    }
    CanvasLayerTree tree;
    tree.setNodes(std::move(nodes));
    CanvasSpatialIndex index;
    index.rebuild(tree);
    installNodes(std::move(tree), std::move(index), std::move(sources), std::move(lifted), std::move(linked),
                 revision);
}

void CanvasNodeSync::findLargestPlayableSide()
{
    m_largestPlayableSide = 0.0;
    bool video = false;
    for (const auto& node : m_tree.nodes()) {
        if (node.kind == CanvasNodeKind::image || node.kind == CanvasNodeKind::video)
            m_largestPlayableSide = std::max(m_largestPlayableSide, std::min(node.frame.width(), node.frame.height()));
        video |= node.kind == CanvasNodeKind::video;
    }
    // A video on the board: its first play should not wait for the media backend.
    if (video && m_host.prepareVideoPlayback)
        m_host.prepareVideoPlayback();
}

void CanvasNodeSync::installNodes(CanvasLayerTree&& tree, CanvasSpatialIndex&& index, NodeSources sources,
                              QSet<QUuid> lifted, std::vector<CardPtr> linked, quint64 builtRevision)
{
    ++m_nodeBuildCount;
    ++m_nodeListNumber;
    m_tree.adoptNodes(std::move(tree));
    m_index = std::move(index);
    // What a large board's nodes held is let go later, each part in a turn
    // of its own: freeing 100,000 of them took as long as the rest of a
    // delete of every card.
    const auto dropLater = [this](auto&& old, int afterMs) {
        using Held = std::decay_t<decltype(old)>;
        QTimer::singleShot(afterMs, m_owner, [held = std::make_shared<Held>(std::move(old))] {});
    };
    if (tree.nodes().size() >= canvasLargeDropFrom) {
        // The nodes themselves a slice a turn: freeing 100,000 at once was
        // a stall of its own.
        releaseInSlices(m_owner, std::move(tree.mutableNodes()), 60);
        dropLater(std::move(tree), 60);
    }
    m_images.keepOnly(m_tree);
    m_nodeSources = std::move(sources);
    m_baseOrderStale = true;
    m_liftedIDs = std::move(lifted);
    m_linkedCards = std::move(linked);
    m_layer.noteEveryImageState();
    findLargestPlayableSide();
    m_builtRevision = builtRevision;
    m_nodesStale = false;
    // A gesture under way keeps the geometry it gave its cards' nodes.
    m_staleIDs = m_gestures.active() ? m_gestures.movingIDs() : QSet<QUuid>();
    updateLockBadges();
}

void CanvasNodeSync::updateLockBadges()
{
    auto& badges = m_tree.overlays().lockBadges;
    badges.clear();
    if (m_state.isCanvasLocked())
        return;
    for (const auto& node : m_tree.nodes()) {
        if (!node.locked || node.hidden || !node.drawable)
            continue;
        badges.emplace_back(node.id, QRectF(node.frame.x() + node.frame.width() - lockBadgeSide - lockBadgeInset,
                                            node.frame.y() + lockBadgeInset, lockBadgeSide, lockBadgeSide));
    }
}

} // namespace quorvane
