#include "views/canvas/CanvasView.h"

#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasResizeHandle.h"
#include "models/QorCard.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/store/ModelContext.h"
#include "platform/x11/XConnection.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/canvas/CanvasCropEditor.h"
#include "views/canvas/CommentCanvasEditor.h"
#include "views/canvas/QuickMenuOverlay.h"
#include "views/canvas/CanvasDropTarget.h"
#include "views/canvas/CanvasPlayback.h"
#include "media/video/VideoPlaybackRegistry.h"
#include "views/canvas/CanvasThumbnailProgress.h"
#include "views/canvas/CanvasToolbar.h"
#include "views/canvas/CanvasStatusOverlays.h"
#include "views/canvas/CanvasWindowState.h"
#include "views/canvas/PopulateOnWorker.h"
#include "media/thumbnails/ThumbnailCache.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QBackingStore>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorvane {

namespace {

// Black at 0.9: in the translucent canvas window the desktop shows faintly
// through. Cards are drawn over it into the cached layer, which keeps alpha.
const QColor backdropColor(0, 0, 0, 230);

} // namespace

CanvasView::CanvasView(QuorvaneViewModel& board, CanvasState& state, Services services, QWidget* parent)
    : QWidget(parent),
      m_board(board),
      m_state(state),
      m_services(std::move(services)),
      m_scheduler(m_services.scheduler ? *m_services.scheduler : Scheduler::shared()),
      m_notifications(m_services.notifications ? *m_services.notifications : board.notifications()),
      m_gestures(board, state, m_tree, m_index, m_selection, m_notifications,
                 {.toCanvas = [this](QPointF p) { return convertViewPointToCanvas(p); },
                  .viewport = [this] { return currentViewport(); },
                  .syncIfPending =
                      [this] {
                          if (m_syncPending)
                              syncNow();
                      },
                  .nodesCurrent = [this] { return !m_syncPending && m_nodes.nodesMatchCards(); },
                  .groupLinks = [this] { return m_nodes.groupLinks(); },
                  .nodeMoved = [this](const QUuid& id) { m_nodes.nodeMoved(id); },
                  .refreshOverlays = [this] { updateOverlays(); },
                  .outlinesReplaced = [this] { m_outlinesWithin.reset(); },
                  .repaint = [this] { update(); },
                  .takeFocus = [this] { setFocus(Qt::MouseFocusReason); },
                  .clearInteraction = [this] { clearInteractionState(); },
                  .gestureEnded =
                      [this] { m_interactionSyncTimer.startOnce(interactionEndSyncDelay, [this] { syncNow(); }); }}),
      m_nodes(this, board, state, m_tree, m_index, m_images, m_layer, m_gestures, m_turnBudget, m_pool,
              {.inLaterTurn = [this](std::function<void()> work) { inLaterTurn(std::move(work)); },
               .stagedNodesInstalled =
                   [this] {
                       invalidateStatic();
                       scheduleSync();
                   },
               .prepareVideoPlayback = m_services.prepareVideoPlayback}),
      m_commands(this, board, state, m_services, m_selection, m_nodes, m_tree,
                 {.isShown = [this] { return isVisible(); },
                  .viewSize = [this] { return size(); },
                  .toCanvas = [this](QPointF p) { return convertViewPointToCanvas(p); },
                  .hitNode = [this](QPointF p) { return hitNode(p); },
                  .scheduleSync = [this] { scheduleSync(); }}),
      m_zoomSyncTimer(&m_scheduler),
      m_interactionSyncTimer(&m_scheduler),
      m_reloadTimer(&m_scheduler),
      m_images(this, board, state, m_tree, m_index, m_services.images, m_turnBudget, m_pool, m_scheduler,
               {.viewport = [this] { return currentViewport(); },
                .visibleCanvasRect = [this] { return visibleCanvasRect(); },
                .viewWidth = [this] { return width(); },
                .afterFirstFrame = [this](std::function<void()> work) { afterFirstFrame(std::move(work)); },
                .showsFrames = [this](const QUuid& id) { return m_playback->showsFrames(id); },
                .imageChanged = [this](const QUuid& id) { imageChanged(id); },
                .imageChangedAt = [this](const QUuid& id, size_t index) { imageChanged(id, index); },
                .repaint = [this] { update(); },
                .scheduleSync = [this] { scheduleSync(); }})
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    // Image preparation is light; two threads keep it off the main thread
    // without crowding the caches' own decoders.
    m_pool.setMaxThreadCount(2);
    m_layer.renderer().prepareAhead(m_pool);
    m_cropEditor = new CanvasCropEditor(board, state, m_services.images, this);
    // Under the toolbar: a note beneath the bar must not cover its buttons.
    m_noteEditor = new CommentCanvasEditor(board, state, [this] { return currentViewport(); }, this);
    m_toolbar = new CanvasToolbar(board, state, m_scheduler,
                                  {[this] { fitBoard(); }, m_services.leaveCanvas, m_services.presentCards}, this);
    keepKeysOffToolbar();
    m_progress = new CanvasThumbnailProgress(this, &m_scheduler);
    m_quickMenu = new QuickMenuOverlay(state, this);
    m_playback = new CanvasPlayback({[this](const QUuid& id, const QImage& frame) { showPlaybackFrame(id, frame); },
                                     [this](const QUuid& id) { playbackReleased(id); }, [this] { update(); }},
                                    m_notifications, VideoPlaybackRegistry::shared(), &m_scheduler, this);
    m_dropTarget = new CanvasDropTarget(*this, board, state, m_services.createDroppedCards, m_services.layoutTools);
    if (ThumbnailCache* cache = m_services.thumbnailProgress) {
        m_connections.push_back(connect(cache, &ThumbnailCache::changed, this, [this] { showThumbnailProgress(); }));
        showThumbnailProgress();
    }
    // The list at hand is the starting point: only later changes save and
    // restart the thumbnail pass.
    m_seenCardsGeneration = board.canvasCardsGeneration();
    observeBoard();
    m_commands.observe(m_notifications, m_observers);
    observeScreen();
    m_commands.handlePendingSelections();
    scheduleSync();
}

