#include "views/canvas/CanvasView.h"

#include "canvas/CanvasLevelOfDetail.h"
#include "models/QorCard.h"
#include "platform/system/WorkerNiceness.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/canvas/CanvasImageProvider.h"
#include "views/canvas/CanvasPlayback.h"

#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QRegion>
#include <QTimer>

#include <utility>

namespace quorvane {

namespace Lod = CanvasLevelOfDetail;

namespace {

// Changed images redrawn as rectangles of the static layer; beyond this
// many, one full frame is cheaper.
constexpr size_t mostChangedRectangles = 256;
// A load that brought no image is tried again after this delay, doubled
// for each further failure, this many times.
constexpr double firstLoadRetryDelay = 0.5;
constexpr int loadRetries = 5;
// Loaded images are repainted at most this often after the last frame,
// each frame drawing the rectangles of all that came since: a frame repaints
// the overlays too, and a first show's thousands of arrivals were mostly that.
constexpr qint64 loadedImagesFrameMs = 250;

bool hasImageLevels(CanvasNodeKind kind)
{
    return kind != CanvasNodeKind::group && kind != CanvasNodeKind::comment && kind != CanvasNodeKind::palette;
}

Lod::Signature cardSignature(const QorCard& card)
{
    return Lod::signature(card.updatedAt(), card.cropX(), card.cropY(), card.cropWidth(), card.cropHeight(),
                          card.isFlippedHorizontal(), card.isFlippedVertical(), card.isGrayscale());
}

struct ImageFlags {
    bool flipX = false;
    bool flipY = false;
    bool grey = false;
};

// Mirroring and grayscale apply to image cards only.
ImageFlags imageFlags(const QorCard& card)
{
    if (card.typeString() != QLatin1String("image"))
        return {};
    return {card.isFlippedHorizontal(), card.isFlippedVertical(), card.isGrayscale()};
}

} // namespace

void CanvasView::updateImages(const std::vector<char>& visible)
{
    if (!m_services.images)
        return;
    // Nothing is chosen, loaded or warmed up while the viewport moves.
    if (m_state.isZooming() || m_state.isPanning())
        return;
    m_warmupBudget = Lod::warmupPerSync;
    // Cards on screen are asked for first and ahead of everything else; the
    // margin around the view and the warm-ups follow at normal priority.
    const CanvasViewport vp = currentViewport();
    const double s = std::max(vp.scale, 0.001);
    const QRectF screen(-vp.offset.x() / s, -vp.offset.y() / s, width() / s, height() / s);
    ImagePass& pass = m_imagePass;
    pass.visible = visible;
    pass.onScreen.assign(visible.size(), 0);
    for (int i : m_index.query(screen)) {
        if (size_t(i) < visible.size() && visible[size_t(i)])
            pass.onScreen[size_t(i)] = 1;
    }
    pass.cardsGeneration = m_board.canvasCardsGeneration();
    pass.screenPass = true;
    pass.next = 0;
    pass.active = true;
    pass.interrupted = false;
    ++pass.number;
    // The sync's own turn also draws the frame it asked for: its part of
    // the walk is short.
    continueImagePass(m_turnBudget.milliseconds / 4);
}

void CanvasView::continueImagePass(qint64 milliseconds)
{
    ImagePass& pass = m_imagePass;
    const auto& cards = m_board.canvasCards();
    auto& nodes = m_tree.mutableNodes();
    // A list replaced since the pass began has a sync of its own coming, and
    // so has a moving viewport once it stops.
    if (!pass.active || m_board.canvasCardsGeneration() != pass.cardsGeneration
        || nodes.size() != pass.visible.size() || m_state.isZooming() || m_state.isPanning()) {
        // Stopped by a moving viewport: the end of the move syncs again,
        // wherever it left the viewport.
        pass.interrupted = pass.active && (m_state.isZooming() || m_state.isPanning());
        pass.active = false;
        return;
    }
    const size_t count = std::min(cards.size(), nodes.size());
    QElapsedTimer clock;
    clock.start();
    size_t walked = 0;
    // Pictures shown from memory in this turn (micro pictures, small
    // fallbacks) are painted with the turn's frame, not left for whatever
    // repaints next.
    const quint64 generation = m_tree.contentGeneration();
    const auto showChanges = qScopeGuard([this, generation] {
        if (m_tree.contentGeneration() != generation)
            update();
    });
    for (;;) {
        for (; pass.next < count; ++pass.next, ++walked) {
            // Asking for the images of 100,000 cards takes seconds: the rest
            // of the walk waits for the next turn of the event loop.
            if (walked >= imagePassSlice && walked % 32 == 0 && clock.elapsed() >= milliseconds) {
                const quint64 number = pass.number;
                afterFirstFrame([this, number] {
                    if (m_imagePass.active && m_imagePass.number == number)
                        continueImagePass(m_turnBudget.milliseconds);
                });
                return;
            }
            const size_t i = pass.next;
            if (bool(pass.onScreen[i]) != pass.screenPass)
                continue;
            // A card out of view only ever starts a warm-up: once none can
            // start in this pass, neither its card nor its state is looked
            // at (on a large board, most of the walk).
            const bool visible = pass.visible[i] != 0;
            if (!visible && !warmupCanStart())
                continue;
            CanvasLayerNode& node = nodes[i];
            if (!hasImageLevels(node.kind) || !node.drawable || cards[i]->id() != node.id)
                continue;
            updateImage(*cards[i], node, visible, pass.screenPass);
        }
        if (!pass.screenPass)
            break;
        pass.screenPass = false;
        pass.next = 0;
    }
    pass.active = false;
    enforceImageBudget(pass.visible);
}

bool CanvasView::warmupCanStart() const
{
    return m_warmupBudget > 0 && m_warmupInFlight.size() < Lod::warmupInFlightLimit;
}

const Lod::Signature& CanvasView::currentSignature(const QorCard& card, LodState& state)
{
    // Reading the card's fields for it is a large part of a pass over many
    // cards; the card's revision says whether the one made last time holds.
    if (state.currentSignatureRevision != card.revision()) {
        state.currentSignature = cardSignature(card);
        state.currentSignatureRevision = card.revision();
    }
    return state.currentSignature;
}

void CanvasView::updateImage(const QorCard& card, CanvasLayerNode& node, bool visible, bool onScreen)
{
    if (!visible && !warmupCanStart())
        return;
    LodState& state = m_lod[node.id];
    if (!visible) {
        // Most cards of a large board are off screen and need no signature:
        // it is made only for a warm-up that starts.
        if (state.level || state.loading || m_warmupInFlight.contains(node.id))
            return;
        --m_warmupBudget;
        m_warmupInFlight.insert(node.id);
        scheduleLoad(card, Lod::tiny, currentSignature(card, state), false, true);
        return;
    }
    const Lod::Signature signature = currentSignature(card, state);
    state.lastSeen = m_syncStamp;
    const double scale = m_state.programmaticCurrentScale().value_or(m_state.canvasScale());
    const double pixels = scale * std::max(node.frame.width(), node.frame.height());
    if (const std::optional<int> micro = Lod::microLevel(state.level, pixels);
        micro && showMicro(card, node, state, *micro, signature))
        return;
    const double coverage = Lod::coverage(scale, node.frame.width(), width());
    const int target = Lod::targetLevel(state.level, coverage, Lod::topLevel(node.kind == CanvasNodeKind::video));
    if (Lod::wantsImmediateFallback(state.level, target))
        applyImmediateFallback(card, node, signature);
    if (state.level == target && state.signature == signature)
        return;
    // The same load already running is left to finish rather than restarted
    // on every pass.
    if (state.loading && !state.warmup && state.loadingLevel == target && state.loadingSignature == signature)
        return;
    m_warmupInFlight.remove(node.id);
    scheduleLoad(card, target, signature, onScreen, false);
}

bool CanvasView::showMicro(const QorCard& card, CanvasLayerNode& node, LodState& state, int level,
                           const Lod::Signature& signature)
{
    if (state.level == level && state.signature == signature)
        return true;
    if (m_playback->showsFrames(node.id))
        return false;
    const ImageFlags flags = imageFlags(card);
    if (flags.flipX || flags.flipY || flags.grey) {
        const QImage micro = m_services.images->cachedMicro(card, level);
        if (micro.isNull())
            return false;
        node.image = std::make_shared<const CanvasNodeImage>(
            CanvasNodeImage::prepare(micro, level, flags.flipX, flags.flipY, flags.grey));
    } else {
        // Borrowed as they lie in the store: at 100,000 cards an image and
        // its header for each would cost tens of megabytes.
        const MicroThumbnailStore::Pixels micro = m_services.images->cachedMicroPixels(card, level);
        if (micro.isNull())
            return false;
        const MicroThumbnailStore::Pixels smaller = level > Lod::microSmall
            ? m_services.images->cachedMicroPixels(card, Lod::microSmall)
            : MicroThumbnailStore::Pixels();
        const auto rows = [](const MicroThumbnailStore::Pixels& p) {
            return CanvasPixels{reinterpret_cast<const quint32*>(p.bits), p.width, p.width, p.height};
        };
        node.image = std::make_shared<const CanvasNodeImage>(
            CanvasNodeImage::lend(rows(micro), rows(smaller), !micro.alpha, micro.keeper, level));
    }
    node.level = level;
    state.level = level;
    state.signature = signature;
    // A load still running would bring a larger image than the card can show.
    state.generation = m_nextGeneration++;
    state.loading = false;
    m_warmupInFlight.remove(node.id);
    // The node is one of the tree's own: its index needs no lookup.
    imageChanged(node.id, size_t(&node - m_tree.nodes().data()));
    return true;
}

void CanvasView::applyImmediateFallback(const QorCard& card, CanvasLayerNode& node, const Lod::Signature& signature)
{
    const QImage tiny = m_services.images->cachedTiny(card);
    // A card showing an animation's frames keeps them.
    if (tiny.isNull() || m_playback->showsFrames(node.id))
        return;
    const ImageFlags flags = imageFlags(card);
    node.image = std::make_shared<const CanvasNodeImage>(
        CanvasNodeImage::prepare(tiny, Lod::tiny, flags.flipX, flags.flipY, flags.grey));
    node.level = Lod::tiny;
    LodState& state = m_lod[node.id];
    state.level = Lod::tiny;
    state.signature = signature;
    imageChanged(node.id);
}

void CanvasView::scheduleLoad(const QorCard& card, int level, const Lod::Signature& signature, bool highPriority,
                              bool warmup)
{
    LodState& state = m_lod[card.id()];
    // A new generation replaces the running load: the old one can no longer
    // touch the node or the maps when it comes back.
    const quint64 generation = m_nextGeneration++;
    state.generation = generation;
    state.loading = true;
    state.warmup = warmup;
    state.loadingLevel = level;
    state.loadingSignature = signature;
    const QUuid id = card.id();
    const ImageFlags flags = imageFlags(card);
    QPointer<CanvasView> self(this);
    m_services.images->load(card, level, highPriority, [self, id, generation, level, signature, warmup, flags](QImage image) {
        if (!self)
            return;
        if (image.isNull()) {
            self->finishLoad(id, generation, level, signature, warmup, nullptr);
            return;
        }
        // Mirroring, grey and premultiplying a full image takes time: on a worker.
        self->handOff({id, generation, level, signature, warmup, std::move(image), nullptr, flags.flipX,
                       flags.flipY, flags.grey});
    });
}

void CanvasView::handOff(ImageHandoff::Item item)
{
    const std::shared_ptr<ImageHandoff> handoff = m_handoff;
    QMutexLocker lock(&handoff->mutex);
    handoff->waiting.push_back(std::move(item));
    if (handoff->workers >= m_pool.maxThreadCount())
        return;
    ++handoff->workers;
    lock.unlock();
    // The view waits for its pool as it goes, so the job may post to it.
    m_pool.start([this, handoff, round = m_delivery.generation()] { prepareImages(handoff, round); });
}

void CanvasView::prepareImages(std::shared_ptr<ImageHandoff> handoff, quint64 round)
{
    // Worker: one image at a time, so that a large one never holds back the
    // small ones queued behind it on the other worker.
    WorkerNiceness::lowerCurrentThread(WorkerNiceness::viewWork);
    QMutexLocker lock(&handoff->mutex);
    while (!handoff->stopped && handoff->nextWaiting < handoff->waiting.size()) {
        ImageHandoff::Item item = std::move(handoff->waiting[handoff->nextWaiting++]);
        if (handoff->nextWaiting == handoff->waiting.size()) {
            handoff->waiting.clear();
            handoff->nextWaiting = 0;
        }
        lock.unlock();
        item.image = std::make_shared<const CanvasNodeImage>(
            CanvasNodeImage::prepare(item.loaded, item.level, item.flipX, item.flipY, item.grey));
        item.loaded = QImage();
        lock.relock();
        handoff->prepared.push_back(std::move(item));
        if (!std::exchange(handoff->posted, true)) {
            // Posted with the lock let go: the post wakes the main thread,
            // which may take this core at once and would then sleep on the
            // lock this worker still held.
            lock.unlock();
            m_delivery.post(round, [this] { takePreparedImages(); });
            lock.relock();
        }
    }
    --handoff->workers;
}

void CanvasView::takePreparedImages()
{
    std::vector<ImageHandoff::Item> arrived;
    {
        QMutexLocker lock(&m_handoff->mutex);
        arrived.swap(m_handoff->prepared);
        m_handoff->posted = false;
    }
    for (ImageHandoff::Item& item : arrived)
        finishLoad(item.id, item.generation, item.level, item.signature, item.warmup, std::move(item.image));
}

void CanvasView::stopHandoff()
{
    {
        QMutexLocker lock(&m_handoff->mutex);
        m_handoff->stopped = true;
    }
    m_handoff = std::make_shared<ImageHandoff>();
}

void CanvasView::finishLoad(const QUuid& id, quint64 generation, int level, const Lod::Signature& signature, bool warmup,
                            std::shared_ptr<const CanvasNodeImage> image)
{
    const auto it = m_lod.find(id);
    // Only the card's current load may touch its node and the maps.
    if (it == m_lod.end() || it->generation != generation)
        return;
    it->loading = false;
    m_warmupInFlight.remove(id);
    Q_UNUSED(warmup);
    if (!image || image->isNull()) {
        // A card just made may not be in the store the caches read until the
        // board saves: a later pass tries again, and one is sure to come.
        const int failures = it->failures++;
        if (failures < loadRetries && !m_loadRetryTimer.isActive())
            m_loadRetryTimer.startOnce(firstLoadRetryDelay * double(1 << failures), [this] { scheduleSync(); });
        return;
    }
    it->failures = 0;
    CanvasLayerNode* node = m_tree.mutableNode(id);
    if (!node)
        return;
    node->level = level;
    it->level = level;
    it->signature = signature;
    // The still waits under an animation's frames until they stop.
    if (m_playback->showsFrames(id))
        return;
    node->image = std::move(image);
    imageChanged(id);
    // A card out of view waits for whatever frame shows it next.
    const int index = m_tree.indexOf(id);
    if (index >= 0 && visibleCanvasRect().intersects(m_index.boundsOf(index)))
        showLoadedImages();
}

void CanvasView::showLoadedImages()
{
    if (m_loadedImagesQueued)
        return;
    if (!m_loadedImagesFrame.isValid() || m_loadedImagesFrame.elapsed() >= loadedImagesFrameMs) {
        m_loadedImagesFrame.start();
        update();
        return;
    }
    m_loadedImagesQueued = true;
    QTimer::singleShot(loadedImagesFrameMs - m_loadedImagesFrame.elapsed(), this, [this] {
        m_loadedImagesQueued = false;
        m_loadedImagesFrame.start();
        update();
    });
}

qint64 CanvasView::offscreenImageBytes() const
{
    const QRectF visible = visibleCanvasRect();
    qint64 bytes = 0;
    for (const auto& node : m_tree.nodes()) {
        if (node.image && node.level && !Lod::isSmallLevel(node.level) && node.drawable
            && !visible.intersects(m_index.boundsOf(m_tree.indexOf(node.id))))
            bytes += node.image->byteCount();
    }
    return bytes;
}

void CanvasView::enforceImageBudget(const std::vector<char>& visible)
{
    std::vector<Lod::BudgetEntry> entries;
    const auto& nodes = m_tree.nodes();
    for (size_t i = 0; i < nodes.size(); ++i) {
        const auto& node = nodes[i];
        if (!node.image || !node.level || Lod::isSmallLevel(node.level) || m_playback->showsFrames(node.id))
            continue;
        entries.push_back({node.id, node.image->byteCount(), m_lod.value(node.id).lastSeen, visible[i] != 0});
    }
    const auto evicted = Lod::evictions(std::move(entries), m_imageBudget);
    if (evicted.empty())
        return;
    const auto& cards = m_board.canvasCards();
    for (const QUuid& id : evicted) {
        CanvasLayerNode* node = m_tree.mutableNode(id);
        LodState& state = m_lod[id];
        const int index = m_tree.indexOf(id);
        QImage tiny;
        if (index >= 0 && size_t(index) < cards.size() && cards[size_t(index)]->id() == id)
            tiny = m_services.images->cachedTiny(*cards[size_t(index)]);
        if (!tiny.isNull()) {
            const ImageFlags flags = imageFlags(*cards[size_t(index)]);
            node->image = std::make_shared<const CanvasNodeImage>(
                CanvasNodeImage::prepare(tiny, Lod::tiny, flags.flipX, flags.flipY, flags.grey));
            node->level = Lod::tiny;
            state.level = Lod::tiny;
        } else {
            // Nothing small in memory: show the placeholder; revisiting reloads.
            node->image.reset();
            node->level.reset();
            state.level.reset();
            state.signature.clear();
        }
        imageChanged(id);
    }
}

void CanvasView::imageChanged(const QUuid& id)
{
    if (const int index = m_tree.indexOf(id); index >= 0) {
        imageChanged(id, size_t(index));
        return;
    }
    m_tree.bumpContent();
    if (m_imageChanged.size() <= mostChangedRectangles)
        m_imageChanged.push_back(id);
}

void CanvasView::imageChanged(const QUuid& id, size_t index)
{
    m_tree.bumpContent();
    noteImageState(index);
    // Past the limit the list stops growing, and no longer accounts for
    // every change: the next frame is drawn whole.
    if (m_imageChanged.size() <= mostChangedRectangles)
        m_imageChanged.push_back(id);
}

bool CanvasView::onlyImagesChanged() const
{
    // Every content change since the layer was drawn must be one of these.
    return !m_imageChanged.empty() && m_imageChanged.size() <= mostChangedRectangles
        && m_staticGeneration + m_imageChanged.size() == m_tree.contentGeneration();
}

bool CanvasView::redrawChangedImages(const CanvasViewport& vp, const CanvasRenderOptions& options)
{
    if (!m_staticValid || !onlyImagesChanged() || !(m_staticViewport == vp)
        || m_staticGesture != m_gesture.active() || m_staticSmooth != options.smooth || devicePixelRatioF() != 1.0
        || m_static.size() != vp.size)
        return false;
    const QRect all(QPoint(0, 0), vp.size);
    QRegion region;
    for (const QUuid& id : m_imageChanged) {
        const QRectF b = m_index.boundsOf(m_tree.indexOf(id));
        if (b.isEmpty())
            continue;
        const QRect r = QRectF(vp.toView(b.topLeft()), b.size() * vp.scale).toAlignedRect().adjusted(-1, -1, 1, 1) & all;
        if (!r.isEmpty())
            region += r;
    }
    QPainter p(&m_static);
    // Whatever lies in a rectangle is drawn again there, back to front, so
    // cards in front of a changed one stay in front.
    for (const QRect& r : region) {
        p.setClipRect(r);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(r, backdrop());
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_renderer->drawCards(p, m_tree, m_index, vp, r, options);
    }
    p.end();
    m_staticGeneration = m_tree.contentGeneration();
    m_imageChanged.clear();
    return true;
}

} // namespace quorvane
