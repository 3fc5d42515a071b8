#pragma once

#include "canvas/CanvasLayerTree.h"
#include "canvas/CanvasLevelOfDetail.h"
#include "canvas/CanvasSpatialIndex.h"
#include "media/async/WorkerDelivery.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/time/Scheduler.h"
#include "viewmodels/canvas/CanvasState.h"
#include "viewmodels/groups/GroupHierarchy.h"
#include "viewmodels/history/CanvasCardSnapshot.h"
#include "views/canvas/CanvasPlayback.h"
#include "views/canvas/CanvasRenderer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace quorvane {
class CanvasCropEditor;
class CommentCanvasEditor;
class CommentStyleToolbar;
class QuickMenuOverlay;
class CanvasDropTarget;
class CanvasLayoutTools;
class PasteboardSnapshot;
class CanvasPlayback;
class CanvasThumbnailProgress;
class CanvasToolbar;
class CanvasStatusBadges;
class CanvasGhostIndicator;
class CanvasImportingOverlay;
class CanvasWindowState;
class ThumbnailCache;
}

namespace quorvane {

class CanvasImageProvider;
class Defaults;
class QorCard;
class QuorvaneViewModel;

struct CanvasViewServices {
    Defaults* settings = nullptr;           // "ZoomSensitivity"; none: the default factor
    CanvasImageProvider* images = nullptr;  // none: cards show placeholders
    Scheduler* scheduler = nullptr;         // none: the shared scheduler
    NotificationCenter* notifications = nullptr; // none: the board's centre
    // Copies cards to the clipboard (Ctrl+C); none: nothing is copied.
    std::function<void(const std::vector<std::shared_ptr<QorCard>>&)> copyCards;
    // Pastes at a canvas point and returns the identifiers it inserted, and
    // those of cards it is still making.
    std::function<QSet<QUuid>(QPointF canvasPoint)> pasteAt;
    // The pre-building pass whose progress shows on the canvas; none: hidden.
    ThumbnailCache* thumbnailProgress = nullptr;
    // Leaves canvas mode (the toolbar's sidebar button); none: no button.
    std::function<void()> leaveCanvas;
    // Restarts the thumbnail pre-building pass over the canvas cards.
    std::function<void(const std::vector<std::shared_ptr<QorCard>>&)> restartThumbnailPass;
    // Makes the cards of a drop and calls back on the main thread; none: the
    // canvas refuses drops.
    std::function<void(const PasteboardSnapshot&, std::function<void(std::vector<std::shared_ptr<QorCard>>)>)>
        createDroppedCards;
    // Packs several dropped cards; none: each is centred on the drop point.
    CanvasLayoutTools* layoutTools = nullptr;
    // The background menu's "Add Files": the dialog, then an import placed at
    // the canvas point; none: the entry does nothing.
    std::function<void(QPointF canvasPoint)> addFilesAt;
    // Ghost mode, for the background menu's entry; none: never on.
    std::function<bool()> isGhostMode;
    std::function<void()> toggleGhostMode;
    // Ghost mode and its indicator; none: neither is shown.
    CanvasWindowState* window = nullptr;
    // The explorer's presentation of a folder's images; none: nothing happens.
    std::function<void(const std::vector<QUuid>&)> presentCards;
    // Readies video playback once a video is on the canvas, so that its first
    // play is quick; none: the first play readies it.
    std::function<void()> prepareVideoPlayback;
};

// The canvas of canvas mode: one widget that keeps the board's canvas cards
// as a layer tree of plain values and draws it through a renderer, with the
// viewport input, selection, gestures (move, resize, rotate, marquee,
// opacity) recorded as one undo entry each, and the canvas keys.
//
// Syncs with the board at most once per event-loop turn. Card images come
// through a provider at the level of detail each card's size on screen asks
// for; off-screen cards fall back to their 64-pixel image under a byte budget.
class CanvasView final : public QWidget {
    Q_OBJECT

public:
    using Services = CanvasViewServices;