void CanvasView::showThumbnailProgress()
{
    const ThumbnailCache& cache = *m_services.thumbnailProgress;
    m_progress->report(cache.completedTasks(), cache.totalTasks(), cache.currentOptimizationLabel());
}

CanvasView::~CanvasView()
{
    // Observers go first, so a notification posted while tearing down never
    // reaches a half-destroyed view.
    m_observers.clear();
    for (const auto& connection : m_connections)
        disconnect(connection);
    // Its engines report back into the layer tree, which goes before the children do.
    delete std::exchange(m_playback, nullptr);
    // Leaving canvas mode: a held zoom button commits where it got to, and
    // the viewport is written now, also one a zoom or pan still held back.
    if (m_state.isContinuousZoomRunning() || m_state.continuousZoomDirection())
        m_state.finishContinuousZoom(true);
    m_state.save();
    m_state.flushDeferredSave();
    m_images.stop();
    m_pool.clear();
    m_pool.waitForDone();
}

void CanvasView::observeBoard()
{
    m_connections.push_back(connect(&m_board, &QuorvaneViewModel::changed, this, [this] {
        const quint64 generation = m_board.canvasCardsGeneration();
        if (generation != m_seenCardsGeneration) {
            m_seenCardsGeneration = generation;
            canvasCardsChanged();
        }
        if (m_board.croppingCardID() != m_nodes.inputs().cropping || m_board.croppingCardID() || !m_cropEditor->isHidden())
            m_cropEditor->refresh();
        m_noteEditor->refresh();
        m_toolbar->refresh();
        refreshScreenOverlays();
        if (m_board.canvasCardsGeneration() != m_lastCardsGeneration
            || m_board.selectedCardIDs() != m_nodes.inputs().selection
            || m_board.croppingCardID() != m_nodes.inputs().cropping || m_nodes.displayOrderChanged())
            scheduleSync();
        if (m_board.modelContext() != m_observedContext)
            observeContext();
    }));
    m_connections.push_back(connect(&m_state, &CanvasState::changed, this, [this] {
        if (m_state.isProgrammaticViewportAnimating()) {
            m_showingAllDuringAnimation = true;
        } else {
            m_showingAllDuringAnimation = false;
            m_animationViewport.reset();
        }
        if (!m_state.isOpacityInteractionActive() && !m_state.isZooming() && !m_state.isPanning()
            && (m_state.isCanvasLocked() != m_nodes.inputs().canvasLocked
                || m_state.editingCommentID() != m_nodes.inputs().editing
                || !(currentViewport() == m_syncedViewport) || m_images.wasPassInterrupted()))
            scheduleSync();
        if (m_board.croppingCardID())
            m_cropEditor->refresh();
        m_noteEditor->refresh();
        m_toolbar->refresh();
        refreshScreenOverlays();
        update();
        dropNoteLeftEmpty();
    }));
    observeContext();
    m_observers.emplace_back(m_notifications, NotificationNames::canvasViewportAnimationTick, nullptr,
                             [this](const Notification& n) {
                                 if (n.sender != &m_state)
                                     return;
                                 const auto number = [&n](const char* key, double fallback) {
                                     const QVariant v = n.userInfo.value(QString::fromLatin1(key));
                                     bool ok = false;
                                     const double d = v.toDouble(&ok);
                                     return ok && std::isfinite(d) ? d : fallback;
                                 };
                                 CanvasViewport viewport;
                                 viewport.scale = std::max(number("scale", 1.0), 0.001);
                                 viewport.offset = QPointF(number("offsetWidth", 0), number("offsetHeight", 0));
                                 viewport.size = size();
                                 m_animationViewport = viewport;
                                 updateOverlays();
                                 update();
                             });
    m_observers.emplace_back(m_notifications, NotificationNames::forceCanvasViewportUpdate, nullptr,
                             [this](const Notification&) {
                                 m_animationViewport.reset();
                                 update();
                             });
    m_observers.emplace_back(m_notifications, NotificationNames::reinitializeModelContainer, nullptr,
                             [this](const Notification&) {
                                 dropAllLayers();
                                 m_reloadTimer.startOnce(reloadDelay, [this] { syncNow(); });
                             });
}

