#include "views/canvas/CanvasView.h"

#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasNoteLayout.h"
#include "canvas/CanvasResizeHandle.h"
#include "canvas/CanvasSelection.h"
#include "media/color/ColorHex.h"
#include "models/QorCard.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/store/ModelContext.h"
#include "platform/system/WorkerNiceness.h"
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
#include "views/cards/CardPlaceholders.h"
#include "media/thumbnails/ThumbnailCache.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QBackingStore>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace quorvane {

namespace {

// Black at 0.9: in the translucent canvas window the desktop shows faintly
// through. Cards are drawn over it into the cached layer, which keeps alpha.
const QColor backdropColor(0, 0, 0, 230);
constexpr double lockBadgeSide = 240.0;
constexpr double lockBadgeInset = 56.0;

CanvasNodeKind nodeKind(const QorCard& card)
{
    const QString& kind = card.typeString();
    if (kind == QLatin1String("image"))
        return CanvasNodeKind::image;
    if (kind == QLatin1String("video"))
        return CanvasNodeKind::video;
    if (kind == QLatin1String("group"))
        return CanvasNodeKind::group;
    if (kind == QLatin1String("comment"))
        return CanvasNodeKind::comment;
    if (kind == QLatin1String("palette"))
        return CanvasNodeKind::palette;
    if (kind == QLatin1String("text"))
        return CanvasNodeKind::text;
    return CanvasNodeKind::other;
}

// A card in a group: the group walks only ever read these.
bool isLinked(const QorCard& card)
{
    const auto& parent = card.parentID();
    return parent && *parent != card.id();
}

CanvasNoteStyle noteStyle(const QorCard& card)
{
    CanvasNoteStyle style;
    style.text = card.stringContent().value_or(QString());
    style.fontFamily = card.commentFontName();
    style.fontSize = std::isfinite(card.commentFontSize()) && card.commentFontSize() > 0 ? card.commentFontSize() : 16.0;
    style.bold = card.commentIsBold();
    style.italic = card.commentIsItalic();
    style.underline = card.commentIsUnderline();
    // Text in a colour that is no colour is white.
    style.textColor = colorFromHex(card.commentTextColorHex()).value_or(QColor(Qt::white));
    if (card.commentBackgroundColorHex())
        style.backgroundColor = colorFromHex(*card.commentBackgroundColorHex()).value_or(QColor());
    style.cornerStyle = int(card.commentCornerStyle());
    style.alignment = CanvasNoteLayout::alignment(card.commentAlignment());
    return style;
}

// Faults a block of fresh memory in on `pool`, its contents untouched: the
// first touch of each page on the main thread was most of some turns (a
// fault is dear in a virtual machine). From the end back, to meet the main
// thread filling it from the start.
void populateOnWorker(QThreadPool& pool, const void* data, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
    if (end <= first || end - first < 16 * page)
        return;
    pool.start([first, end, page] {
        WorkerNiceness::lowerCurrentThread(WorkerNiceness::viewWork);
        const uintptr_t chunk = 64 * page;
        for (uintptr_t to = end; to > first;) {
            const uintptr_t from = to - first > chunk ? to - chunk : first;
            // Whatever it answers, the first touch faults in what is left.
            if (::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0)
                return;
            to = from;
        }
    });
#else
    (void)pool;
    (void)data;
    (void)bytes;
#endif
}

} // namespace

CanvasView::CanvasView(QuorvaneViewModel& board, CanvasState& state, Services services, QWidget* parent)
    : QWidget(parent),
      m_board(board),
      m_state(state),
      m_services(std::move(services)),
      m_scheduler(m_services.scheduler ? *m_services.scheduler : Scheduler::shared()),
      m_notifications(m_services.notifications ? *m_services.notifications : board.notifications()),
      m_renderer(std::make_unique<RasterCanvasRenderer>()),
      m_zoomSyncTimer(&m_scheduler),
      m_interactionSyncTimer(&m_scheduler),
      m_reloadTimer(&m_scheduler)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    // Image preparation is light; two threads keep it off the main thread
    // without crowding the caches' own decoders.
    m_pool.setMaxThreadCount(2);
    m_renderer->prepareAhead(m_pool);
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
    observeCommands();
    observeScreen();
    handlePendingSelections();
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
    m_delivery.advanceGeneration();
    stopHandoff();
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
        if (m_board.croppingCardID() != m_lastCropping || m_board.croppingCardID() || !m_cropEditor->isHidden())
            m_cropEditor->refresh();
        m_noteEditor->refresh();
        m_toolbar->refresh();
        refreshScreenOverlays();
        if (m_board.canvasCardsGeneration() != m_lastCardsGeneration
            || m_board.selectedCardIDs() != m_lastSelection || m_board.croppingCardID() != m_lastCropping
            || displayOrderChanged())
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
            && (m_state.isCanvasLocked() != m_lastCanvasLocked || m_state.editingCommentID() != m_lastEditing
                || !(currentViewport() == m_syncedViewport) || m_imagePass.interrupted))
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