    // Notches of a mouse wheel become this many points of scroll, so that the
    // default sensitivity (0.002 per point) zooms about 10 % per notch.
    static constexpr double pointsPerWheelNotch = 50.0;
    // Super and the wheel: 0.05 of opacity per notch, from opaque to the
    // faintest in 18 notches.
    static constexpr double opacityUnitsPerNotch = 5.0;
    static constexpr double dragThreshold = 2.0;   // view points before a press drags
    static constexpr double snapThreshold = 5.0;   // view points
    static constexpr double rightClickSlop = 8.0;  // a right drag shorter than this opens the menu
    static constexpr double zoomDeferredSyncDelay = 0.12;
    static constexpr double interactionEndSyncDelay = 0.02;
    static constexpr double reloadDelay = 0.5;
    static constexpr qint64 defaultImageBudgetBytes = 96LL * 1024 * 1024;
    static constexpr double thumbnailPassDelay = 0.3;
    // The fewest cards a turn of the image pass, and of a staged build, sees.
    static constexpr size_t imagePassSlice = 256;
    static constexpr size_t nodeStageSlice = 1024;
    // From this many nodes or image states, those let go are freed in a later turn.
    static constexpr size_t largeDropFrom = 20000;
    // Up to this many nodes without their image, a frame looks only at them
    // to know whether it is complete; past it, at the nodes in view.
    static constexpr size_t fewLackingImages = 4096;
    // Up to this many selected cards, their outlines look each one up;
    // past it, they are read from the nodes in order.
    static constexpr qsizetype fewSelectedLookups = 64;
    // Past this many selected cards, only those about the view have an outline.
    static constexpr qsizetype largeSelectionOutlines = 4096;
    // A window's visual is chosen when it is made: see-through where a
    // compositor blends it, otherwise painting the canvas's opaque backdrop.
    // For a window not yet made that the canvas will be put in.
    static void setWindowBackdrop(QWidget* window, bool seeThrough);

    CanvasView(QuorvaneViewModel& board, CanvasState& state, Services services = {}, QWidget* parent = nullptr);
    ~CanvasView() override;

    // ---- Layer tree and sync ---------------------------------------------
    const CanvasLayerTree& layerTree() const { return m_tree; }
    const CanvasSpatialIndex& spatialIndex() const { return m_index; }
    void scheduleSync();
    void syncNow();
    bool isSyncPending() const { return m_syncPending; }
    int syncCount() const { return m_syncCount; }
    // Times every node was made anew (the first build, another list of
    // cards); selections and edits of some cards update theirs in place.
    int nodeBuildCount() const { return m_nodeBuildCount; }
    // The canvas rectangle in which cards count as visible (the view grown by
    // 30 % each side, 12 % during a viewport animation).
    QRectF visibleCanvasRect() const;

    // ---- Viewport --------------------------------------------------------
    // The viewport drawn now: an animation's when one runs, else the published one.
    CanvasViewport currentViewport() const;
    QPointF convertViewPointToCanvas(QPointF viewPoint) const;
    void performZoom(double delta, QPointF viewPoint);
    void panBy(QPointF delta);
    // Space: the selection, then the whole board, and so on.
    void fitSelectionOrBoard();
    // Every card but the text cards.
    void fitBoard();
    void frameFirstView();

