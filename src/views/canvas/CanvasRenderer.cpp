/*
 * Paints a board's cards from back to front, spending on each only the detail its size on screen
 * calls for. drawCards collects the indices of cards that meet the clip, drawNodes looks for
 * pictures already scaled to device pixels, and drawNode paints a single card. Scaled copies live
 * in m_scaled, with their total size in m_scaledBytes, which has to follow each copy made or
 * dropped. m_frameStamp dates their last use, which decides both when a copy is made and which
 * ones trimScaled drops first.
 */
#include "views/canvas/CanvasRenderer.h"

#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasLayerTree.h"
#include "canvas/CanvasLevelOfDetail.h"
#include "canvas/CanvasSpatialIndex.h"
#include "views/canvas/CanvasNotePainter.h"
#include "views/canvas/CanvasRendererInternal.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorvane {

using canvasrender::aspectFillSource;
using canvasrender::drawsNothing;
using canvasrender::placeholderFill;

namespace {

// The note painter leaves its own font and pen set, hence the save and restore.
void drawNote(QPainter& painter, const CanvasLayerNode& node, const QRectF& local, double longerOnScreen)
{
    painter.save();
    painter.translate(local.topLeft());
    CanvasNotePainter::paint(painter, *node.note, local.size(), longerOnScreen);
    painter.restore();
}

} // namespace