void CanvasView::observeContext()
{
    if (m_contextConnection)
        disconnect(m_contextConnection);
    if (m_contextBatchConnection)
        disconnect(m_contextBatchConnection);
    m_observedContext = m_board.modelContext();
    if (!m_observedContext)
        return;
    // Field edits of canvas cards drive the sync, not the board's one changed().
    m_contextConnection = connect(m_observedContext, &ModelContext::recordFieldChanged, this,
                                  [this](const QUuid& id, const QString&, const QString&) {
                                      // One lookup per write is all a large edit pays.
                                      if (!m_syncPending && m_tree.indexOf(id) >= 0)
                                          scheduleSync();
                                  });
    m_connections.push_back(m_contextConnection);
    m_contextBatchConnection = connect(m_observedContext, &ModelContext::recordsFieldChanged, this,
                                       [this](const QList<QUuid>& ids, const QString&, const QString&) {
                                           if (m_syncPending)
                                               return;
                                           if (std::any_of(ids.begin(), ids.end(),
                                                           [this](const QUuid& id) { return m_tree.indexOf(id) >= 0; }))
                                               scheduleSync();
                                       });
    m_connections.push_back(m_contextBatchConnection);
}

void CanvasView::canvasCardsChanged()
{
    m_commands.handlePendingSelections();
    m_commands.recordArrivedPaste();
    if (!isVisible())
        return;
    frameFirstView();
    // In canvas mode every change of the card list goes to the store at once,
    // written off this thread when it is only field changes. Gathering the
    // rows of a large change takes a while, so in a turn of its own.
    if (!m_saveDue) {
        m_saveDue = true;
        inLaterTurn([this] {
            m_saveDue = false;
            m_board.saveNowInBackground();
        });
    }
    if (m_services.restartThumbnailPass) {
        QPointer<CanvasView> self(this);
        m_scheduler.scheduleOnce(thumbnailPassDelay, [self] {
            if (self)
                self->m_services.restartThumbnailPass(self->m_board.canvasCards());
        });
    }
}

void CanvasView::dropAllLayers()
{
    m_images.dropAll();
    m_nodes.dropAll();
    m_tree.overlays() = {};
    invalidateStatic();
    update();
}

void CanvasView::inLaterTurn(std::function<void()> work)
{
    // A zero timer, not a posted call: a chain of posted calls runs before
    // the loop's timers and holds them back for as long as it goes on.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [timer, work = std::move(work)] {
        timer->deleteLater();
        work();
    });
    timer->start(0);
}