    // ---- Images ------------------------------------------------------------
    std::optional<int> loadedLevel(const QUuid& id) const;
    int loadsInFlight() const;
    int warmupsInFlight() const { return int(m_warmupInFlight.size()); }
    // Whether the walk asking for the cards' images goes on in a later turn.
    bool isImagePassRunning() const { return m_imagePass.active; }
    // How work over many cards is spread over turns of the event loop: the
    // image pass and the first build of a large board each take at most
    // `milliseconds` a turn once they have seen their slice of cards (the
    // pass a quarter of it in the turn of the sync that starts it), and a
    // board of `stagedBuildFrom` cards or more makes its first nodes so.
    struct TurnBudget {
        qint64 milliseconds = 8;
        size_t stagedBuildFrom = 20000;
        // From this many nodes, the static layer of the first frame on
        // screen after showing is drawn in the sync before its paint.
        size_t drawFirstFrameAheadFrom = 2000;
    };
    void setTurnBudget(TurnBudget budget) { m_turnBudget = budget; }
    // Whether the first nodes of a large board are still being made.
    bool isBuildingNodes() const { return m_staged.active; }
    qint64 offscreenImageBytes() const;
    void setImageBudgetBytes(qint64 bytes) { m_imageBudget = bytes; }
    QThreadPool& imagePool() { return m_pool; }

    // ---- Selection and commands ---------------------------------------------
    // Front to back, rotation aware; locked and text cards block what lies under them.
    std::optional<QUuid> topCardAt(QPointF viewPoint) const;
    // The front-most drawable node containing the canvas point, or -1.
    int hitNode(QPointF canvasPoint) const;
    void selectAll();
    void deleteSelection();
    void copySelection();
    // Pastes at the canvas point under `viewPoint`, selects what was inserted
    // and makes it one undo step, also when it lands later.
    void pasteAt(QPointF viewPoint);
    void clearInteractionState();
    // A text note beside the one selected card, else at the view's centre,
    // opened for typing and selected as soon as it is on the canvas.
    void addTextNote();
    // Shown over the viewport nobody moved yet (origin, actual size), the
    // canvas frames its cards at once when some lie off screen or under the
    // toolbar. Asked for before the first show.
    void frameCardsWhenFirstShown() { m_firstViewPending = true; }
    // The context menu for a right click at `viewPoint` (not shown).
    std::unique_ptr<QMenu> buildContextMenu(QPointF viewPoint);

    // ---- Drawing -------------------------------------------------------------
    void setRenderer(std::unique_ptr<CanvasRenderer> renderer);
    // One complete frame into an image of the widget's size (tests, benchmarks).
    QImage renderFrame();
    bool isStaticLayerValid() const { return m_staticValid; }
    CanvasCropEditor& cropEditor() const { return *m_cropEditor; }
    CanvasToolbar& toolbar() const { return *m_toolbar; }
    CommentCanvasEditor& noteEditor() const { return *m_noteEditor; }
    // The style bar beside the single selected text note; none otherwise.
    CommentStyleToolbar* commentStyleToolbar() const;
    QuickMenuOverlay& quickMenu() const { return *m_quickMenu; }
    CanvasDropTarget& dropTarget() const { return *m_dropTarget; }
    CanvasThumbnailProgress& thumbnailProgress() const { return *m_progress; }
    CanvasStatusBadges& statusBadges() const { return *m_badges; }
    CanvasGhostIndicator& ghostIndicator() const { return *m_ghostIndicator; }
    CanvasImportingOverlay& importingOverlay() const { return *m_importing; }
    // Animated images and videos playing on the canvas.
    CanvasPlayback& playback() const { return *m_playback; }
    // The overlay children from bottom to top, as they are stacked.
    std::vector<QWidget*> overlayStack() const;
    // Forgets the cached static layer: the next frame is drawn cold.
    void dropCachedFrame() { invalidateStatic(); }

signals:
    // Every painted frame; `complete` when every visible image card shows an image.
    void framePainted(bool complete);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct LodState {
        std::optional<int> level;
        CanvasLevelOfDetail::Signature signature;
        quint64 generation = 0;     // of the current load; older loads are dropped
        bool loading = false;
        bool warmup = false;
        int loadingLevel = -1;
        CanvasLevelOfDetail::Signature loadingSignature;
        quint64 lastSeen = 0;       // sync stamp when last visible
        int failures = 0;           // loads in a row that brought no image
        CanvasLevelOfDetail::Signature currentSignature; // the card's at the revision below
        quint64 currentSignatureRevision = 0;
    };

