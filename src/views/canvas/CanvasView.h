#pragma once

#include "canvas/CanvasLayerTree.h"
#include "canvas/CanvasLevelOfDetail.h"
#include "canvas/CanvasSpatialIndex.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/time/Scheduler.h"
#include "viewmodels/canvas/CanvasState.h"
#include "views/canvas/CanvasCommands.h"
#include "views/canvas/CanvasGestures.h"
#include "views/canvas/CanvasImageLoader.h"
#include "views/canvas/CanvasNodeSync.h"
#include "views/canvas/CanvasPlayback.h"
#include "views/canvas/CanvasRenderer.h"
#include "views/canvas/CanvasSelectionCheck.h"
#include "views/canvas/CanvasStaticLayer.h"
#include "views/canvas/CanvasTurnBudget.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QWidget>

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
// viewport input, the screen over the cards and the canvas keys. The work on
// the tree is its collaborators': the nodes kept to the cards
// (CanvasNodeSync), their images (CanvasImageLoader), the cached layer they
// are drawn into (CanvasStaticLayer), the left-button gestures recorded as
// one undo entry each (CanvasGestures), the selection kept selectable
// (CanvasSelectionCheck), and the commands and menus (CanvasCommands).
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
    static constexpr double dragThreshold = CanvasGestures::dragThreshold; // view points before a press drags
    static constexpr double snapThreshold = CanvasGestures::snapThreshold; // view points
    static constexpr double rightClickSlop = 8.0;  // a right drag shorter than this opens the menu
    static constexpr double zoomDeferredSyncDelay = 0.12;
    static constexpr double interactionEndSyncDelay = 0.02;
    static constexpr double reloadDelay = 0.5;
    static constexpr qint64 defaultImageBudgetBytes = CanvasImageLoader::defaultBudgetBytes;
    static constexpr double thumbnailPassDelay = 0.3;
    // The fewest cards a turn of the image pass, and of a staged build, sees.
    static constexpr size_t imagePassSlice = CanvasImageLoader::passSlice;
    static constexpr size_t nodeStageSlice = CanvasNodeSync::nodeStageSlice;
    // From this many nodes or image states, those let go are freed in a later turn.
    static constexpr size_t largeDropFrom = canvasLargeDropFrom;
    // Up to this many nodes without their image, a frame looks only at them
    // to know whether it is complete; past it, at the nodes in view.
    static constexpr size_t fewLackingImages = CanvasStaticLayer::fewLackingImages;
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
    int nodeBuildCount() const { return m_nodes.buildCount(); }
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
    int warmupsInFlight() const { return m_images.warmupsInFlight(); }
    // Whether the walk asking for the cards' images goes on in a later turn.
    bool isImagePassRunning() const { return m_images.isPassRunning(); }
    using TurnBudget = CanvasTurnBudget;
    void setTurnBudget(TurnBudget budget) { m_turnBudget = budget; }
    // Whether the first nodes of a large board are still being made.
    bool isBuildingNodes() const { return m_nodes.isStaging(); }
    qint64 offscreenImageBytes() const;
    void setImageBudgetBytes(qint64 bytes) { m_images.setBudgetBytes(bytes); }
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
    bool isStaticLayerValid() const { return m_layer.isValid(); }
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
    using CardPtr = std::shared_ptr<QorCard>;

    // Sync (CanvasView.cpp).
    void observeBoard();
    void observeContext();
    void observeScreen();
    void startThumbnailPassForShow();
    // Overlays in their z order over the cards, the importing overlay on top.
    void stackOverlays();
    void refreshScreenOverlays();
    void fadeOverlays(double opacity);
    void makeWindowTranslucent();
    void canvasCardsChanged();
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
    void updateOverlays();
    // The outlines of a large selection for the nodes within `rect`.
    void outlineSelectionWithin(const QRectF& rect);
    // Notes (CanvasView_Notes.cpp).
    void updateStyleBar();
    // A note left without text goes: nothing shows it, yet it takes clicks.
    void dropNoteLeftEmpty();
    void invalidateStatic() { m_layer.invalidate(); }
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
    // Whether the board's canvas card at `index` is a text card (framing
    // the board leaves those out).
    bool isTextCard(size_t index) const;
    // Right button.
    void openContextMenu(QPointF viewPoint);

    QuorvaneViewModel& m_board;
    CanvasState& m_state;
    Services m_services;
    Scheduler& m_scheduler;
    NotificationCenter& m_notifications;

    CanvasLayerTree m_tree;
    CanvasSpatialIndex m_index;
    CanvasStaticLayer m_layer{m_tree, m_index};
    CanvasSelectionCheck m_selection{m_board, m_state, m_tree};
    CanvasGestures m_gestures;
    const void* m_warmedStore = nullptr; // the backing store memory last warmed
    TurnBudget m_turnBudget;
    QThreadPool m_pool;
    CanvasNodeSync m_nodes;
    CanvasCommands m_commands;

    bool m_syncPending = false;
    bool m_saveDue = false; // a save of the card list's change, in a later turn
    int m_syncCount = 0;
    // A large selection's outlines are made only for the nodes within this
    // canvas rectangle (none: every selected node has its outline); a frame
    // that shows more makes them again.
    std::optional<QRectF> m_outlinesWithin;
    quint64 m_lastCardsGeneration = 0;
    quint64 m_seenCardsGeneration = 0; // the list the pending selection last saw
    // What the last fit framed, for Space to alternate.
    bool m_fitActive = false;
    bool m_firstViewPending = false;
    bool m_fitWholeBoard = false; // then m_fitIDs is empty
    QSet<QUuid> m_fitIDs;
    std::optional<QUuid> m_editedNote; // the note being edited, as last seen
    CanvasViewport m_syncedViewport;
    class ModelContext* m_observedContext = nullptr;
    QMetaObject::Connection m_contextConnection;
    QMetaObject::Connection m_contextBatchConnection;
    bool m_showingAllDuringAnimation = false;
    std::optional<CanvasViewport> m_animationViewport;

    QImage m_frame; // renderFrame()'s target
    // Where the cards drawn in front of the card lie, in view points.
    QPainterPath coveredAbove(const QUuid& id, const CanvasViewport& vp) const;
    // Set by showing, until the next paint (see syncNow).
    bool m_firstFrameDue = false;
    std::vector<std::function<void()>> m_afterFirstFrame;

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
    int m_clickCount = 0;

    ScheduledTimer m_zoomSyncTimer;
    ScheduledTimer m_interactionSyncTimer;
    ScheduledTimer m_reloadTimer;
    std::vector<ObserverRegistration> m_observers;
    std::vector<QMetaObject::Connection> m_connections;
    // Last: it refers to the members above, and from its destruction on no
    // prepared image is delivered.
    CanvasImageLoader m_images;
};

} // namespace quorvane