void CanvasView::afterFirstFrame(std::function<void()> work)
{
    if (!m_firstFrameDue || !isVisible()) {
        inLaterTurn(std::move(work));
        return;
    }
    m_afterFirstFrame.push_back(std::move(work));
    if (m_afterFirstFrame.size() == 1) {
        // A window shown and never painted (covered, hidden at once) must
        // not hold the work back for good.
        constexpr int latestMs = 250;
        QTimer::singleShot(latestMs, this, [this] { runAfterFirstFrame(); });
    }
}

void CanvasView::runAfterFirstFrame()
{
    for (auto& work : std::exchange(m_afterFirstFrame, {}))
        inLaterTurn(std::move(work));
}

void CanvasView::scheduleSync()
{
    if (m_syncPending)
        return;
    m_syncPending = true;
    QMetaObject::invokeMethod(this, [this] {
        if (m_syncPending)
            syncNow();
    }, Qt::QueuedConnection);
}

QRectF CanvasView::visibleCanvasRect() const
{
    const CanvasViewport vp = currentViewport();
    const double s = std::max(vp.scale, 0.001);
    const double w = width() / s;
    const double h = height() / s;
    const double f = m_state.isProgrammaticViewportAnimating() ? 0.12 : 0.3;
    return QRectF(-vp.offset.x() / s - w * f, -vp.offset.y() / s - h * f, w + 2 * w * f, h + 2 * h * f);
}

CanvasViewport CanvasView::currentViewport() const
{
    if (m_animationViewport) {
        CanvasViewport vp = *m_animationViewport;
        vp.size = size();
        return vp;
    }
    CanvasViewport vp;
    vp.scale = std::max(m_state.canvasScale(), 0.001);
    vp.offset = QPointF(m_state.canvasOffset().width(), m_state.canvasOffset().height());
    vp.size = size();
    return vp;
}

QPointF CanvasView::convertViewPointToCanvas(QPointF viewPoint) const
{
    const double s = std::max(m_state.canvasScale(), 0.001);
    return QPointF((viewPoint.x() - m_state.canvasOffset().width()) / s,
                   (viewPoint.y() - m_state.canvasOffset().height()) / s);
}

QPainterPath CanvasView::coveredAbove(const QUuid& id, const CanvasViewport& vp) const
{
    QPainterPath covered;
    covered.setFillRule(Qt::WindingFill);
    const auto& order = m_tree.drawOrder();
    const auto at = std::find(order.begin(), order.end(), m_tree.indexOf(id));
    if (at == order.end())
        return covered;
    for (auto it = at + 1; it != order.end(); ++it) {
        const CanvasLayerNode& node = m_tree.nodes()[size_t(*it)];
        if (node.hidden || !node.drawable)
            continue;
        QTransform toView;
        toView.translate(vp.offset.x(), vp.offset.y());
        toView.scale(vp.scale, vp.scale);
        const QPointF centre = node.frame.center();
        toView.translate(centre.x(), centre.y());
        toView.rotateRadians(node.angle);
        toView.translate(-centre.x(), -centre.y());
        covered.addPolygon(toView.map(QPolygonF(node.frame)));
        covered.closeSubpath();
    }
    return covered;
}

void CanvasView::syncNow()
{
    m_syncPending = false;
    ++m_syncCount;
    m_images.beginSync();
    const bool nodesReady = m_nodes.sync();
    m_lastCardsGeneration = m_board.canvasCardsGeneration();
    m_syncedViewport = currentViewport();
    if (!nodesReady)
        return;

    std::vector<char> visible(m_tree.nodes().size(), 0);
    if (m_showingAllDuringAnimation) {
        std::fill(visible.begin(), visible.end(), 1);
    } else {
        for (int i : m_index.query(visibleCanvasRect()))
            visible[size_t(i)] = 1;
    }
    m_images.updateImages(visible);
    updatePlayback();
    updateOverlays();
    invalidateStatic();
    // A large board's first frame on screen: its layer is drawn now, so that
    // the paint showing it only copies it. Drawing every card, filling the
    // window's fresh backing store and copying the layer over in the paint
    // made the first show after a large import the longest turn of it.
    if (m_firstFrameDue && isVisible() && m_tree.nodes().size() >= m_turnBudget.drawFirstFrameAheadFrom) {
        renderStatic(currentViewport());
        m_layer.setGesture(m_gestures.active());
    }
    update();
}