    // The walk over the cards that asks for the images their size on screen
    // needs, on-screen cards first; a long one goes on in later turns.
    struct ImagePass {
        std::vector<char> visible;
        std::vector<char> onScreen;
        quint64 cardsGeneration = 0; // the card list it walks
        bool screenPass = true;
        size_t next = 0;
        bool active = false;
        bool interrupted = false; // by a pan or a zoom, before its end
        quint64 number = 0;
    };

    // What a press leaves for the drag and the release.
    struct Gesture {
        bool adjustingOpacity = false;
        QPointF opacityStart;
        double initialOpacity = 1.0;
        std::optional<QPointF> start; // view point of the press
        bool draggingCards = false;
        bool draggingSelection = false;
        bool resizing = false;
        bool rotating = false;
        bool marqueeFromCard = false;
        bool multiRotate = false;
        std::optional<QUuid> pendingClick;
        std::optional<QUuid> pendingShiftAdd;
        std::optional<CanvasState::CommentEditRequest> pendingEdit;
        std::optional<int> handle;
        std::optional<QRectF> groupBounds;
        std::optional<QPointF> groupCenter;
        QHash<QUuid, QPointF> initialPositions;
        QHash<QUuid, QRectF> initialFrames;
        QHash<QUuid, CanvasCardSnapshot> snapshots;
        QHash<QUuid, double> initialFontSizes;
        QSet<QUuid> movingIDs;
        QSet<QUuid> rootIDs;
        double pointerAngle = 0.0;
        double baseAngle = 0.0;
        struct RotationItem {
            QUuid id;
            QPointF relativeCenter;
            double initialRotation = 0.0;
            QSizeF size;
        };
        std::vector<RotationItem> rotationItems;
        std::vector<QRectF> snapTargets; // the other cards, read once at the press
        bool active() const { return draggingCards || resizing || rotating; }
    };

    using CardPtr = std::shared_ptr<QorCard>;