void CanvasView::dropAllLayers()
{
    m_delivery.advanceGeneration();
    // The images on their way are dropped with their calls.
    stopHandoff();
    m_lod.clear();
    m_warmupInFlight.clear();
    m_staged = {};
    ++m_nodeListNumber;
    m_tree.setNodes({});
    m_index.rebuild(m_tree);
    noteEveryImageState();
    m_nodesStale = true;
    m_tree.overlays() = {};
    invalidateStatic();
    update();
}

namespace {

// Lets go of a large list of values a slice per turn, from the back, the
// first slice `afterMs` from now.
template <typename T>
void releaseInSlices(QObject* owner, std::vector<T>&& values, int afterMs)
{
    constexpr size_t slice = 8192;
    auto held = std::make_shared<std::vector<T>>(std::move(values));
    auto step = std::make_shared<std::function<void()>>();
    *step = [owner, held, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        held->resize(held->size() > slice ? held->size() - slice : 0);
        if (held->empty())
            return;
        if (auto next = weakStep.lock())
            QTimer::singleShot(0, owner, [next] { (*next)(); });
    };
    QTimer::singleShot(afterMs, owner, [step] { (*step)(); });
}

// The same for a large hash, a slice of its entries a turn.
template <typename K, typename V>
void releaseInSlices(QObject* owner, QHash<K, V>&& values, int afterMs)
{
    constexpr int slice = 8192;
    auto held = std::make_shared<QHash<K, V>>(std::move(values));
    auto step = std::make_shared<std::function<void()>>();
    *step = [owner, held, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        auto it = held->begin();
        for (int n = 0; n < slice && it != held->end(); ++n)
            it = held->erase(it);
        if (held->isEmpty())
            return;
        if (auto next = weakStep.lock())
            QTimer::singleShot(0, owner, [next] { (*next)(); });
    };
    QTimer::singleShot(afterMs, owner, [step] { (*step)(); });
}

} // namespace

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

CanvasLayerNode CanvasView::makeNode(const QorCard& card, const QHash<QUuid, double>& lifted) const
{
    CanvasLayerNode node;
    node.id = card.id();
    node.kind = nodeKind(card);
    node.frame = QRectF(card.positionX(), card.positionY(), card.width(), card.height());
    node.angle = std::isfinite(card.rotation()) ? card.rotation() : 0.0;
    node.drawable = CanvasGeometry::isDrawableFrame(node.frame);
    node.createdMs = card.createdAt().toMSecsSinceEpoch();
    node.locked = card.isLocked();
    node.selectable = CanvasSelection::isSelectable(card, m_state.isCanvasLocked());
    const auto liftedZ = lifted.constFind(node.id);
    node.z = liftedZ != lifted.constEnd() ? *liftedZ : baseZ(card);
    node.hidden = (m_board.croppingCardID() == node.id) || (m_state.editingCommentID() == node.id);
    if (node.kind == CanvasNodeKind::group) {
        QColor fill = colorFromHex(card.groupColorHex().value_or(QStringLiteral("#FFFFFF"))).value_or(QColor());
        if (fill.isValid())
            fill.setAlphaF(0.5);
        node.fill = fill;
    } else if (node.kind == CanvasNodeKind::comment) {
        node.note = std::make_shared<const CanvasNoteStyle>(noteStyle(card));
    } else if (node.kind == CanvasNodeKind::palette) {
        node.image = paletteImage(card);
    }
    return node;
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

std::shared_ptr<const CanvasNodeImage> CanvasView::paletteImage(const QorCard& card) const
{
    if (!(card.width() > 0) || !(card.height() > 0) || !std::isfinite(card.width()) || !std::isfinite(card.height()))
        return {};
    const QStringList hexes = card.paletteColors();
    const double aspect = card.width() / card.height();
    const QString key = hexes.join(QLatin1Char(',')) + QLatin1Char('|') + QString::number(aspect, 'f', 3);
    if (const auto found = m_paletteImages.constFind(key); found != m_paletteImages.constEnd())
        return *found;
    // Drawn in card units so the corners keep their radius at any size.
    constexpr double longSide = 512.0;
    const double scale = longSide / std::max(card.width(), card.height());
    const QSize pixels(std::max(1, int(std::lround(card.width() * scale))),
                       std::max(1, int(std::lround(card.height() * scale))));
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.scale(double(pixels.width()) / card.width(), double(pixels.height()) / card.height());
        CardPlaceholders::paintPaletteSwatch(painter, QRectF(0, 0, card.width(), card.height()), hexes, Qt::white);
    }
    if (m_paletteImages.size() > 256)
        m_paletteImages.clear();
    auto image = std::make_shared<const CanvasNodeImage>(CanvasNodeImage::prepare(picture, 0, false, false, false));
    m_paletteImages.insert(key, image);
    return image;
}

