#pragma once

#include "canvas/CanvasLayerTree.h"
#include "canvas/CanvasSpatialIndex.h"
#include "viewmodels/groups/GroupHierarchy.h"
#include "views/canvas/CanvasTurnBudget.h"

#include <QDateTime>
#include <QHash>
#include <QRectF>
#include <QSet>
#include <QUuid>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class QThreadPool;

namespace quorvane {

class CanvasGestures;
class CanvasImageLoader;
class CanvasState;
class CanvasStaticLayer;
class QorCard;
class QuorvaneViewModel;

// The layer tree kept to the board's canvas cards: nodes kept while only the
// viewport moves; after a selection change or an edit of some cards only
// theirs made again, the draw order merged; cards gone or come spliced in
// place; the selection's lift laid out over the base and draw orders; group
// walks over the cards linked to a group only; a large board's first nodes
// made a slice per turn; display-order dates stacked in front; lock badges.
class CanvasNodeSync {
public:
    using CardPtr = std::shared_ptr<QorCard>;

    // The fewest nodes a turn of a staged build makes.
    static constexpr size_t nodeStageSlice = 1024;

    struct Host {
        // Runs work in a later turn of the event loop, after the timers due.
        std::function<void(std::function<void()>)> inLaterTurn;
        // The staged nodes are in: the view draws them anew and syncs.
        std::function<void()> stagedNodesInstalled;
        // Readies video playback once a video is on the canvas; may be empty.
        std::function<void()> prepareVideoPlayback;
    };

    // What the nodes were last made for, besides the cards themselves.
    struct Inputs {
        QSet<QUuid> selection;
        std::optional<QUuid> cropping;
        std::optional<QUuid> editing;
        bool canvasLocked = false;
    };

    // Per node, what a build made it from.
    struct NodeSources {
        std::vector<const QorCard*> cards;
        std::vector<quint64> revisions;
        std::vector<double> baseZ; // its z when not lifted
        void reserve(size_t count)
        {
            cards.reserve(count);
            revisions.reserve(count);
            baseZ.reserve(count);
        }
    };

    // `owner` carries the timers that free what large builds let go.
    CanvasNodeSync(QObject* owner, QuorvaneViewModel& board, CanvasState& state, CanvasLayerTree& tree,
                   CanvasSpatialIndex& index, CanvasImageLoader& images, CanvasStaticLayer& layer,
                   const CanvasGestures& gestures, const CanvasTurnBudget& budget, QThreadPool& pool, Host host);

    // Brings the nodes to the board's cards as they are; false when a staged
    // build took over, its nodes coming in later turns.
    bool sync();
    // Whether the nodes still stand for the board's canvas cards as they are.
    bool nodesMatchCards() const;
    const Inputs& inputs() const { return m_inputs; }
    // Whether display-order dates came or went since the nodes were stacked.
    bool displayOrderChanged() const;
    // Every node goes; the next sync makes them anew.
    void dropAll();
    // A gesture moved the node apart from its card: the next sync makes it again.
    void nodeMoved(const QUuid& id) { m_staleIDs.insert(id); }

    // Whether the first nodes of a large board are still being made.
    bool isStaging() const { return m_staged.active; }
    // Times every node was made anew.
    int buildCount() const { return m_nodeBuildCount; }
    const NodeSources& sources() const { return m_nodeSources; }
    // The longest shorter side of an image or video card.
    double largestPlayableSide() const { return m_largestPlayableSide; }
    // The group links of the cards the nodes were made from.
    GroupHierarchy groupLinks() const;
    // Per node, whether its card is in `ids`; made once per set and list of
    // nodes, so that the lift and the outlines of a large selection read
    // each card's lookup once between them.
    const std::vector<char>& nodeFlags(const QSet<QUuid>& ids);
    // The flags of `ids` as a walk over the nodes in order found them.
    void keepNodeFlags(const QSet<QUuid>& ids, std::vector<char> flags);

private:
    // The first nodes of a board of CanvasTurnBudget::stagedBuildFrom cards
    // or more, made a slice per turn from the inputs below; any of them
    // changing starts it again.
    struct StagedNodes {
        bool active = false;
        quint64 number = 0;
        quint64 cardsGeneration = 0;
        QSet<QUuid> selection;
        std::optional<QUuid> cropping;
        std::optional<QUuid> editing;
        bool canvasLocked = false;
        quint64 revision = 0; // Record::latestRevision() when it began
        QSet<QUuid> lifted;
        std::vector<CardPtr> linked;
        QHash<QUuid, double> liftedZ;
        std::vector<CanvasLayerNode> nodes;
        NodeSources sources; // of the nodes made so far
        std::optional<CanvasLayerTree> tree;    // once every node is made
        bool ordered = false;                   // the tree's draw order made
        std::optional<CanvasSpatialIndex> index;
        CanvasSpatialIndex room; // the index's memory, readied meanwhile
    };
    struct NodeFlags {
        QSet<QUuid> ids;
        quint64 nodeList = 0;
        std::vector<char> flags;
    };