    // Sync (CanvasView.cpp).
    void observeBoard();
    void observeContext();
    void observeCommands();
    void observeScreen();
    void startThumbnailPassForShow();
    void selectCanvasCards(const Notification& notification);
    // Overlays in their z order over the cards, the importing overlay on top.
    void stackOverlays();
    void refreshScreenOverlays();
    void fadeOverlays(double opacity);
    void makeWindowTranslucent();
    void handlePendingSelections();
    void canvasCardsChanged();
    void recordArrivedPaste();
    void keepKeysOffToolbar();
    // Faults the window's fresh backing store in on a worker, so that the
    // first paint does not take each page's fault on the main thread.
    void warmBackingStore();
    void dropAllLayers();
    // Runs `work` in a later turn of the event loop, after the timers due.
    void inLaterTurn(std::function<void()> work);
    // The same, but not before the first frame after showing is painted:
    // none of the canvas's own work shares the turn that puts it on screen.
    void afterFirstFrame(std::function<void()> work);
    void runAfterFirstFrame();
    CanvasLayerNode makeNode(const QorCard& card, const QHash<QUuid, double>& lifted) const;
    // Whether the nodes still stand for the board's canvas cards as they are.
    bool nodesMatchCards() const;
    // The cards of `cards` linked to a parent group: all a group walk needs.
    static std::vector<CardPtr> linkedCards(const std::vector<CardPtr>& cards);
    // The group links of the cards the nodes were made from.
    GroupHierarchy groupLinks() const;
    // The selection's roots and their descendants under `links`: drawn in
    // front of the rest.
    QSet<QUuid> liftedIDs(const GroupHierarchy& links) const;
    const std::vector<int>& baseOrder();
    // Per node, whether its card is in `ids`; made once per set and list of
    // nodes, so that the lift and the outlines of a large selection read
    // each card's lookup once between them.
    const std::vector<char>& nodeFlags(const QSet<QUuid>& ids);
    // Whether every selected card was found selectable with nothing changed
    // since (the same selection, list, records and lock): a press or a
    // delete on a large selection then looks at no card again.
    bool selectionKnownSelectable() const;
    void noteSelectionSelectable();
    // The stacking of a build: display-order dates stamped, the selection's
    // lifted z.
    QHash<QUuid, double> prepareNodes(const std::vector<CardPtr>& cards, const QSet<QUuid>& lifted);
    // A card's node, keeping the old node's image and a gesture's geometry.
    CanvasLayerNode remakeNode(const QorCard& card, const QHash<QUuid, double>& liftedZ) const;
    void rebuildNodes(const std::vector<CardPtr>& cards);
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
    void installNodes(CanvasLayerTree&& tree, CanvasSpatialIndex&& index, NodeSources sources, QSet<QUuid> lifted,
                      std::vector<CardPtr> linked, quint64 builtRevision);
    void findLargestPlayableSide();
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
    // The staged first build (see StagedNodes).
    bool stagedInputsHold() const;
    void stageNodes();
    void continueStaging(quint64 number);
    // Drawing order: stored order, with display-order dates in front.
    void stampDisplayOrder(const std::vector<CardPtr>& cards);
    double baseZ(const QorCard& card) const;
    bool displayOrderChanged() const;
    void updateOverlays();
    // The outlines of a large selection for the nodes within `rect`.
    void outlineSelectionWithin(const QRectF& rect);
    // Notes (CanvasView_Notes.cpp).
    void updateStyleBar();
    // A note left without text goes: nothing shows it, yet it takes clicks.
    void dropNoteLeftEmpty();
    void updateLockBadges();
    // Keeps the buffers: fresh memory is slow to touch, so frames reuse them.
    void invalidateStatic() { m_staticValid = false; }
    // Images (CanvasView_Images.cpp).
    void updateImages(const std::vector<char>& visible);
    // Walks on for up to `milliseconds` once it has seen its slice of cards.
    void continueImagePass(qint64 milliseconds);
    const CanvasLevelOfDetail::Signature& currentSignature(const QorCard& card, LodState& state);
    // Whether the pass under way may still start a warm-up.
    bool warmupCanStart() const;
    void updateImage(const QorCard& card, CanvasLayerNode& node, bool visible, bool onScreen);
    void scheduleLoad(const QorCard& card, int level, const CanvasLevelOfDetail::Signature& signature, bool highPriority, bool warmup);
    void applyImmediateFallback(const QorCard& card, CanvasLayerNode& node, const CanvasLevelOfDetail::Signature& signature);
    // Shows the card's micro picture of `level` when the store has it; false when not.
    // `state` is the card's own entry, already looked up by the caller: a
    // pass over a large board looks each card up once.
    bool showMicro(const QorCard& card, CanvasLayerNode& node, LodState& state, int level,
                   const CanvasLevelOfDetail::Signature& signature);
    void finishLoad(const QUuid& id, quint64 generation, int level, const CanvasLevelOfDetail::Signature& signature, bool warmup,
                    std::shared_ptr<const CanvasNodeImage> image);
    // Loaded images on their way to the nodes: a worker or two prepare what
    // waits, and the main thread takes every prepared one in one call, so a
    // first show's thousands of images cost a few pool jobs and calls, not
    // two of each per image.
    struct ImageHandoff {
        struct Item {
            QUuid id;
            quint64 generation = 0;
            int level = 0;
            CanvasLevelOfDetail::Signature signature;
            bool warmup = false;
            QImage loaded;                               // before preparing
            std::shared_ptr<const CanvasNodeImage> image; // after
            bool flipX = false, flipY = false, grey = false;
        };
        QMutex mutex;
        std::vector<Item> waiting;  // to prepare, oldest first
        size_t nextWaiting = 0;
        std::vector<Item> prepared; // for the main thread
        int workers = 0;
        bool posted = false;  // a call to take the prepared ones is on its way
        bool stopped = false; // the view dropped it: workers leave
    };
    void handOff(ImageHandoff::Item item);
    void prepareImages(std::shared_ptr<ImageHandoff> handoff, quint64 round);
    void stopHandoff();
    void takePreparedImages();
    void enforceImageBudget(const std::vector<char>& visible);
    // Repaints for loaded images: thousands arriving one by one are shown a
    // few frames a second, not a frame each.
    void showLoadedImages();
    // Playback (CanvasView_Playback.cpp): which cards may play, their frames.
    void updatePlayback();
    // The thumbnail pass's count as the cache has it now, when the panel's
    // pace lets it show (its first showing and the pass's end at once).
    void showThumbnailProgress();
    // The card at node index i if it may play now; a small one only with `anySize`.
    std::optional<CanvasPlayback::Candidate> playbackCandidate(int i, bool anySize) const;
    // The pointer at a view point, for the play buttons.
    void hoverPlayback(QPointF viewPoint);
    void showPlaybackFrame(const QUuid& id, const QImage& frame);
    void playbackReleased(const QUuid& id);
    // A node's image changed: the static layer redraws its rectangle only.
    void imageChanged(const QUuid& id);
    void imageChanged(const QUuid& id, size_t index);
    // Whether the static layer lacks nothing but the images changed since it
    // was drawn.
    bool onlyImagesChanged() const;
    // Draws the rectangles of the changed images into the static layer when
    // nothing else changed since it was drawn; false when a full frame is due.
    bool redrawChangedImages(const CanvasViewport& viewport, const CanvasRenderOptions& options);
    // The board's backdrop: black at 0.9 over what lies under a see-through
    // window; without a compositor that, laid over a dark desktop, opaque.
    QColor backdrop() const;
    bool isSeeThrough() const;
    // Drawing.
    void renderStatic(const CanvasViewport& viewport);
    // The image-smoothing setting: off keeps enlarged pixels sharp.
    bool smoothImages() const { return m_state.imageInterpolation() != ImageInterpolation::none; }
    std::vector<int> liveNodes() const;
    bool allVisibleImagesShown() const;
    // Keeps count of the nodes that should show an image and lack one, so
    // that a frame of the whole board need not look at every node.
    void noteImageState(size_t index);
    void noteEveryImageState();
    // Gestures (CanvasView_Gestures.cpp).
    void pressAt(QPointF viewPoint, Qt::KeyboardModifiers modifiers, int clickCount);
    void dragTo(QPointF viewPoint, Qt::KeyboardModifiers modifiers);
    void releaseAt(QPointF viewPoint, Qt::KeyboardModifiers modifiers);
    void beginRotation(QPointF canvasPoint, std::optional<QUuid> preferred);
    void captureGesture(bool forResize);
    void moveBranch(QPointF delta);
    void resizeBranch(QPointF delta, Qt::KeyboardModifiers modifiers);
    void rotateBranch(QPointF viewPoint, Qt::KeyboardModifiers modifiers);
    void marqueeBranch(QPointF viewPoint, Qt::KeyboardModifiers modifiers);
    QSet<QUuid> marqueeHits(QPointF viewPoint) const;
    void commitTransform();
    void setGuides(const struct CanvasSnapResult& snap, double scale);
    // Whether the canvas card of an identifier may be selected.
    std::function<bool(const QUuid&)> selectableLookup() const;
    void sanitizeSelection();
    void setSelection(QSet<QUuid> ids);
    void setNodeGeometry(const QUuid& id, const QRectF& frame, double angle);
    // Whether the board's canvas card at `index` is a text card (framing
    // the board leaves those out).
    bool isTextCard(size_t index) const;
    // Right button.
    void openContextMenu(QPointF viewPoint);
    std::vector<std::shared_ptr<QorCard>> selectedCards() const;