// Rounds the edges, not the size, so cards that share an edge on the canvas share it in pixels
// too. A left edge at 10.4 and a width of 20.3 give 10 and 31, so 21 pixels. QRect counts its last
// pixel in, hence the minus one; a card rounded to no width comes out empty.
QRect RasterCanvasRenderer::devicePixelRect(const CanvasLayerNode& node, const CanvasViewport& viewport)
{
    const double s = viewport.scale;
    const QPointF origin = viewport.toView(node.frame.topLeft());
    const int x0 = int(std::lround(origin.x())), x1 = int(std::lround(origin.x() + node.frame.width() * s));
    const int y0 = int(std::lround(origin.y())), y1 = int(std::lround(origin.y() + node.frame.height() * s));
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

void RasterCanvasRenderer::drawNode(QPainter& painter, const CanvasLayerNode& node, const CanvasViewport& viewport,
                                    bool smooth, const QImage* scaled)
{
    if (drawsNothing(node))
        return;
    const double s = viewport.scale;
    const QSizeF onScreen(node.frame.width() * s, node.frame.height() * s);
    const double longer = std::max(onScreen.width(), onScreen.height());
    const bool rotated = node.angle != 0.0;
    // Only the transform changes for a turned card: putting it back is far
    // cheaper than saving and restoring the painter's whole state.
    QTransform before;
    QRectF target;
    if (rotated) {
        before = painter.transform();
        // Applied after the card's own placement: at scale 2 and offset (20, 10), canvas point (5,
        // 5) lands on (30, 20). The painter now carries the zoom, so the target below is in
        // unscaled card points.
        QTransform view(s, 0, 0, s, viewport.offset.x(), viewport.offset.y());
        QTransform t = CanvasGeometry::cardToCanvas(node.frame, node.angle) * view;
        // Drawn in the card's own points scaled to the screen; tiny cards in pixels.
        painter.setTransform(t, true);
        target = QRectF(0, 0, node.frame.width(), node.frame.height());
    } else {
        target = QRectF(viewport.toView(node.frame.topLeft()), onScreen);
    }
    switch (node.kind) {
    case CanvasNodeKind::group:
        if (node.fill.isValid())
            painter.fillRect(target, node.fill);
        break;
    case CanvasNodeKind::comment:
        if (node.note) {
            if (rotated) {
                drawNote(painter, node, target, longer);
            } else {
                // Here the target is in view points and the painter has no zoom yet, so it is
                // added for the note. The turned branch has it already; scaling there again would
                // draw at 0.25 for a zoom of 0.5.
                painter.save();
                painter.translate(target.topLeft());
                painter.scale(s, s);
                drawNote(painter, node, QRectF(0, 0, node.frame.width(), node.frame.height()), longer);
                painter.restore();
            }
        }
        break;
    default: {
        const CanvasNodeImage* image = node.image.get();
        if (!image || image->isNull()) {
            painter.fillRect(target, node.fill.isValid() ? node.fill : placeholderFill);
            break;
        }
        switch (CanvasLevelOfDetail::drawTier(longer, image->level)) {
        case CanvasLevelOfDetail::DrawTier::meanColor:
            painter.fillRect(target, QColor::fromRgba(image->meanColor));
            break;
        case CanvasLevelOfDetail::DrawTier::mip: {
            // The hint set here outlasts this card, which is why the image tier below tests it
            // again instead of assuming a value.
            const QImage copy = image->bestFor(longer);
            // Changing a render hint costs the raster engine a state
            // update: set it only when it differs.
            if (painter.testRenderHint(QPainter::SmoothPixmapTransform))
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(target, copy, aspectFillSource(copy.size(), onScreen));
            break;
        }
        case CanvasLevelOfDetail::DrawTier::image:
            // The copy has the exact size of devicePixelRect, so it goes down pixel for pixel with
            // no resampling. It holds an upright picture and cannot serve a turned card.
            if (scaled && !rotated) {
                painter.drawImage(devicePixelRect(node, viewport).topLeft(), *scaled);
                break;
            }
            if (painter.testRenderHint(QPainter::SmoothPixmapTransform) != smooth)
                painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
            painter.drawImage(target, image->picture(), aspectFillSource(image->size(), onScreen));
            break;
        }
        break;
    }
    }
    if (rotated)
        painter.setTransform(before);
}

// Without a valid backdrop the target keeps its pixels and the cards are drawn over them.
void CanvasRenderer::renderCards(QImage& target, const CanvasLayerTree& tree, const CanvasSpatialIndex& index,
                                 const CanvasViewport& viewport, const CanvasRenderOptions& options)
{
    if (options.backdrop.isValid())
        target.fill(options.backdrop);
    QPainter painter(&target);
    drawCards(painter, tree, index, viewport, QRect(QPoint(0, 0), viewport.size), options);
}

void RasterCanvasRenderer::collectVisible(const CanvasLayerTree& tree, const CanvasSpatialIndex& index,
                                          const CanvasViewport& viewport, const QRect& clip,
                                          const CanvasRenderOptions& options)
{
    // The floor keeps the divisions below finite at a zoom of zero.
    const double s = std::max(viewport.scale, 0.001);
    const QRectF canvasClip((clip.left() - viewport.offset.x()) / s, (clip.top() - viewport.offset.y()) / s,
                            clip.width() / s, clip.height() / s);
    const auto& nodes = tree.nodes();
    const QRectF extent = index.extent();
    const QRectF seen = canvasClip & extent;
    // Cards whose index lies past the end of the skip list are drawn.
    const auto skipped = [&options](int i) {
        return options.skip && size_t(i) < options.skip->size() && (*options.skip)[size_t(i)];
    };
    m_visible.clear();
    // True once over a quarter of the board's area is seen: for an extent of 4000 by 2000, a seen
    // part of 1600 by 1300 is enough (8.32 against 8 million). An empty extent goes to the index
    // query instead.
    if (!extent.isEmpty() && seen.width() * seen.height() * 4 > extent.width() * extent.height()) {
        // Much of the board is in view: one walk of the draw order testing
        // each card's bounds beats the grid, and needs no sorting.
        const auto meets = [&canvasClip](const QRectF& b) {
            return b.left() <= canvasClip.right() && canvasClip.left() <= b.right() && b.top() <= canvasClip.bottom()
                && canvasClip.top() <= b.bottom();
        };
        for (int i : tree.drawOrder()) {
            if (index.isIndexed(i) && meets(index.boundsOf(i)) && !skipped(i))
                m_visible.push_back(i);
        }
        return;
    }
    m_visible = index.query(canvasClip);
    // The query result is put into draw order either way, since later cards paint over earlier
    // ones. The walk is taken when over a quarter of the nodes were found, such as 300 of 1000.
    const auto& rank = tree.drawRank();
    if (m_visible.size() * 4 > nodes.size()) {
        // Most of the board is in view: walking the draw order beats sorting.
        std::vector<char> in(nodes.size(), 0);
        for (int i : m_visible)
            in[size_t(i)] = 1;
        m_visible.clear();
        for (int i : tree.drawOrder()) {
            if (in[size_t(i)])
                m_visible.push_back(i);
        }
    } else {
        std::sort(m_visible.begin(), m_visible.end(), [&rank](int a, int b) { return rank[size_t(a)] < rank[size_t(b)]; });
    }
    if (options.skip)
        m_visible.erase(std::remove_if(m_visible.begin(), m_visible.end(), skipped), m_visible.end());
}

void RasterCanvasRenderer::drawCards(QPainter& painter, const CanvasLayerTree& tree, const CanvasSpatialIndex& index,
                                     const CanvasViewport& viewport, const QRect& clip,
                                     const CanvasRenderOptions& options)
{
    collectVisible(tree, index, viewport, clip, options);
    // Skipped cards are already out of m_visible, and any backdrop is the caller's to fill, so
    // only the smoothing choice is passed on.
    drawNodes(painter, tree, m_visible, viewport, {options.smooth, nullptr, QColor()});
}

// Entry k of m_scaledFor belongs to nodes[k], so the two must have equal length. When the painter
// scales, the entries are reset to null, or pointers from an earlier call would be drawn.
void RasterCanvasRenderer::drawNodes(QPainter& painter, const CanvasLayerTree& tree, const std::vector<int>& nodes,
                                     const CanvasViewport& viewport, const CanvasRenderOptions& options)
{
    // Copies are in device pixels: only for a painter that does not scale.
    if (painter.deviceTransform().type() <= QTransform::TxTranslate)
        prepareScaled(tree, nodes, viewport, options.smooth);
    else
        m_scaledFor.assign(nodes.size(), nullptr);
    const auto& all = tree.nodes();
    for (size_t k = 0; k < nodes.size(); ++k)
        drawNode(painter, all[size_t(nodes[k])], viewport, options.smooth, m_scaledFor[k]);
}

// Width and height are mixed differently so that 100 by 200 and 200 by 100 of one image get
// different hashes.
size_t RasterCanvasRenderer::ScaledKeyHash::operator()(const ScaledKey& k) const noexcept
{
    size_t h = std::hash<const void*>()(k.image);
    h ^= (size_t(k.width) * 0x9e3779b97f4a7c15ULL) + (size_t(k.height) << 20) + size_t(k.smooth);
    return h;
}

// Entries without pixels only record that a size was seen, and are not counted.
size_t RasterCanvasRenderer::scaledCopyCount() const
{
    size_t n = 0;
    for (const auto& entry : m_scaled)
        n += entry.second.image.isNull() ? 0 : 1;
    return n;
}

// Returns null whenever drawNode should resample the picture itself. The result points into
// m_scaled and dies with its entry, so it must not be kept across trimScaled.
const QImage* RasterCanvasRenderer::scaledCopyFor(const CanvasLayerNode& node, const CanvasViewport& viewport,
                                                  bool smooth)
{
    if (drawsNothing(node) || node.angle != 0.0 || node.kind == CanvasNodeKind::group
        || node.kind == CanvasNodeKind::comment)
        return nullptr;
    // Cards under 32 pixels never draw from a copy: known from the node
    // alone, without reaching for its image (a zoomed-out frame has
    // thousands of them).
    const double s = viewport.scale;
    const double longer = std::max(node.frame.width(), node.frame.height()) * s;
    // Written as a negation so that a NaN size is turned away as well.
    if (!(longer >= 32.0))
        return nullptr;
    const CanvasNodeImage* image = node.image.get();
    if (!image || image->isNull())
        return nullptr;
    if (CanvasLevelOfDetail::drawTier(longer, image->level) != CanvasLevelOfDetail::DrawTier::image)
        return nullptr;
    const QRect device = devicePixelRect(node, viewport);
    if (device.isEmpty())
        return nullptr;
    // A card far larger than the view would need a copy far larger than the
    // frame: it is resampled as before.
    const qint64 bytes = qint64(device.width()) * device.height() * 4;
    // Counted in 64 bits at four bytes a pixel, because the device size is not yet bounded here. A
    // 1920 by 1080 view makes 8,294,400 bytes: a 1600 by 1200 card fits, while a 2000 by 1500 one
    // needs 12,000,000 and passes only if the fixed minimum allows it.
    const qint64 viewBytes = qint64(std::max(1, viewport.size.width())) * std::max(1, viewport.size.height()) * 4;
    if (device.width() > 4096 || device.height() > 4096 || bytes > std::max(viewBytes, minScaledCopyBytes / 4))
        return nullptr;
    ScaledCopy& entry = m_scaled[ScaledKey{image, device.width(), device.height(), smooth}];
    // The key holds a bare address, which a new image may reuse after the old one is freed. The
    // weak pointer exposes that; the old bytes are taken off the total before the entry starts
    // over as never seen.
    if (entry.source.lock() != node.image) {
        m_scaledBytes -= entry.image.sizeInBytes();
        entry = ScaledCopy{node.image, QImage(), 0};
    }
    // A copy is made only on the second frame that asks for this size. First seen in frame 10, it
    // is built in frame 11; a second request within frame 10 does not count. While zooming, sizes
    // keep changing, so few copies are built for nothing.
    const bool seenBefore = entry.lastFrame != 0 && entry.lastFrame != m_frameStamp;
    entry.lastFrame = m_frameStamp;
    if (entry.image.isNull()) {
        if (!seenBefore)
            return nullptr;
        // An opaque format spares the blending when the copy is drawn.
        QImage copy(device.size(), image->opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        copy.fill(Qt::transparent);
        QPainter p(&copy);
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(device.size())), image->picture(),
                    aspectFillSource(image->size(), QSizeF(device.size())));
        // The painter has to let go of the image before it is moved into the entry.
        p.end();
        entry.image = std::move(copy);
        m_scaledBytes += entry.image.sizeInBytes();
    }
    return &entry.image;
}