void CanvasView::updateOverlays()
{
    updateStyleBar();
    CanvasOverlays& overlays = m_tree.overlays();
    overlays.selectionOutlines.clear();
    m_outlinesWithin.reset();
    overlays.groupBox.reset();
    overlays.handles.fill(std::nullopt);
    overlays.handleHitAreas.fill(std::nullopt);
    overlays.rotationZones.fill(std::nullopt);
    const QSet<QUuid>& selected = m_board.selectedCardIDs();
    if (selected.isEmpty() || m_board.croppingCardID() || m_state.editingCommentID())
        return;
    const double s = std::max(currentViewport().scale, 0.001);
    std::optional<QRectF> bounds;
    const CanvasLayerNode* single = nullptr;
    int count = 0;
    overlays.selectionOutlines.reserve(size_t(std::min(selected.size(), largeSelectionOutlines)));
    const auto outline = [&](const CanvasLayerNode& node) {
        if (!node.drawable)
            return;
        ++count;
        single = &node;
        const QRectF& b = overlays.selectionOutlines.emplace_back(CanvasOutline::of(node.frame, node.angle)).bounds;
        bounds = bounds ? bounds->united(b) : b;
    };
    // A few cards are looked up; a large selection is read from the nodes
    // in their order, by the flags the lift made of it.
    if (selected.size() <= fewSelectedLookups) {
        for (const QUuid& id : selected) {
            if (const CanvasLayerNode* node = m_tree.node(id))
                outline(*node);
        }
    } else if (m_gestures.active() || selected.size() <= largeSelectionOutlines) {
        const auto& nodes = m_tree.nodes();
        const std::vector<char>& chosen = m_nodes.nodeFlags(selected);
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (chosen[i])
                outline(nodes[i]);
        }
    } else {
        // Every selected node counts towards the bounds; only those about
        // the view get an outline (a gesture, whose nodes move apart from
        // the index, outlines them all above).
        const auto& nodes = m_tree.nodes();
        const std::vector<char>& chosen = m_nodes.nodeFlags(selected);
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (!chosen[i] || !nodes[i].drawable)
                continue;
            ++count;
            single = &nodes[i];
            const QRectF b = CanvasGeometry::boundsForRect(nodes[i].frame, nodes[i].angle);
            bounds = bounds ? bounds->united(b) : b;
        }
        outlineSelectionWithin(visibleCanvasRect());
    }
    if (!bounds || m_gestures.resizingOrRotating())
        return;
    // Handle points: the single card's rotated frame, or the selection's bounds.
    QPointF centre;
    QSizeF extent;
    double angle = 0.0;
    if (count == 1) {
        centre = single->frame.center();
        extent = single->frame.size();
        angle = single->angle;
    } else {
        const double padding = 10.0 / std::max(s, 0.0001);
        overlays.groupBox = bounds->adjusted(-padding, -padding, padding, padding);
        centre = overlays.groupBox->center();
        extent = overlays.groupBox->size();
    }
    const double hw = extent.width() / 2, hh = extent.height() / 2;
    const QPointF offsets[8] = {{-hw, -hh}, {0, -hh}, {hw, -hh}, {hw, 0}, {hw, hh}, {0, hh}, {-hw, hh}, {-hw, 0}};
    const double cs = std::cos(angle), sn = std::sin(angle);
    overlays.handleAngle = angle;
    const double handle = CanvasResizeHandle::selectionEdgeSide / s;
    const double hit = CanvasResizeHandle::selectionHitSide / s;
    QPointF points[8];
    for (int i = 0; i < 8; ++i) {
        const QPointF o = offsets[i];
        points[i] = centre + QPointF(o.x() * cs - o.y() * sn, o.x() * sn + o.y() * cs);
        overlays.handles[size_t(i)] = QRectF(points[i].x() - handle / 2, points[i].y() - handle / 2, handle, handle);
        overlays.handleHitAreas[size_t(i)] = QRectF(points[i].x() - hit / 2, points[i].y() - hit / 2, hit, hit);
    }
    for (int k = 0; k < 4; ++k) {
        const QPointF p = points[2 * k];
        const QPointF d = p - centre;
        const double n = std::max(std::hypot(d.x(), d.y()), 0.001);
        const QPointF c = p + d / n * (27.6 / s);
        const double side = 28.8 / s;
        overlays.rotationZones[size_t(k)] = QRectF(c.x() - side / 2, c.y() - side / 2, side, side);
    }
}