    QuorvaneViewModel& m_board;
    CanvasState& m_state;
    Services m_services;
    Scheduler& m_scheduler;
    NotificationCenter& m_notifications;
    std::unique_ptr<CanvasRenderer> m_renderer;

    CanvasLayerTree m_tree;
    CanvasSpatialIndex m_index;
    QHash<QUuid, LodState> m_lod;
    ImagePass m_imagePass;
    // The first nodes of a board of TurnBudget::stagedBuildFrom cards or more, made a
    // slice per turn from the inputs below; any of them changing starts
    // it again.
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
    StagedNodes m_staged;
    quint64 m_stagedNumber = 0;
    const void* m_warmedStore = nullptr; // the backing store memory last warmed
    TurnBudget m_turnBudget;
    QSet<QUuid> m_warmupInFlight;
    int m_warmupBudget = 0;
    quint64 m_nextGeneration = 1;
    quint64 m_syncStamp = 0;
    qint64 m_imageBudget = defaultImageBudgetBytes;
    QThreadPool m_pool;
    std::shared_ptr<ImageHandoff> m_handoff = std::make_shared<ImageHandoff>();

    bool m_syncPending = false;
    bool m_saveDue = false; // a save of the card list's change, in a later turn
    int m_syncCount = 0;
    int m_nodeBuildCount = 0;
    // Per node, the card it was made from, that card's revision then and its base z.
    NodeSources m_nodeSources;
    // The cards lifted in front with the selection when the nodes were made.
    QSet<QUuid> m_liftedIDs;
    // Node indices back to front as they stand with nothing lifted; made
    // again when a node's base z or the nodes change.
    std::vector<int> m_baseOrder;
    bool m_baseOrderStale = true;
    struct CheckedSelection {
        QSet<QUuid> ids;
        quint64 revision = 0;
        quint64 cardsGeneration = 0;
        bool canvasLocked = false;
        // Made by Select All: every selectable card outside a group.
        bool everyTopLevel = false;
    };
    // Mutable: a check that finds no card written since moves its revision on.
    mutable std::optional<CheckedSelection> m_checkedSelection;
    // Moves on whenever the nodes stand for another list of cards.
    quint64 m_nodeListNumber = 0;
    struct NodeFlags {
        QSet<QUuid> ids;
        quint64 nodeList = 0;
        std::vector<char> flags;
    };
    // The selection's and the lift's (they differ only around groups).
    std::array<NodeFlags, 2> m_nodeFlags;
    size_t m_olderNodeFlags = 0;
    // A large selection's outlines are made only for the nodes within this
    // canvas rectangle (none: every selected node has its outline); a frame
    // that shows more makes them again.
    std::optional<QRectF> m_outlinesWithin;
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
    quint64 m_lastCardsGeneration = 0;
    quint64 m_seenCardsGeneration = 0; // the list the pending selection last saw
    QSet<QUuid> m_lastSelection;
    // What the last fit framed, for Space to alternate.
    bool m_fitActive = false;
    bool m_firstViewPending = false;
    bool m_fitWholeBoard = false; // then m_fitIDs is empty
    QSet<QUuid> m_fitIDs;
    // Cards of a paste not yet on the canvas: recorded as one undo step when they land.
    QSet<QUuid> m_pasteArriving;
    QHash<QUuid, double> m_stampedZ;
    qsizetype m_lastStampCount = 0;
    QDateTime m_lastStampTop;
    std::optional<QUuid> m_lastCropping;
    std::optional<QUuid> m_lastEditing;
    std::optional<QUuid> m_editedNote; // the note being edited, as last seen
    bool m_lastCanvasLocked = false;
    CanvasViewport m_syncedViewport;
    class ModelContext* m_observedContext = nullptr;
    QMetaObject::Connection m_contextConnection;
    QMetaObject::Connection m_contextBatchConnection;
    bool m_staticGesture = false;
    bool m_staticSmooth = true; // the image smoothing it was drawn with
    bool m_showingAllDuringAnimation = false;
    std::optional<CanvasViewport> m_animationViewport;