    Inputs currentInputs() const;
    // Brings the nodes up to date in place when the same cards stand in the
    // same order: only the cards written since, those whose lift or hiding
    // changed and those a gesture moved are made again. False when every
    // node must be made anew.
    bool updateNodesInPlace();
    // Brings the nodes to a card list that differs from theirs only by cards
    // gone and cards come (the rest the same objects in the same order): the
    // nodes of those gone leave, those come are made and put in their places,
    // the rest stay as they are. False when the lists differ otherwise, or
    // so much that the nodes are better made anew.
    bool spliceNodes();
    void rebuildNodes(const std::vector<CardPtr>& cards);
    void installNodes(CanvasLayerTree&& tree, CanvasSpatialIndex&& index, NodeSources sources, QSet<QUuid> lifted,
                      std::vector<CardPtr> linked, quint64 builtRevision);
    void findLargestPlayableSide();
    void updateLockBadges();
    // The cards of `cards` linked to a parent group: all a group walk needs.
    static std::vector<CardPtr> linkedCards(const std::vector<CardPtr>& cards);
    // The selection's roots and their descendants under `links`: drawn in
    // front of the rest.
    QSet<QUuid> liftedIDs(const GroupHierarchy& links) const;
    const std::vector<int>& baseOrder();
    // Building (CanvasNodeSync_Build.cpp).
    CanvasLayerNode makeNode(const QorCard& card, const QHash<QUuid, double>& lifted) const;
    // Palette cards draw their colours, not a thumbnail: one picture per
    // colour list and proportions.
    std::shared_ptr<const CanvasNodeImage> paletteImage(const QorCard& card) const;
    // The stacking of a build: display-order dates stamped, the selection's
    // lifted z.
    QHash<QUuid, double> prepareNodes(const std::vector<CardPtr>& cards, const QSet<QUuid>& lifted);
    // A card's node, keeping the old node's image and a gesture's geometry.
    CanvasLayerNode remakeNode(const QorCard& card, const QHash<QUuid, double>& liftedZ) const;
    // The staged first build (see StagedNodes).
    bool stagedInputsHold() const;
    void stageNodes();
    void continueStaging(quint64 number);
    // Drawing order: stored order, with display-order dates in front.
    void stampDisplayOrder(const std::vector<CardPtr>& cards);
    double baseZ(const QorCard& card) const;

    QObject* m_owner;
    QuorvaneViewModel& m_board;
    CanvasState& m_state;
    CanvasLayerTree& m_tree;
    CanvasSpatialIndex& m_index;
    CanvasImageLoader& m_images;
    CanvasStaticLayer& m_layer;
    const CanvasGestures& m_gestures;
    const CanvasTurnBudget& m_turnBudget;
    QThreadPool& m_pool;
    Host m_host;

    Inputs m_inputs;
    StagedNodes m_staged;
    quint64 m_stagedNumber = 0;
    int m_nodeBuildCount = 0;
    // Per node, the card it was made from, that card's revision then and its base z.
    NodeSources m_nodeSources;
    // The cards lifted in front with the selection when the nodes were made.
    QSet<QUuid> m_liftedIDs;
    // Node indices back to front as they stand with nothing lifted; made
    // again when a node's base z or the nodes change.
    std::vector<int> m_baseOrder;
    bool m_baseOrderStale = true;
    // Moves on whenever the nodes stand for another list of cards.
    quint64 m_nodeListNumber = 0;
    // The selection's and the lift's (they differ only around groups).
    std::array<NodeFlags, 2> m_nodeFlags;
    size_t m_olderNodeFlags = 0;
    // Of the cards the nodes were made from, those linked to a parent group:
    // few, so that a group walk never reads every card.
    std::vector<CardPtr> m_linkedCards;
    quint64 m_builtRevision = 0; // Record::latestRevision() then
    // The longest shorter side of an image or video card: below the side a
    // card needs to play, at the scale of a fit-all, nothing can play.
    double m_largestPlayableSide = 0.0;
    // Set when the layers were dropped: the next sync makes every node anew.
    bool m_nodesStale = true;
    // Nodes a gesture moved apart from their cards: the next sync makes them again.
    QSet<QUuid> m_staleIDs;
    QHash<QUuid, double> m_stampedZ;
    qsizetype m_lastStampCount = 0;
    QDateTime m_lastStampTop;
    mutable QHash<QString, std::shared_ptr<const CanvasNodeImage>> m_paletteImages;
};

} // namespace quorvane