void CanvasView::outlineSelectionWithin(const QRectF& rect)
{
    auto& outlines = m_tree.overlays().selectionOutlines;
    outlines.clear();
    m_outlinesWithin = rect;
    const std::vector<char>& chosen = m_nodes.nodeFlags(m_board.selectedCardIDs());
    std::vector<int> within = m_index.query(rect);
    std::sort(within.begin(), within.end());
    const auto& nodes = m_tree.nodes();
    for (int i : within) {
        if (chosen[size_t(i)] && nodes[size_t(i)].drawable)
            outlines.push_back(CanvasOutline::of(nodes[size_t(i)].frame, nodes[size_t(i)].angle));
    }
}

std::optional<int> CanvasView::loadedLevel(const QUuid& id) const
{
    return m_images.loadedLevel(id);
}

int CanvasView::loadsInFlight() const
{
    return m_images.loadsInFlight();
}

qint64 CanvasView::offscreenImageBytes() const
{
    return m_images.offscreenImageBytes();
}

// ---- Drawing --------------------------------------------------------------

void CanvasView::setRenderer(std::unique_ptr<CanvasRenderer> renderer)
{
    if (renderer) {
        m_layer.setRenderer(std::move(renderer));
        m_layer.renderer().prepareAhead(m_pool);
    }
    invalidateStatic();
    update();
}

std::vector<int> CanvasView::liveNodes() const
{
    std::vector<int> out;
    if (!m_gestures.active())
        return out;
    // The moving cards looked up by id and put in draw order: a drag event
    // never walks the whole board.
    out.reserve(size_t(m_gestures.movingIDs().size()));
    for (const QUuid& id : m_gestures.movingIDs()) {
        const int i = m_tree.indexOf(id);
        if (i >= 0)
            out.push_back(i);
    }
    const auto& rank = m_tree.drawRank();
    std::sort(out.begin(), out.end(), [&rank](int a, int b) { return rank[size_t(a)] < rank[size_t(b)]; });
    return out;
}

void CanvasView::renderStatic(const CanvasViewport& vp)
{
    m_layer.render(vp, devicePixelRatioF(), backdrop(), smoothImages(), m_gestures.active(), m_gestures.movingIDs());
}

QColor CanvasView::backdrop() const
{
    if (isSeeThrough())
        return backdropColor;
    // The same desktop stand-in the preview windows use without a compositor.
    const QColor desktop(28, 28, 30);
    const double a = backdropColor.alphaF();
    return QColor::fromRgbF(float(backdropColor.redF() * a + desktop.redF() * (1 - a)),
                            float(backdropColor.greenF() * a + desktop.greenF() * (1 - a)),
                            float(backdropColor.blueF() * a + desktop.blueF() * (1 - a)));
}

bool CanvasView::isSeeThrough() const
{
    // A window made opaque stays so until the canvas moves into a new one,
    // whatever compositor starts meanwhile.
    const QWidget* top = window();
    if (top != this && top->testAttribute(Qt::WA_WState_Created) && !top->testAttribute(Qt::WA_TranslucentBackground))
        return false;
    return !m_services.window || m_services.window->isSeeThrough();
}

bool CanvasView::allVisibleImagesShown() const
{
    // Cards still being made show nothing yet.
    if (m_nodes.isStaging())
        return false;
    return m_layer.allVisibleImagesShown(currentViewport());
}

void CanvasView::imageChanged(const QUuid& id)
{
    m_tree.bumpContent();
    m_layer.imageChanged(id);
}

void CanvasView::imageChanged(const QUuid& id, size_t index)
{
    m_tree.bumpContent();
    m_layer.imageChanged(id, index);
}