    // Cached static layer: the cards without overlays (and without the cards
    // a drag moves), keyed by viewport, content generation and image smoothing.
    QImage m_static;
    QImage m_staticSpare; // the pan shift draws into it, then the two swap
    QImage m_frame;       // renderFrame()'s target
    // allVisibleImagesShown() for the viewport and content it was found for:
    // only a frame after a change walks the cards in view again.
    // Per node, whether it should show an image and lacks one; how many do.
    std::vector<char> m_lacksImage;
    size_t m_lackingCount = 0;
    // Palette cards draw their colours, not a thumbnail: one picture per
    // colour list and proportions.
    std::shared_ptr<const CanvasNodeImage> paletteImage(const QorCard& card) const;
    // Where the cards drawn in front of the card lie, in view points.
    QPainterPath coveredAbove(const QUuid& id, const CanvasViewport& vp) const;
    mutable QHash<QString, std::shared_ptr<const CanvasNodeImage>> m_paletteImages;
    mutable std::optional<bool> m_allShown;
    mutable CanvasViewport m_allShownViewport;
    mutable quint64 m_allShownGeneration = 0;
    bool m_staticValid = false;
    // Set by showing, until the next paint (see syncNow).
    bool m_firstFrameDue = false;
    std::vector<std::function<void()>> m_afterFirstFrame;
    CanvasViewport m_staticViewport;
    quint64 m_staticGeneration = 0;
    std::vector<char> m_skip;
    std::vector<QUuid> m_imageChanged; // since the static layer was drawn