bool CanvasView::nodesMatchCards() const
{
    // The same cards in the same order, none written or read anew since,
    // and nothing else a node is made from changed: the nodes stand.
    const auto& cards = m_board.canvasCards();
    if (m_nodesStale || !m_staleIDs.isEmpty() || m_gesture.active() || cards.size() != m_nodeSources.cards.size()
        || cards.size() != m_tree.nodes().size() || m_board.selectedCardIDs() != m_lastSelection
        || m_board.croppingCardID() != m_lastCropping || m_state.isCanvasLocked() != m_lastCanvasLocked
        || m_state.editingCommentID() != m_lastEditing || displayOrderChanged())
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

bool CanvasView::updateNodesInPlace()
{
    const auto& cards = m_board.canvasCards();
    const size_t count = cards.size();
    // Another list, a new stacking of every card or a lock that changes what
    // every card allows: all nodes are made anew.
    if (m_nodesStale || m_gesture.active() || m_staged.active || count != m_nodeSources.cards.size()
        || count != m_tree.nodes().size() || m_state.isCanvasLocked() != m_lastCanvasLocked || displayOrderChanged())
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
    if (m_board.croppingCardID() != m_lastCropping) {
        add(m_lastCropping);
        add(m_board.croppingCardID());
    }
    if (m_state.editingCommentID() != m_lastEditing) {
        add(m_lastEditing);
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
        noteImageState(size_t(i));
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

bool CanvasView::spliceNodes()
{
    const auto& cards = m_board.canvasCards();
    const size_t shown = m_tree.nodes().size();
    // Stamped cards stand above the highest order of the others, which a
    // card gone or come may move: every node is made anew then.
    if (m_nodesStale || m_gesture.active() || m_staged.active || shown != m_nodeSources.cards.size()
        || m_state.isCanvasLocked() != m_lastCanvasLocked || !m_stampedZ.isEmpty() || displayOrderChanged())
        return false;
    // Most of the cards coming back (an undone delete of every card) are
    // made in stages.
    if (cards.size() >= m_turnBudget.stagedBuildFrom && cards.size() >= 2 * shown)
        return false;
    // A large delete: the few nodes left are made anew, and the many gone
    // are let go in later turns.
    if (shown >= cards.size() + largeDropFrom)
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
    if (leaving >= largeDropFrom)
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
        m_lod.remove(node.id);
        m_warmupInFlight.remove(node.id);
        if (m_lacksImage[o])
            --m_lackingCount;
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
    spliceValues(m_lacksImage, next, at, std::vector<char>(at.size(), 0));
    for (size_t j : at)
        noteImageState(j);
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
    else if (video && m_services.prepareVideoPlayback)
        m_services.prepareVideoPlayback();
    if (badges)
        updateLockBadges();
    return true;
}

void CanvasView::syncNow()
{
    m_syncPending = false;
    ++m_syncCount;
    ++m_syncStamp;
    const auto& cards = m_board.canvasCards();
    // A sync that only follows the viewport (the end of a pan or a zoom)
    // keeps the nodes, and one after a selection or an edit of a few cards
    // makes only theirs again: remaking 100,000 of them is a stall.
    const bool rebuild = !nodesMatchCards() && !(spliceNodes() && updateNodesInPlace());
    m_lastCardsGeneration = m_board.canvasCardsGeneration();
    m_lastSelection = m_board.selectedCardIDs();
    m_lastCropping = m_board.croppingCardID();
    m_lastCanvasLocked = m_state.isCanvasLocked();
    m_lastEditing = m_state.editingCommentID();
    m_syncedViewport = currentViewport();
    if (rebuild) {
        // The first showing of a very large board makes its nodes a slice
        // per turn and shows them all at once; so does a change that brings
        // most of them (an undone delete of every card), the cards shown
        // before standing meanwhile.
        const size_t shown = m_tree.nodes().size();
        if (cards.size() >= m_turnBudget.stagedBuildFrom && !m_gesture.active()
            && (shown == 0 || m_staged.active || cards.size() >= 2 * shown)) {
            stageNodes();
            return;
        }
        rebuildNodes(cards);
    }

    std::vector<char> visible(m_tree.nodes().size(), 0);
    if (m_showingAllDuringAnimation) {
        std::fill(visible.begin(), visible.end(), 1);
    } else {
        for (int i : m_index.query(visibleCanvasRect()))
            visible[size_t(i)] = 1;
    }
    updateImages(visible);
    updatePlayback();
    updateOverlays();
    invalidateStatic();
    // A large board's first frame on screen: its layer is drawn now, so that
    // the paint showing it only copies it. Drawing every card, filling the
    // window's fresh backing store and copying the layer over in the paint
    // made the first show after a large import the longest turn of it.
    if (m_firstFrameDue && isVisible() && m_tree.nodes().size() >= m_turnBudget.drawFirstFrameAheadFrom) {
        renderStatic(currentViewport());
        m_staticGesture = m_gesture.active();
    }
    update();
}

std::vector<CanvasView::CardPtr> CanvasView::linkedCards(const std::vector<CardPtr>& cards)
{
    std::vector<CardPtr> linked;
    for (const auto& card : cards) {
        if (isLinked(*card))
            linked.push_back(card);
    }
    return linked;
}

GroupHierarchy CanvasView::groupLinks() const
{
    return GroupHierarchy(m_linkedCards);
}

QSet<QUuid> CanvasView::liftedIDs(const GroupHierarchy& links) const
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

const std::vector<char>& CanvasView::nodeFlags(const QSet<QUuid>& ids)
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

const std::vector<int>& CanvasView::baseOrder()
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

QHash<QUuid, double> CanvasView::prepareNodes(const std::vector<CardPtr>& cards, const QSet<QUuid>& lifted)
{
    // New dates reorder the selection in front too, not only the cards behind it.
    const bool restacked = displayOrderChanged();
    stampDisplayOrder(cards);
    QHash<QUuid, double> liftedZ;
    if (!lifted.isEmpty()) {
        std::vector<CanvasStacking::Entry> entries;
        entries.reserve(cards.size());
        for (const auto& card : cards) {
            const double base = baseZ(*card);
            const CanvasLayerNode* old = restacked ? nullptr : m_tree.node(card->id());
            entries.push_back({card->id(), base, old ? old->z : base, card->createdAt().toMSecsSinceEpoch()});
        }
        liftedZ = CanvasStacking::selectedFrontZMap(entries, lifted);
    }
    return liftedZ;
}

CanvasLayerNode CanvasView::remakeNode(const QorCard& card, const QHash<QUuid, double>& liftedZ) const
{
    CanvasLayerNode node = makeNode(card, liftedZ);
    if (const CanvasLayerNode* old = m_tree.node(node.id); old && node.kind != CanvasNodeKind::palette) {
        node.level = old->level;
        node.image = old->image;
        // A gesture drives the geometry of the cards it moves.
        if (m_gesture.active() && m_gesture.movingIDs.contains(node.id)) {
            node.frame = old->frame;
            node.angle = old->angle;
            node.drawable = old->drawable;
        }
    }
    return node;
}

void CanvasView::rebuildNodes(const std::vector<CardPtr>& cards)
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

void CanvasView::findLargestPlayableSide()
{
    m_largestPlayableSide = 0.0;
    bool video = false;
    for (const auto& node : m_tree.nodes()) {
        if (node.kind == CanvasNodeKind::image || node.kind == CanvasNodeKind::video)
            m_largestPlayableSide = std::max(m_largestPlayableSide, std::min(node.frame.width(), node.frame.height()));
        video |= node.kind == CanvasNodeKind::video;
    }
    // A video on the board: its first play should not wait for the media backend.
    if (video && m_services.prepareVideoPlayback)
        m_services.prepareVideoPlayback();
}

void CanvasView::installNodes(CanvasLayerTree&& tree, CanvasSpatialIndex&& index, NodeSources sources,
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
        QTimer::singleShot(afterMs, this, [held = std::make_shared<Held>(std::move(old))] {});
    };
    if (tree.nodes().size() >= largeDropFrom) {
        // The nodes themselves a slice a turn: freeing 100,000 at once was
        // a stall of its own.
        releaseInSlices(this, std::move(tree.mutableNodes()), 60);
        dropLater(std::move(tree), 60);
    }
    // Cards that left the canvas lose their image state; their loads are
    // dropped. When most left (a large delete), the rest are copied over:
    // erasing entry by entry from a large hash is the slower way. Fewer
    // nodes than half the states: most left whatever they are, and the
    // states kept are found from the nodes, not by a walk over every state.
    const qsizetype nodeCount = qsizetype(m_tree.nodes().size());
    const bool fewNodes = nodeCount * 2 < m_lod.size();
    qsizetype leaving = 0;
    if (!fewNodes) {
        for (auto it = m_lod.cbegin(); it != m_lod.cend(); ++it)
            leaving += m_tree.indexOf(it.key()) < 0 ? 1 : 0;
    }
    if (fewNodes || (leaving > 0 && leaving * 2 > m_lod.size())) {
        // Few warm-ups are ever in flight.
        for (auto it = m_warmupInFlight.begin(); it != m_warmupInFlight.end();) {
            if (m_lod.contains(*it) && m_tree.indexOf(*it) < 0)
                it = m_warmupInFlight.erase(it);
            else
                ++it;
        }
        QHash<QUuid, LodState> kept;
        if (fewNodes) {
            kept.reserve(nodeCount);
            for (const auto& node : m_tree.nodes()) {
                if (const auto found = m_lod.find(node.id); found != m_lod.end())
                    kept.insert(node.id, std::move(found.value()));
            }
        } else {
            kept.reserve(m_lod.size() - leaving);
            for (auto it = m_lod.begin(); it != m_lod.end(); ++it) {
                if (m_tree.indexOf(it.key()) >= 0)
                    kept.insert(it.key(), std::move(it.value()));
            }
        }
        m_lod.swap(kept);
        if (size_t(kept.size()) >= largeDropFrom)
            releaseInSlices(this, std::move(kept), 120);
    } else if (leaving > 0) {
        for (auto it = m_lod.begin(); it != m_lod.end();) {
            if (m_tree.indexOf(it.key()) < 0) {
                m_warmupInFlight.remove(it.key());
                it = m_lod.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The image pass gives every card an image state: a hash grown as it
    // fills moved tens of thousands of entries at once, in one turn.
    if (!m_tree.nodes().empty())
        m_lod.reserve(qsizetype(m_tree.nodes().size()));
    m_nodeSources = std::move(sources);
    m_baseOrderStale = true;
    m_liftedIDs = std::move(lifted);
    m_linkedCards = std::move(linked);
    noteEveryImageState();
    findLargestPlayableSide();
    m_builtRevision = builtRevision;
    m_nodesStale = false;
    // A gesture under way keeps the geometry it gave its cards' nodes.
    m_staleIDs = m_gesture.active() ? m_gesture.movingIDs : QSet<QUuid>();
    updateLockBadges();
}

bool CanvasView::stagedInputsHold() const
{
    return m_staged.active && m_staged.cardsGeneration == m_board.canvasCardsGeneration()
        && m_staged.selection == m_board.selectedCardIDs() && m_staged.cropping == m_board.croppingCardID()
        && m_staged.editing == m_state.editingCommentID() && m_staged.canvasLocked == m_state.isCanvasLocked()
        && !displayOrderChanged();
}

void CanvasView::stageNodes()
{
    if (stagedInputsHold())
        return; // its next slice is on its way
    const auto& cards = m_board.canvasCards();
    StagedNodes& staged = m_staged;
    staged = {};
    staged.active = true;
    staged.number = ++m_stagedNumber;
    staged.cardsGeneration = m_board.canvasCardsGeneration();
    staged.selection = m_board.selectedCardIDs();
    staged.cropping = m_board.croppingCardID();
    staged.editing = m_state.editingCommentID();
    staged.canvasLocked = m_state.isCanvasLocked();
    staged.revision = Record::latestRevision();
    staged.linked = linkedCards(cards);
    staged.lifted = liftedIDs(GroupHierarchy(staged.linked));
    staged.liftedZ = prepareNodes(cards, staged.lifted);
    staged.nodes.reserve(cards.size());
    staged.sources.reserve(cards.size());
    // What the index and the first frame of every card will fill is fresh
    // memory: made room for now, it is faulted in on a worker meanwhile.
    const auto touch = [this](const void* data, size_t bytes) { populateOnWorker(m_pool, data, bytes); };
    staged.room.reserve(cards.size(), touch);
    m_renderer->reserveFor(cards.size(), touch);
    continueStaging(staged.number);
}

void CanvasView::continueStaging(quint64 number)
{
    StagedNodes& staged = m_staged;
    if (!staged.active || staged.number != number)
        return;
    if (!stagedInputsHold()) {
        stageNodes();
        return;
    }
    const auto& cards = m_board.canvasCards();
    const auto goOn = [this, number] { inLaterTurn([this, number] { continueStaging(number); }); };
    QElapsedTimer clock;
    clock.start();
    for (size_t made = 0; staged.sources.cards.size() < cards.size(); ++made) {
        if (made >= nodeStageSlice && made % 64 == 0 && clock.elapsed() >= m_turnBudget.milliseconds) {
            goOn();
            return;
        }
        const QorCard& card = *cards[staged.sources.cards.size()];
        staged.nodes.push_back(remakeNode(card, staged.liftedZ));
        staged.sources.cards.push_back(&card);
        staged.sources.revisions.push_back(card.revision());
        staged.sources.baseZ.push_back(baseZ(card));
    }
    // The lookup, the draw order, then the index, each in a turn of its own.
    if (!staged.tree) {
        staged.tree.emplace();
        staged.tree->setNodes(std::move(staged.nodes), CanvasLayerTree::Order::later);
        goOn();
        return;
    }
    if (!staged.ordered) {
        staged.tree->updateDrawOrder();
        staged.ordered = true;
        goOn();
        return;
    }
    if (!staged.index) {
        staged.index.emplace(std::move(staged.room));
        staged.index->rebuild(*staged.tree);
        goOn();
        return;
    }
    // The nodes stand for the inputs they were made from; the sync that
    // follows compares them with the board as it is now.
    m_lastSelection = staged.selection;
    m_lastCropping = staged.cropping;
    m_lastEditing = staged.editing;
    m_lastCanvasLocked = staged.canvasLocked;
    StagedNodes done = std::move(staged);
    m_staged = {};
    installNodes(std::move(*done.tree), std::move(*done.index), std::move(done.sources), std::move(done.lifted),
                 std::move(done.linked), done.revision);
    invalidateStatic();
    scheduleSync();
}

void CanvasView::stampDisplayOrder(const std::vector<CardPtr>& cards)
{
    // Cards given a display-order date (a stack, a card brought to front)
    // stand in front of the others, later dates further forward; the rest
    // keep their stored order. The dates live as long as the board's session.
    m_stampedZ.clear();
    const auto& stamps = m_board.displayOrderMap();
    m_lastStampCount = stamps.size();
    m_lastStampTop = QDateTime();
    if (stamps.isEmpty())
        return;
    double top = std::numeric_limits<double>::lowest();
    std::vector<std::pair<QDateTime, const QorCard*>> stamped;
    for (const auto& card : cards) {
        const bool group = card->typeString() == QLatin1String("group");
        const auto it = group ? stamps.constEnd() : stamps.constFind(card->id());
        if (it != stamps.constEnd())
            stamped.emplace_back(*it, card.get());
        else if (!group)
            top = std::max(top, double(card->orderIndex()));
    }
    for (auto it = stamps.constBegin(); it != stamps.constEnd(); ++it)
        m_lastStampTop = std::max(m_lastStampTop, it.value());
    std::stable_sort(stamped.begin(), stamped.end(), [](const auto& a, const auto& b) {
        return a.first < b.first
            || (a.first == b.first && a.second->createdAt() < b.second->createdAt());
    });
    const double first = (top == std::numeric_limits<double>::lowest() ? 0.0 : top) + 1.0;
    for (size_t i = 0; i < stamped.size(); ++i)
        m_stampedZ.insert(stamped[i].second->id(), first + double(i));
}

double CanvasView::baseZ(const QorCard& card) const
{
    const auto it = m_stampedZ.constFind(card.id());
    if (it != m_stampedZ.constEnd())
        return *it;
    return CanvasStacking::baseZ(card.typeString() == QLatin1String("group"), card.orderIndex());
}

bool CanvasView::displayOrderChanged() const
{
    // Every new date is later than the ones before it.
    const auto& stamps = m_board.displayOrderMap();
    if (stamps.size() != m_lastStampCount)
        return true;
    for (auto it = stamps.constBegin(); it != stamps.constEnd(); ++it) {
        if (it.value() > m_lastStampTop)
            return true;
    }
    return false;
}

void CanvasView::updateLockBadges()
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
    } else if (m_gesture.active() || selected.size() <= largeSelectionOutlines) {
        const auto& nodes = m_tree.nodes();
        const std::vector<char>& chosen = nodeFlags(selected);
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (chosen[i])
                outline(nodes[i]);
        }
    } else {
        // Every selected node counts towards the bounds; only those about
        // the view get an outline (a gesture, whose nodes move apart from
        // the index, outlines them all above).
        const auto& nodes = m_tree.nodes();
        const std::vector<char>& chosen = nodeFlags(selected);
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
    if (!bounds || m_gesture.resizing || m_gesture.rotating)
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
    const std::vector<char>& chosen = nodeFlags(m_board.selectedCardIDs());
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
    const auto it = m_lod.constFind(id);
    return it == m_lod.constEnd() ? std::nullopt : it->level;
}

int CanvasView::loadsInFlight() const
{
    int n = 0;
    for (const auto& state : m_lod)
        n += state.loading ? 1 : 0;
    return n;
}

// ---- Drawing --------------------------------------------------------------

void CanvasView::setRenderer(std::unique_ptr<CanvasRenderer> renderer)
{
    if (renderer) {
        m_renderer = std::move(renderer);
        m_renderer->prepareAhead(m_pool);
    }
    invalidateStatic();
    update();
}

std::vector<int> CanvasView::liveNodes() const
{
    std::vector<int> out;
    if (!m_gesture.active())
        return out;
    // The moving cards looked up by id and put in draw order: a drag event
    // never walks the whole board.
    out.reserve(size_t(m_gesture.movingIDs.size()));
    for (const QUuid& id : m_gesture.movingIDs) {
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
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(vp.size) * dpr).toSize();
    m_skip.assign(m_tree.nodes().size(), 0);
    bool skipping = false;
    if (m_gesture.active()) {
        for (const QUuid& id : m_gesture.movingIDs) {
            const int i = m_tree.indexOf(id);
            if (i >= 0) {
                m_skip[size_t(i)] = 1;
                skipping = true;
            }
        }
    }
    const bool smooth = smoothImages();
    const CanvasRenderOptions options{smooth, skipping ? &m_skip : nullptr, QColor()};
    if (redrawChangedImages(vp, options))
        return;
    // A pan at the same scale shifts the cached layer and draws the strips it
    // exposed; images that arrived meanwhile are drawn again where they lie
    // after the shift. A gesture starting or ending changes which cards the
    // layer holds, so the layer is drawn whole then, whatever the shift.
    const bool imagesOnly = onlyImagesChanged();
    const QPointF shift = vp.offset - m_staticViewport.offset;
    const bool canShift = m_staticValid && m_staticGesture == m_gesture.active() && m_staticSmooth == smooth
        && !shift.isNull()
        && m_static.size() == pixels && m_staticViewport.scale == vp.scale && m_staticViewport.size == vp.size
        && (m_staticGeneration == m_tree.contentGeneration() || imagesOnly) && dpr == 1.0
        && shift.x() == std::round(shift.x()) && shift.y() == std::round(shift.y())
        && std::abs(shift.x()) < vp.size.width() && std::abs(shift.y()) < vp.size.height();
    if (canShift) {
        const int dx = int(shift.x()), dy = int(shift.y());
        if (m_staticSpare.size() != pixels)
            m_staticSpare = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&m_staticSpare);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(m_staticSpare.rect(), backdrop());
        p.drawImage(dx, dy, m_static);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const QRect all(QPoint(0, 0), vp.size);
        QRegion exposed(all);
        exposed -= QRect(dx, dy, vp.size.width(), vp.size.height());
        for (const QRect& strip : exposed) {
            p.save();
            p.setClipRect(strip);
            m_renderer->drawCards(p, m_tree, m_index, vp, strip, options);
            p.restore();
        }
        p.end();
        std::swap(m_static, m_staticSpare);
        m_staticViewport = vp;
        if (!imagesOnly || redrawChangedImages(vp, options))
            return;
    }
    m_imageChanged.clear();
    if (m_static.size() != pixels) {
        m_static = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_static.setDevicePixelRatio(dpr);
    }
    // The renderer lays the backdrop itself, band by band.
    CanvasRenderOptions whole = options;
    whole.backdrop = backdrop();
    m_renderer->renderCards(m_static, m_tree, m_index, vp, whole);
    m_staticSmooth = smooth;
    m_staticViewport = vp;
    m_staticGeneration = m_tree.contentGeneration();
    m_staticValid = true;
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
    if (m_staged.active)
        return false;
    const CanvasViewport vp = currentViewport();
    // Images, hidden flags and the cards all move the content generation on.
    if (m_allShown && m_allShownViewport == vp && m_allShownGeneration == m_tree.contentGeneration())
        return *m_allShown;
    const double s = std::max(vp.scale, 0.001);
    const QRectF view(-vp.offset.x() / s, -vp.offset.y() / s, width() / s, height() / s);
    bool shown = true;
    if (m_lackingCount > 0 && m_lackingCount <= fewLackingImages) {
        // Only the few nodes without their image are looked at, wherever the view is.
        for (size_t i = 0; i < m_lacksImage.size() && shown; ++i) {
            if (!m_lacksImage[i] || !m_index.isIndexed(int(i)))
                continue;
            const QRectF b = m_index.boundsOf(int(i));
            shown = !(b.left() <= view.right() && view.left() <= b.right() && b.top() <= view.bottom()
                      && view.top() <= b.bottom());
        }
    } else if (m_lackingCount > 0) {
        shown = m_index.visit(view, [this](int i) { return !m_lacksImage[size_t(i)]; });
    }
    m_allShown = shown;
    m_allShownViewport = vp;
    m_allShownGeneration = m_tree.contentGeneration();
    return shown;
}

void CanvasView::noteImageState(size_t index)
{
    const auto& node = m_tree.nodes()[index];
    const bool wantsImage = node.kind == CanvasNodeKind::image || node.kind == CanvasNodeKind::video
        || node.kind == CanvasNodeKind::palette;
    const char lacks = wantsImage && !node.hidden && !node.image;
    if (m_lacksImage[index] == lacks)
        return;
    m_lacksImage[index] = lacks;
    m_lackingCount = lacks ? m_lackingCount + 1 : m_lackingCount - 1;
}

void CanvasView::noteEveryImageState()
{
    m_lacksImage.assign(m_tree.nodes().size(), 0);
    m_lackingCount = 0;
    for (size_t i = 0; i < m_lacksImage.size(); ++i)
        noteImageState(i);
}

void CanvasView::paintEvent(QPaintEvent*)
{
    // A large board's first nodes are made a slice per turn by the sync
    // already on its way: starting them here would hold the first frame up.
    if (m_syncPending && !(m_tree.nodes().empty() && m_board.canvasCards().size() >= m_turnBudget.stagedBuildFrom))
        syncNow();
    const CanvasViewport vp = currentViewport();
    const quint64 generation = m_tree.contentGeneration();
    // With no cards to draw the backdrop goes straight on: no layer is made
    // (and filled, and copied) for it.
    const bool bare = m_tree.nodes().empty();
    m_firstFrameDue = false;
    if (!bare
        && (!m_staticValid || !(m_staticViewport == vp) || m_staticGeneration != generation
            || m_staticGesture != m_gesture.active() || m_staticSmooth != smoothImages()))
        renderStatic(vp);
    m_staticGesture = m_gesture.active();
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
        p.drawImage(QPointF(0, 0), m_static);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const auto live = liveNodes();
    if (!live.empty())
        m_renderer->drawNodes(p, m_tree, live, vp, {smoothImages(), nullptr, QColor()});
    // A pan or a zoom since the outlines were made may show selected cards
    // they left out.
    if (m_outlinesWithin) {
        const double s = std::max(vp.scale, 0.001);
        const QRectF shown(-vp.offset.x() / s, -vp.offset.y() / s, vp.size.width() / s, vp.size.height() / s);
        if (!m_outlinesWithin->contains(shown))
            outlineSelectionWithin(visibleCanvasRect().united(shown));
    }
    m_renderer->drawOverlays(p, m_tree.overlays(), vp);
    // The play buttons would lag behind cards a gesture moves.
    if (!m_gesture.active())
        m_playback->paint(p, vp, [this, &vp](const QUuid& id) { return coveredAbove(id, vp); });
    p.setOpacity(1.0);
    // Loaded pictures wait their spacing from any frame, whatever painted
    // it (their repaint still comes, queued): right after a first show the
    // display server is still taking this frame in, and a repaint at once
    // for the first picture to arrive waited for it.
    m_loadedImagesFrame.start();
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