void CanvasView::paintEvent(QPaintEvent*)
{
    // A large board's first nodes are made a slice per turn by the sync
    // already on its way: starting them here would hold the first frame up.
    if (m_syncPending && !(m_tree.nodes().empty() && m_board.canvasCards().size() >= m_turnBudget.stagedBuildFrom))
        syncNow();
    const CanvasViewport vp = currentViewport();
    // With no cards to draw the backdrop goes straight on: no layer is made
    // (and filled, and copied) for it.
    const bool bare = m_tree.nodes().empty();
    m_firstFrameDue = false;
    if (!bare && !m_layer.holds(vp, m_gestures.active(), smoothImages()))
        renderStatic(vp);
    m_layer.setGesture(m_gestures.active());
    QPainter p(this);
    // The whole canvas fades as one: backdrop, cards and their overlays. A
    // translucent window shows what is under it; an opaque one fades the
    // cards into its backdrop.
    const double opacity = std::clamp(m_state.canvasOpacity(), 0.1, 1.0);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (opacity < 1.0) {
        p.fillRect(rect(), isSeeThrough() ? QColor(Qt::transparent) : backdrop());
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setOpacity(opacity);
    }
    if (bare)
        p.fillRect(rect(), backdrop());
    else
        p.drawImage(QPointF(0, 0), m_layer.image());
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const auto live = liveNodes();
    if (!live.empty())
        m_layer.renderer().drawNodes(p, m_tree, live, vp, {smoothImages(), nullptr, QColor()});
    // A pan or a zoom since the outlines were made may show selected cards
    // they left out.
    if (m_outlinesWithin) {
        const double s = std::max(vp.scale, 0.001);
        const QRectF shown(-vp.offset.x() / s, -vp.offset.y() / s, vp.size.width() / s, vp.size.height() / s);
        if (!m_outlinesWithin->contains(shown))
            outlineSelectionWithin(visibleCanvasRect().united(shown));
    }
    m_layer.renderer().drawOverlays(p, m_tree.overlays(), vp);
    // The play buttons would lag behind cards a gesture moves.
    if (!m_gestures.active())
        m_playback->paint(p, vp, [this, &vp](const QUuid& id) { return coveredAbove(id, vp); });
    p.setOpacity(1.0);
    // Loaded pictures wait their spacing from any frame, whatever painted
    // it (their repaint still comes, queued): right after a first show the
    // display server is still taking this frame in, and a repaint at once
    // for the first picture to arrive waited for it.
    m_images.noteFramePainted();
    runAfterFirstFrame();
    emit framePainted(allVisibleImagesShown());
}

QImage CanvasView::renderFrame()
{
    // The format of the translucent window's backing store: the static
    // layer goes onto it as a plain copy, as it does on screen.
    if (m_frame.size() != size())
        m_frame = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    render(&m_frame);
    return m_frame;
}

void CanvasView::keepKeysOffToolbar()
{
    // A clicked button, switch or slider would keep the keyboard, and Space
    // would toggle it instead of fitting: the canvas keys stay the canvas's.
    // Text fields keep their focus.
    for (QAbstractButton* control : m_toolbar->findChildren<QAbstractButton*>())
        control->setFocusPolicy(Qt::NoFocus);
    for (QAbstractSlider* control : m_toolbar->findChildren<QAbstractSlider*>())
        control->setFocusPolicy(Qt::NoFocus);
}

void CanvasView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_firstFrameDue = true; // drawn ahead by the sync showing asks for
    keepKeysOffToolbar(); // controls the toolbar made since
    warmBackingStore();
    frameFirstView();
    // A new window's backing store has a window-sized pixmap in the display
    // server too; sent now, the server makes it while the first frame is
    // drawn here, instead of the mapping waiting for it after.
    sendQtRequestsNow();
    if (m_syncPending)
        syncNow();
    startThumbnailPassForShow();
}

void CanvasView::warmBackingStore()
{
    // A new window's backing store is a window-sized image of fresh pages,
    // all of them touched by the first paint. Sized now, it is faulted in
    // on a worker meanwhile.
    QWidget* top = window();
    QBackingStore* store = top ? top->backingStore() : nullptr;
    if (!store || top->width() < 1 || top->height() < 1)
        return;
    if (store->size() != top->size())
        store->resize(top->size());
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    const QImage& image = *static_cast<const QImage*>(device);
    if (image.isNull() || image.constBits() == m_warmedStore)
        return;
    m_warmedStore = image.constBits();
    populateOnWorker(m_pool, image.constBits(), size_t(image.sizeInBytes()));
}

void CanvasView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_cropEditor->setGeometry(rect());
    m_quickMenu->setGeometry(rect());
    m_toolbar->setGeometry(0, 0, width(), m_toolbar->sizeHint().height());
    if (isVisible())
        frameFirstView();
    refreshScreenOverlays();
    invalidateStatic();
    scheduleSync();
}

} // namespace quorvane
