#include "views/canvas/CanvasImageLoader.h"

#include "canvas/CanvasLayerTree.h"
#include "canvas/CanvasLevelOfDetail.h"
#include "canvas/CanvasSpatialIndex.h"
#include "models/QorCard.h"
#include "platform/system/WorkerNiceness.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/canvas/CanvasState.h"
#include "views/canvas/CanvasImageProvider.h"
#include "views/canvas/CanvasRenderer.h"
#include "views/canvas/ReleaseInSlices.h"

#include <QPointer>
#include <QScopeGuard>
#include <QThreadPool>
#include <QTimer>

#include <utility>

namespace quorvane {

namespace Lod = CanvasLevelOfDetail;

namespace {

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

CanvasImageLoader::CanvasImageLoader(QObject* owner, QuorvaneViewModel& board, CanvasState& state, CanvasLayerTree& tree,
                                     const CanvasSpatialIndex& index, CanvasImageProvider* images,
                                     const CanvasTurnBudget& budget, QThreadPool& pool, Scheduler& scheduler, Host host)
    : m_owner(owner),
      m_board(board),
      m_state(state),
      m_tree(tree),
      m_index(index),
      m_images(images),
      m_turnBudget(budget),
      m_pool(pool),
      m_host(std::move(host)),
      m_loadRetryTimer(&scheduler),
      m_delivery(owner)
{
}

void CanvasImageLoader::updateImages(const std::vector<char>& visible)
{
    if (!m_images)
        return;
    // Nothing is chosen, loaded or warmed up while the viewport moves.
    if (m_state.isZooming() || m_state.isPanning())
        return;
    m_warmupBudget = Lod::warmupPerSync;
    // Cards on screen are asked for first and ahead of everything else; the
    // margin around the view and the warm-ups follow at normal priority.
    const CanvasViewport vp = m_host.viewport();
    const double s = std::max(vp.scale, 0.001);
    const QRectF screen(-vp.offset.x() / s, -vp.offset.y() / s, vp.size.width() / s, vp.size.height() / s);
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

void CanvasImageLoader::continueImagePass(qint64 milliseconds)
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
            m_host.repaint();
    });
    for (;;) {
        for (; pass.next < count; ++pass.next, ++walked) {
            // Asking for the images of 100,000 cards takes seconds: the rest
            // of the walk waits for the next turn of the event loop.
            if (walked >= passSlice && walked % 32 == 0 && clock.elapsed() >= milliseconds) {
                const quint64 number = pass.number;
                m_host.afterFirstFrame([this, number] {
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

bool CanvasImageLoader::warmupCanStart() const
{
    return m_warmupBudget > 0 && m_warmupInFlight.size() < Lod::warmupInFlightLimit;
}

const Lod::Signature& CanvasImageLoader::currentSignature(const QorCard& card, LodState& state)
{
    // Reading the card's fields for it is a large part of a pass over many
    // cards; the card's revision says whether the one made last time holds.
    if (state.currentSignatureRevision != card.revision()) {
        state.currentSignature = cardSignature(card);
        state.currentSignatureRevision = card.revision();
    }
    return state.currentSignature;
}

void CanvasImageLoader::updateImage(const QorCard& card, CanvasLayerNode& node, bool visible, bool onScreen)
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
    const double coverage = Lod::coverage(scale, node.frame.width(), m_host.viewWidth());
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

bool CanvasImageLoader::showMicro(const QorCard& card, CanvasLayerNode& node, LodState& state, int level,
                           const Lod::Signature& signature)
{
    if (state.level == level && state.signature == signature)
        return true;
    if (m_host.showsFrames(node.id))
        return false;
    const ImageFlags flags = imageFlags(card);
    if (flags.flipX || flags.flipY || flags.grey) {
        const QImage micro = m_images->cachedMicro(card, level);
        if (micro.isNull())
            return false;
        node.image = std::make_shared<const CanvasNodeImage>(
            CanvasNodeImage::prepare(micro, level, flags.flipX, flags.flipY, flags.grey));
    } else {
        // Borrowed as they lie in the store: at 100,000 cards an image and
        // its header for each would cost tens of megabytes.
        const MicroThumbnailStore::Pixels micro = m_images->cachedMicroPixels(card, level);
        if (micro.isNull())
            return false;
        const MicroThumbnailStore::Pixels smaller = level > Lod::microSmall
            ? m_images->cachedMicroPixels(card, Lod::microSmall)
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
    m_host.imageChangedAt(node.id, size_t(&node - m_tree.nodes().data()));
    return true;
}

void CanvasImageLoader::applyImmediateFallback(const QorCard& card, CanvasLayerNode& node, const Lod::Signature& signature)
{
    const QImage tiny = m_images->cachedTiny(card);
    // A card showing an animation's frames keeps them.
    if (tiny.isNull() || m_host.showsFrames(node.id))
        return;
    const ImageFlags flags = imageFlags(card);
    node.image = std::make_shared<const CanvasNodeImage>(
        CanvasNodeImage::prepare(tiny, Lod::tiny, flags.flipX, flags.flipY, flags.grey));
    node.level = Lod::tiny;
    LodState& state = m_lod[node.id];
    state.level = Lod::tiny;
    state.signature = signature;
    m_host.imageChanged(node.id);
}

void CanvasImageLoader::scheduleLoad(const QorCard& card, int level, const Lod::Signature& signature, bool highPriority,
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
    m_images->load(card, level, highPriority, [owner = QPointer<QObject>(m_owner), this, id, generation, level, signature,
                                                warmup, flags](QImage image) {
        if (!owner)
            return;
        if (image.isNull()) {
            finishLoad(id, generation, level, signature, warmup, nullptr);
            return;
        }
        // Mirroring, grey and premultiplying a full image takes time: on a worker.
        handOff({id, generation, level, signature, warmup, std::move(image), nullptr, flags.flipX,
                       flags.flipY, flags.grey});
    });
}

void CanvasImageLoader::handOff(ImageHandoff::Item item)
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

void CanvasImageLoader::prepareImages(std::shared_ptr<ImageHandoff> handoff, quint64 round)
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

void CanvasImageLoader::takePreparedImages()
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

void CanvasImageLoader::stopHandoff()
{
    {
        QMutexLocker lock(&m_handoff->mutex);
        m_handoff->stopped = true;
    }
    m_handoff = std::make_shared<ImageHandoff>();
}

void CanvasImageLoader::finishLoad(const QUuid& id, quint64 generation, int level, const Lod::Signature& signature, bool warmup,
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
            m_loadRetryTimer.startOnce(firstLoadRetryDelay * double(1 << failures), [this] { m_host.scheduleSync(); });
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
    if (m_host.showsFrames(id))
        return;
    node->image = std::move(image);
    m_host.imageChanged(id);
    // A card out of view waits for whatever frame shows it next.
    const int index = m_tree.indexOf(id);
    if (index >= 0 && m_host.visibleCanvasRect().intersects(m_index.boundsOf(index)))
        showLoadedImages();
}

void CanvasImageLoader::showLoadedImages()
{
    if (m_loadedImagesQueued)
        return;
    if (!m_loadedImagesFrame.isValid() || m_loadedImagesFrame.elapsed() >= loadedImagesFrameMs) {
        m_loadedImagesFrame.start();
        m_host.repaint();
        return;
    }
    m_loadedImagesQueued = true;
    QTimer::singleShot(loadedImagesFrameMs - m_loadedImagesFrame.elapsed(), m_owner, [this] {
        m_loadedImagesQueued = false;
        m_loadedImagesFrame.start();
        m_host.repaint();
    });
}

qint64 CanvasImageLoader::offscreenImageBytes() const
{
    const QRectF visible = m_host.visibleCanvasRect();
    qint64 bytes = 0;
    for (const auto& node : m_tree.nodes()) {
        if (node.image && node.level && !Lod::isSmallLevel(node.level) && node.drawable
            && !visible.intersects(m_index.boundsOf(m_tree.indexOf(node.id))))
            bytes += node.image->byteCount();
    }
    return bytes;
}

void CanvasImageLoader::enforceImageBudget(const std::vector<char>& visible)
{
    std::vector<Lod::BudgetEntry> entries;
    const auto& nodes = m_tree.nodes();
    for (size_t i = 0; i < nodes.size(); ++i) {
        const auto& node = nodes[i];
        if (!node.image || !node.level || Lod::isSmallLevel(node.level) || m_host.showsFrames(node.id))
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
            tiny = m_images->cachedTiny(*cards[size_t(index)]);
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
        m_host.imageChanged(id);
    }
}

std::optional<int> CanvasImageLoader::loadedLevel(const QUuid& id) const
{
    const auto it = m_lod.constFind(id);
    return it == m_lod.constEnd() ? std::nullopt : it->level;
}

int CanvasImageLoader::loadsInFlight() const
{
    int n = 0;
    for (const auto& state : m_lod)
        n += state.loading ? 1 : 0;
    return n;
}

void CanvasImageLoader::forget(const QUuid& id)
{
    m_lod.remove(id);
    m_warmupInFlight.remove(id);
}

void CanvasImageLoader::forgetLevel(const QUuid& id)
{
    const auto it = m_lod.find(id);
    if (it != m_lod.end()) {
        it->level.reset();
        it->signature.clear();
    }
}

void CanvasImageLoader::dropAll()
{
    m_delivery.advanceGeneration();
    // The images on their way are dropped with their calls.
    stopHandoff();
    m_lod.clear();
    m_warmupInFlight.clear();
}

void CanvasImageLoader::stop()
{
    m_delivery.advanceGeneration();
    stopHandoff();
}

void CanvasImageLoader::keepOnly(const CanvasLayerTree& tree)
{
    // Cards that left the canvas lose their image state; their loads are
    // dropped. When most left (a large delete), the rest are copied over:
    // erasing entry by entry from a large hash is the slower way. Fewer
    // nodes than half the states: most left whatever they are, and the
    // states kept are found from the nodes, not by a walk over every state.
    const qsizetype nodeCount = qsizetype(tree.nodes().size());
    const bool fewNodes = nodeCount * 2 < m_lod.size();
    qsizetype leaving = 0;
    if (!fewNodes) {
        for (auto it = m_lod.cbegin(); it != m_lod.cend(); ++it)
            leaving += tree.indexOf(it.key()) < 0 ? 1 : 0;
    }
    if (fewNodes || (leaving > 0 && leaving * 2 > m_lod.size())) {
        // Few warm-ups are ever in flight.
        for (auto it = m_warmupInFlight.begin(); it != m_warmupInFlight.end();) {
            if (m_lod.contains(*it) && tree.indexOf(*it) < 0)
                it = m_warmupInFlight.erase(it);
            else
                ++it;
        }
        QHash<QUuid, LodState> kept;
        if (fewNodes) {
            kept.reserve(nodeCount);
            for (const auto& node : tree.nodes()) {
                if (const auto found = m_lod.find(node.id); found != m_lod.end())
                    kept.insert(node.id, std::move(found.value()));
            }
        } else {
            kept.reserve(m_lod.size() - leaving);
            for (auto it = m_lod.begin(); it != m_lod.end(); ++it) {
                if (tree.indexOf(it.key()) >= 0)
                    kept.insert(it.key(), std::move(it.value()));
            }
        }
        m_lod.swap(kept);
        if (size_t(kept.size()) >= canvasLargeDropFrom)
            releaseInSlices(m_owner, std::move(kept), 120);
    } else if (leaving > 0) {
        for (auto it = m_lod.begin(); it != m_lod.end();) {
            if (tree.indexOf(it.key()) < 0) {
                m_warmupInFlight.remove(it.key());
                it = m_lod.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The image pass gives every card an image state: a hash grown as it
    // fills moved tens of thousands of entries at once, in one turn.
    if (!tree.nodes().empty())
        m_lod.reserve(qsizetype(tree.nodes().size()));
}

} // namespace quorvane