void RasterCanvasRenderer::trimScaled(const CanvasViewport& viewport)
{
    const qint64 viewBytes = qint64(std::max(1, viewport.size.width())) * std::max(1, viewport.size.height()) * 4;
    const qint64 cap = std::max(minScaledCopyBytes, 2 * viewBytes);
    // Sightings that never became copies, and copies of images gone, go
    // every few frames; copies least recently drawn go when over the cap.
    if (m_frameStamp % 8 == 0) {
        // A sighting from frame 10 survives the sweep at 16, since 18 is not below 16, and goes at
        // 24.
        for (auto it = m_scaled.begin(); it != m_scaled.end();) {
            const ScaledCopy& entry = it->second;
            if (entry.source.expired() || (entry.image.isNull() && entry.lastFrame + 8 < m_frameStamp)) {
                m_scaledBytes -= entry.image.sizeInBytes();
                it = m_scaled.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (m_scaledBytes <= cap)
        return;
    // Oldest copies go first, down to half the cap rather than just under it, so that the next few
    // copies do not set off another round. Keys are gathered first because erasing while walking
    // the map would upset the walk.
    std::vector<std::pair<quint64, ScaledKey>> held;
    for (const auto& [key, entry] : m_scaled) {
        if (!entry.image.isNull())
            held.emplace_back(entry.lastFrame, key);
    }
    std::sort(held.begin(), held.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [frame, key] : held) {
        if (m_scaledBytes <= cap / 2)
            break;
        const auto it = m_scaled.find(key);
        m_scaledBytes -= it->second.image.sizeInBytes();
        m_scaled.erase(it);
    }
}

} // namespace quorvane