    Gesture m_gesture;
    CanvasCropEditor* m_cropEditor = nullptr; // child widget
    CanvasToolbar* m_toolbar = nullptr;       // child widget
    CommentCanvasEditor* m_noteEditor = nullptr; // child widget over the note being edited
    QPointer<CommentStyleToolbar> m_styleBar;  // child widget while one note is selected
    QuickMenuOverlay* m_quickMenu = nullptr;   // child widget over everything while a menu is open
    CanvasDropTarget* m_dropTarget = nullptr;  // child object watching this widget's drag events
    CanvasThumbnailProgress* m_progress = nullptr; // child widget
    CanvasStatusBadges* m_badges = nullptr;          // child widget, top left
    CanvasGhostIndicator* m_ghostIndicator = nullptr; // child widget, centred
    CanvasImportingOverlay* m_importing = nullptr;   // child widget over everything
    CanvasPlayback* m_playback = nullptr;            // child object
    double m_overlayOpacity = 1.0;                   // the canvas opacity the overlays show
    std::optional<QPointF> m_rightPress;
    std::optional<QPointF> m_lastRightPoint;
    bool m_rightDragged = false;
    // Our own click counter: Qt reports a double click as its own event.
    QElapsedTimer m_clickTimer;
    QPointF m_lastClickPoint;
    // Where the pointer rests over the canvas itself (not a child); none
    // once it went off it.
    std::optional<QPointF> m_pointer;
    QElapsedTimer m_loadedImagesFrame; // the last repaint for loaded images
    bool m_loadedImagesQueued = false;
    int m_clickCount = 0;

    ScheduledTimer m_zoomSyncTimer;
    ScheduledTimer m_interactionSyncTimer;
    ScheduledTimer m_reloadTimer;
    ScheduledTimer m_loadRetryTimer{&m_scheduler};
    std::vector<ObserverRegistration> m_observers;
    std::vector<QMetaObject::Connection> m_connections;
    // Last: from its destruction on, no worker result is delivered.
    WorkerDelivery m_delivery{this};
};

} // namespace quorvane
