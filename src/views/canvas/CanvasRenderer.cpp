#include "views/canvas/CanvasRenderer.h"

#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasLayerTree.h"
#include "canvas/CanvasLevelOfDetail.h"
#include "canvas/CanvasResizeHandle.h"
#include "canvas/CanvasSpatialIndex.h"
#include "views/canvas/CanvasNotePainter.h"
#include "views/chrome/SymbolIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

namespace quorvane {

namespace {

const QColor placeholderFill(64, 64, 64, 128);
const QColor selectionBlue(10, 132, 255);
const QColor guideOrange(255, 149, 0);

// The part of the image that fills `target` keeping its aspect ratio,
// centred (the rest is cut off).
QRectF aspectFillSource(const QSize& image, const QSizeF& target)
{
    if (image.isEmpty() || target.isEmpty())
        return QRectF(QPointF(0, 0), image);
    const double f = std::max(target.width() / image.width(), target.height() / image.height());
    const QSizeF source(target.width() / f, target.height() / f);
    return QRectF((image.width() - source.width()) / 2, (image.height() - source.height()) / 2, source.width(),
                  source.height());
}

void drawNote(QPainter& painter, const CanvasLayerNode& node, const QRectF& local, double longerOnScreen)
{
    painter.save();
    painter.translate(local.topLeft());
    CanvasNotePainter::paint(painter, *node.note, local.size(), longerOnScreen);
    painter.restore();
}

inline quint32 blendPremultiplied(quint32 src, quint32 dst)
{
    const quint32 alpha = qAlpha(src);
    if (alpha == 255)
        return src;
    if (alpha == 0)
        return dst;
    const quint32 inverse = 255 - alpha;
    // Per channel pair, the usual byte-multiply of premultiplied blending.
    quint32 rb = (dst & 0xff00ff) * inverse;
    rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    quint32 ag = ((dst >> 8) & 0xff00ff) * inverse;
    ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return src + (rb | ag);
}

} // namespace

void RasterCanvasRenderer::SmallCopy::take(const std::shared_ptr<const CanvasNodeImage>& image)
{
    source = image;
    hasImage = image && !image->isNull();
    dropPixels();
    if (!hasImage)
        return;
    opaque = image->opaque;
    level = image->level;
    meanColor = image->meanColor;
}

RasterCanvasRenderer::SmallCopy::Fit RasterCanvasRenderer::SmallCopy::fitTo(const CanvasNodeImage* image,
                                                                           double longer, Pixels* room)
{
    if (!hasImage || !image)
        return Fit::none;
    if (!(longer >= CanvasLevelOfDetail::meanColorBelow)) {
        dropPixels();
        return Fit::none;
    }
    if (pixels)
        return Fit::holds;
    if (longer > side)
        return Fit::none;
    const CanvasPixels copy = image->pixelsFor(side);
    if (copy.isNull() || copy.width > side || copy.height > side)
        return Fit::none;
    if (!room)
        return Fit::wants;
    for (int y = 0; y < copy.height; ++y)
        std::copy(copy.row(y), copy.row(y) + copy.width, room->begin() + y * copy.width);
    width = quint8(copy.width);
    height = quint8(copy.height);
    pixels = room->data();
    return Fit::holds;
}

void RasterCanvasRenderer::dropSmallPixels()
{
    for (SmallCopy& entry : m_small)
        entry.dropPixels();
    m_smallPixels.reset();
    m_smallPixelsCount = 0;
}

void RasterCanvasRenderer::dropSmallEntriesFrom(size_t kept)
{
    if (m_small.size() - kept < releasedAsideFrom) {
        m_small.resize(kept);
        return;
    }
    // Moving an entry touches only the entry, not its control block; what is
    // moved takes fresh memory (a fault per page), so the smaller part moves.
    const size_t goneCount = m_small.size() - kept;
    if (kept * 3 <= goneCount) {
        // Most went (a delete of every card): the few left move to a list of
        // their own, the whole old one to the worker. Room for the cards an
        // undo brings back is made ahead of it (reserveFor).
        std::vector<SmallCopy> left(std::make_move_iterator(m_small.begin()),
                                    std::make_move_iterator(m_small.begin() + std::ptrdiff_t(kept)));
        auto gone = std::make_shared<std::vector<SmallCopy>>(std::move(m_small));
        m_small = std::move(left);
        m_bandPool.start([gone = std::move(gone)] { gone->clear(); });
        return;
    }
    auto gone = std::make_shared<std::vector<std::weak_ptr<const CanvasNodeImage>>>();
    gone->reserve(goneCount);
    for (size_t i = kept; i < m_small.size(); ++i)
        gone->push_back(std::move(m_small[i].source));
    m_small.resize(kept);
    m_bandPool.start([gone = std::move(gone)] { gone->clear(); });
}

namespace {
// Text cards have no picture of their own on the canvas: they show in the
// sidebar and the preview only.
bool drawsNothing(const CanvasLayerNode& node)
{
    return !node.drawable || node.hidden || node.kind == CanvasNodeKind::text;
}

double longerOnScreen(const CanvasLayerNode& node, const CanvasViewport& viewport)
{
    return std::max(node.frame.width(), node.frame.height()) * viewport.scale;
}
} // namespace

bool RasterCanvasRenderer::isSmall(const CanvasLayerNode& node, const CanvasViewport& viewport)
{
    // Unrotated image cards under 32 pixels on screen.
    if (node.angle != 0.0 || node.kind == CanvasNodeKind::group || node.kind == CanvasNodeKind::comment)
        return false;
    return std::max(node.frame.width(), node.frame.height()) * viewport.scale < 32.0;
}

bool RasterCanvasRenderer::blitSmall(const PixelRows& target, int top, const CanvasLayerNode& node,
                                     const CanvasViewport& viewport, const SmallCopy* small)
{
    // One nearest-sample copy of a small image per card, without a painter
    // call each (20,000 painter calls cost more than the pixels).
    if (!isSmall(node, viewport))
        return false;
    const double s = viewport.scale;
    const double w = node.frame.width() * s, h = node.frame.height() * s;
    const double longer = std::max(w, h);
    const CanvasNodeImage* image = node.image.get();
    const bool hasImage = small ? small->hasImage : image && !image->isNull();
    CanvasPixels source;
    quint32 flat = 0;
    bool opaque = false;
    if (!hasImage) {
        flat = qPremultiply(node.fill.isValid() ? node.fill.rgba() : placeholderFill.rgba());
    } else {
        const auto tier = CanvasLevelOfDetail::drawTier(longer, small ? small->level : image->level);
        opaque = small ? small->opaque : image->opaque;
        if (tier == CanvasLevelOfDetail::DrawTier::meanColor) {
            flat = small ? small->meanColor : image->meanColor;
        } else if (tier == CanvasLevelOfDetail::DrawTier::mip) {
            if (small && small->pixels && std::max(small->width, small->height) >= longer)
                source = {small->pixels, small->width, small->width, small->height};
            else
                source = image->pixelsFor(longer);
            if (source.isNull())
                return false;
        } else {
            return false;
        }
    }
    const QPointF origin = viewport.toView(node.frame.topLeft());
    // qRound rounds as lround does, inline.
    const int x0 = qRound(origin.x()), x1 = qRound(origin.x() + w);
    const int y0 = qRound(origin.y()) - top, y1 = qRound(origin.y() + h) - top;
    const int cx0 = std::max(x0, 0), cx1 = std::min(x1, target.width);
    const int cy0 = std::max(y0, 0), cy1 = std::min(y1, target.height);
    if (cx0 >= cx1 || cy0 >= cy1)
        return true;
    if (source.isNull()) {
        for (int y = cy0; y < cy1; ++y) {
            auto* line = target.row(y);
            if (qAlpha(flat) == 255) {
                std::fill(line + cx0, line + cx1, flat);
            } else {
                for (int x = cx0; x < cx1; ++x)
                    line[x] = blendPremultiplied(flat, line[x]);
            }
        }
        return true;
    }
    const QRectF from = aspectFillSource(QSize(source.width, source.height), QSizeF(w, h));
    const double fx = from.width() / std::max(1, x1 - x0);
    const double fy = from.height() / std::max(1, y1 - y0);
    // Under 32 pixels on screen: the source columns fit a small table.
    int columns[40];
    const int count = std::min(cx1 - cx0, 40);
    for (int i = 0; i < count; ++i)
        columns[i] = std::clamp(int(from.left() + (cx0 + i - x0 + 0.5) * fx), 0, source.width - 1);
    for (int y = cy0; y < cy1; ++y) {
        const int sy = std::clamp(int(from.top() + (y - y0 + 0.5) * fy), 0, source.height - 1);
        const quint32* src = source.row(sy);
        auto* line = target.row(y) + cx0;
        if (opaque) {
            for (int i = 0; i < count; ++i)
                line[i] = src[columns[i]];
        } else {
            for (int i = 0; i < count; ++i)
                line[i] = blendPremultiplied(src[columns[i]], line[i]);
        }
    }
    return true;
}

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
            const QImage copy = image->bestFor(longer);
            // Changing a render hint costs the raster engine a state
            // update: set it only when it differs.
            if (painter.testRenderHint(QPainter::SmoothPixmapTransform))
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(target, copy, aspectFillSource(copy.size(), onScreen));
            break;
        }
        case CanvasLevelOfDetail::DrawTier::image:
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

void CanvasRenderer::renderCards(QImage& target, const CanvasLayerTree& tree, const CanvasSpatialIndex& index,
                                 const CanvasViewport& viewport, const CanvasRenderOptions& options)
{
    if (options.backdrop.isValid())
        target.fill(options.backdrop);
    QPainter painter(&target);
    drawCards(painter, tree, index, viewport, QRect(QPoint(0, 0), viewport.size), options);
}

namespace {

// The backdrop as one pixel of `format` (premultiplied where it has alpha).
quint32 backdropPixel(const QColor& color, QImage::Format format)
{
    QImage one(1, 1, format);
    one.fill(color);
    return *reinterpret_cast<const quint32*>(one.constBits());
}

} // namespace

void RasterCanvasRenderer::reserveFor(size_t nodes, const TouchMemory& touch)
{
    // The first frame of a large board filled these fresh, a fault per page
    // on the thread that draws.
    const auto grow = [nodes, &touch](auto& values) {
        if (values.capacity() >= nodes)
            return;
        values.reserve(nodes);
        touch(values.data(), values.capacity() * sizeof(*values.data()));
    };
    grow(m_visible);
    grow(m_rowSpan);
    grow(m_small);
    grow(m_scaledFor);
    grow(m_needsScaled);
}

int RasterCanvasRenderer::bandThreads() const
{
    // Asked once: Qt asks the kernel for the affinity each time, a system
    // call in every frame.
    static const int threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    return threads;
}

void RasterCanvasRenderer::renderCards(QImage& target, const CanvasLayerTree& tree, const CanvasSpatialIndex& index,
                                       const CanvasViewport& viewport, const CanvasRenderOptions& options)
{
    const QRect all(QPoint(0, 0), viewport.size);
    collectVisible(tree, index, viewport, all, options);
    const int threads = bandThreads();
    const bool direct = (target.format() == QImage::Format_ARGB32_Premultiplied || target.format() == QImage::Format_RGB32)
        && target.devicePixelRatio() == 1.0;
    if (direct)
        prepareScaled(tree, m_visible, viewport, options.smooth, true);
    else
        m_scaledFor.assign(m_visible.size(), nullptr);
    const auto& nodes = tree.nodes();
    const auto smallFor = [this, direct](int i) { return direct ? &m_small[size_t(i)] : nullptr; };
    if (m_visible.size() < bandedFrom || threads < 2 || !direct || target.height() < threads * 16) {
        if (options.backdrop.isValid())
            target.fill(options.backdrop);
        const PixelRows rows{target.bits(), target.bytesPerLine(), target.width(), target.height()};
        std::optional<QPainter> painter;
        for (size_t k = 0; k < m_visible.size(); ++k) {
            const int i = m_visible[k];
            const auto& node = nodes[size_t(i)];
            if (drawsNothing(node) || (direct && blitSmall(rows, 0, node, viewport, smallFor(i))))
                continue;
            if (!painter)
                painter.emplace(&target);
            drawNode(*painter, node, viewport, options.smooth, m_scaledFor[k]);
        }
        return;
    }
    const int height = target.height();
    const int bands = std::min(threads * bandsPerThread, height / 16);
    // The rows each card in view spans (with a row to spare each way for
    // rounding), and its centre row.
    const auto viewY = [&viewport](double y) { return y * viewport.scale + viewport.offset.y(); };
    m_rowSpan.resize(m_visible.size());
    for (size_t k = 0; k < m_visible.size(); ++k) {
        const QRectF b = index.boundsOf(m_visible[k]);
        m_rowSpan[k] = {std::clamp(int(std::floor(viewY(b.top()))) - 1, 0, height - 1),
                        std::clamp(int(viewY(b.center().y())), 0, height),
                        std::clamp(int(std::ceil(viewY(b.bottom()))) + 1, 0, height - 1)};
    }
    // Band edges split the cards in view, not the rows, into equal shares:
    // a count of card centres per row finds them without sorting.
    m_rowCounts.assign(size_t(height) + 1, 0);
    for (const auto& span : m_rowSpan)
        ++m_rowCounts[size_t(span[1])];
    std::vector<int> edges(size_t(bands) + 1, 0);
    edges.back() = height;
    size_t seen = 0;
    int band = 1;
    for (int y = 0; y <= height && band < bands; ++y) {
        seen += size_t(m_rowCounts[size_t(y)]);
        // The band starts at the row of the card whose rank is its share's first.
        while (band < bands && seen > m_visible.size() * size_t(band) / size_t(bands)) {
            edges[size_t(band)] = std::max(edges[size_t(band) - 1], y);
            ++band;
        }
    }
    m_rowBand.resize(size_t(height));
    for (int b = 0; b < bands; ++b)
        std::fill(m_rowBand.begin() + edges[size_t(b)], m_rowBand.begin() + edges[size_t(b) + 1], b);
    // Each band's cards, back to front, found once here rather than by every
    // band walking all of them: a card across an edge is in both bands.
    m_bandStart.assign(size_t(bands) + 1, 0);
    for (const auto& span : m_rowSpan) {
        for (int b = m_rowBand[size_t(span[0])]; b <= m_rowBand[size_t(span[2])]; ++b)
            ++m_bandStart[size_t(b) + 1];
    }
    for (int b = 0; b < bands; ++b)
        m_bandStart[size_t(b) + 1] += m_bandStart[size_t(b)];
    m_bandItems.resize(size_t(m_bandStart.back()));
    {
        std::vector<int> fill(m_bandStart.begin(), m_bandStart.end() - 1);
        for (size_t k = 0; k < m_visible.size(); ++k) {
            const auto& span = m_rowSpan[k];
            for (int b = m_rowBand[size_t(span[0])]; b <= m_rowBand[size_t(span[2])]; ++b)
                m_bandItems[size_t(fill[size_t(b)]++)] = int(k);
        }
    }
    uchar* const bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    const bool laysBackdrop = options.backdrop.isValid();
    const quint32 backdrop = laysBackdrop ? backdropPixel(options.backdrop, target.format()) : 0;
    const auto drawBand = [&](int band) {
        const int top = edges[size_t(band)];
        const int rows = edges[size_t(band) + 1] - top;
        if (rows <= 0)
            return;
        // A QImage over this band's rows only: bands never share pixels.
        QImage slice(bits + top * stride, target.width(), rows, stride, target.format());
        const PixelRows pixels{slice.bits(), stride, slice.width(), rows};
        if (laysBackdrop) {
            for (int y = 0; y < rows; ++y)
                std::fill_n(pixels.row(y), pixels.width, backdrop);
        }
        // Most bands of a zoomed-out frame need no painter at all.
        std::optional<QPainter> painter;
        const int* items = m_bandItems.data() + m_bandStart[size_t(band)];
        const size_t count = size_t(m_bandStart[size_t(band) + 1] - m_bandStart[size_t(band)]);
        for (size_t j = 0; j < count; ++j) {
            const size_t k = size_t(items[j]);
            const int i = m_visible[k];
            const auto& node = nodes[size_t(i)];
            if (drawsNothing(node) || blitSmall(pixels, top, node, viewport, &m_small[size_t(i)]))
                continue;
            if (!painter) {
                painter.emplace(&slice);
                painter->translate(0, -top);
            }
            drawNode(*painter, node, viewport, options.smooth, m_scaledFor[k]);
        }
    };
    std::atomic<int> next{0};
    const auto drawBands = [&] {
        for (int b = next++; b < bands; b = next++)
            drawBand(b);
    };
    std::vector<QFuture<void>> running;
    running.reserve(size_t(threads - 1));
    for (int t = 1; t < threads; ++t)
        running.push_back(QtConcurrent::run(&m_bandPool, drawBands));
    drawBands();
    for (auto& future : running)
        future.waitForFinished();
}

void RasterCanvasRenderer::collectVisible(const CanvasLayerTree& tree, const CanvasSpatialIndex& index,
                                          const CanvasViewport& viewport, const QRect& clip,
                                          const CanvasRenderOptions& options)
{
    const double s = std::max(viewport.scale, 0.001);
    const QRectF canvasClip((clip.left() - viewport.offset.x()) / s, (clip.top() - viewport.offset.y()) / s,
                            clip.width() / s, clip.height() / s);
    const auto& nodes = tree.nodes();
    const QRectF extent = index.extent();
    const QRectF seen = canvasClip & extent;
    const auto skipped = [&options](int i) {
        return options.skip && size_t(i) < options.skip->size() && (*options.skip)[size_t(i)];
    };
    m_visible.clear();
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
    drawNodes(painter, tree, m_visible, viewport, {options.smooth, nullptr, QColor()});
}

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

size_t RasterCanvasRenderer::ScaledKeyHash::operator()(const ScaledKey& k) const noexcept
{
    size_t h = std::hash<const void*>()(k.image);
    h ^= (size_t(k.width) * 0x9e3779b97f4a7c15ULL) + (size_t(k.height) << 20) + size_t(k.smooth);
    return h;
}

size_t RasterCanvasRenderer::scaledCopyCount() const
{
    size_t n = 0;
    for (const auto& entry : m_scaled)
        n += entry.second.image.isNull() ? 0 : 1;
    return n;
}

void RasterCanvasRenderer::prepareScaled(const CanvasLayerTree& tree, const std::vector<int>& list,
                                         const CanvasViewport& viewport, bool smooth, bool small)
{
    ++m_frameStamp;
    trimScaled(viewport);
    m_scaledFor.assign(list.size(), nullptr);
    const auto& nodes = tree.nodes();
    if (small) {
        if (m_small.size() > nodes.size())
            dropSmallEntriesFrom(nodes.size());
        m_small.resize(nodes.size());
        if (m_smallPixels && m_smallPixelsCount != nodes.size())
            dropSmallPixels();
    }
    SmallCopy::Pixels* const rooms = m_smallPixels.get();
    std::atomic<size_t> holding{0}, wanting{0};
    const auto fitSmall = [&](size_t k, const CanvasLayerNode& node, size_t& holds, size_t& wants) {
        SmallCopy& entry = m_small[size_t(list[k])];
        if (!entry.follows(node.image))
            entry.take(node.image);
        switch (entry.fitTo(node.image.get(), longerOnScreen(node, viewport), rooms ? &rooms[list[k]] : nullptr)) {
        case SmallCopy::Fit::holds:
            ++holds;
            break;
        case SmallCopy::Fit::wants:
            ++wants;
            break;
        case SmallCopy::Fit::none:
            break;
        }
    };
    // Cards that would draw from a copy get one from the next frame on (the
    // image's own copies serve this one); with none held, the room goes.
    const auto settleRooms = [&] {
        if (!m_smallPixels && wanting > 0) {
            m_smallPixels.reset(new SmallCopy::Pixels[nodes.size()]);
            m_smallPixelsCount = nodes.size();
        } else if (m_smallPixels && holding == 0 && wanting == 0) {
            dropSmallPixels();
        }
    };
    const int threads = bandThreads();
    if (small && list.size() >= parallelSmallCopiesFrom && threads > 1) {
        // A zoomed-out frame of a large board: the small copies are brought
        // up to date on every band thread, each its share of the list (a
        // node is in it once, and its entry is its own); the larger cards'
        // copies, kept in one table, are then found on this thread.
        m_needsScaled.assign(list.size(), 0);
        const auto share = [&](size_t from, size_t to) {
            size_t holds = 0, wants = 0;
            for (size_t k = from; k < to; ++k) {
                const auto& node = nodes[size_t(list[k])];
                if (!isSmall(node, viewport)) {
                    m_needsScaled[k] = 1;
                    continue;
                }
                fitSmall(k, node, holds, wants);
            }
            holding += holds;
            wanting += wants;
        };
        // Parts taken in turn, as the bands are: a thread the machine is
        // slow to wake leaves its part to the others.
        const size_t parts = size_t(threads * bandsPerThread);
        const size_t each = (list.size() + parts - 1) / parts;
        std::atomic<size_t> next{0};
        const auto takeParts = [&] {
            for (size_t part = next++; part < parts; part = next++)
                share(part * each, std::min(list.size(), (part + 1) * each));
        };
        std::vector<QFuture<void>> running;
        for (int t = 1; t < threads; ++t)
            running.push_back(QtConcurrent::run(&m_bandPool, takeParts));
        takeParts();
        for (auto& future : running)
            future.waitForFinished();
        settleRooms();
        for (size_t k = 0; k < list.size(); ++k) {
            if (m_needsScaled[k])
                m_scaledFor[k] = scaledCopyFor(nodes[size_t(list[k])], viewport, smooth);
        }
        return;
    }
    size_t holds = 0, wants = 0;
    for (size_t k = 0; k < list.size(); ++k) {
        const auto& node = nodes[size_t(list[k])];
        if (small && isSmall(node, viewport)) {
            fitSmall(k, node, holds, wants);
            continue;
        }
        m_scaledFor[k] = scaledCopyFor(node, viewport, smooth);
    }
    if (small) {
        holding = holds;
        wanting = wants;
        settleRooms();
    }
}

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
    const qint64 viewBytes = qint64(std::max(1, viewport.size.width())) * std::max(1, viewport.size.height()) * 4;
    if (device.width() > 4096 || device.height() > 4096 || bytes > std::max(viewBytes, minScaledCopyBytes / 4))
        return nullptr;
    ScaledCopy& entry = m_scaled[ScaledKey{image, device.width(), device.height(), smooth}];
    if (entry.source.lock() != node.image) {
        m_scaledBytes -= entry.image.sizeInBytes();
        entry = ScaledCopy{node.image, QImage(), 0};
    }
    const bool seenBefore = entry.lastFrame != 0 && entry.lastFrame != m_frameStamp;
    entry.lastFrame = m_frameStamp;
    if (entry.image.isNull()) {
        if (!seenBefore)
            return nullptr;
        QImage copy(device.size(), image->opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        copy.fill(Qt::transparent);
        QPainter p(&copy);
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(device.size())), image->picture(),
                    aspectFillSource(image->size(), QSizeF(device.size())));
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

namespace {

// The lock badge: the white "lock.fill" symbol over a soft black shadow,
// no plate behind it. The symbol is set at a point size of 170 in an image
// of 229.5 (1.35 times that) fitted to the 240-point box, so its em square
// is 170/229.5 of the box; the shadow is black at 0.78 with a blur radius
// of 24 box points. Drawn once at twice the box's size and scaled.
constexpr double badgeBox = 240.0;
constexpr double badgeShadowRadius = 24.0;
constexpr double badgeShadowMargin = 2 * badgeShadowRadius; // room for the blur
constexpr double badgePictureScale = 2.0;

// Three box blurs of an alpha plane come close to a Gaussian.
void blurAlpha(std::vector<uchar>& alpha, int w, int h, int radius)
{
    std::vector<int> line(size_t(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w, inner = horizontal ? w : h;
        const size_t step = horizontal ? 1 : size_t(w);
        for (int o = 0; o < outer; ++o) {
            uchar* const first = alpha.data() + (horizontal ? size_t(o) * size_t(w) : size_t(o));
            for (int i = 0; i < inner; ++i)
                line[size_t(i)] = first[size_t(i) * step];
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += line[size_t(std::clamp(i, 0, inner - 1))];
            for (int i = 0; i < inner; ++i) {
                first[size_t(i) * step] = uchar(sum / (2 * radius + 1));
                sum += line[size_t(std::min(i + radius + 1, inner - 1))] - line[size_t(std::max(i - radius, 0))];
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
}

QImage makeLockBadgePicture()
{
    const double side = (badgeBox + 2 * badgeShadowMargin) * badgePictureScale;
    const double em = badgeBox * 170.0 / 229.5 * badgePictureScale;
    const int px = int(std::lround(side));
    const QRectF glyph((side - em) / 2, (side - em) / 2, em, em);
    const QImage symbol = SymbolIcons::image(QStringLiteral("lock.fill"), int(std::lround(em)), Qt::white);
    QImage out(px, px, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.drawImage(glyph, symbol, QRectF(symbol.rect()));
    }
    // The shadow is the symbol's coverage, blurred, in black at 0.78: black
    // is the same premultiplied or not.
    std::vector<uchar> alpha(size_t(px) * size_t(px));
    for (int y = 0; y < px; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(out.constScanLine(y));
        for (int x = 0; x < px; ++x)
            alpha[size_t(y) * size_t(px) + size_t(x)] = uchar(qAlpha(row[x]));
    }
    blurAlpha(alpha, px, px, int(std::lround(badgeShadowRadius / 2 * badgePictureScale)));
    for (int y = 0; y < px; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < px; ++x)
            row[x] = qRgba(0, 0, 0, int(alpha[size_t(y) * size_t(px) + size_t(x)] * 0.78));
    }
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(glyph, symbol, QRectF(symbol.rect()));
    return out;
}

void drawLockBadge(QPainter& painter, const QRectF& rect)
{
    if (rect.width() < 4)
        return;
    const double u = rect.width() / badgeBox;
    const double margin = badgeShadowMargin * u;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(rect.adjusted(-margin, -margin, margin, margin), RasterCanvasRenderer::lockBadgePicture());
    painter.restore();
}

} // namespace

const QImage& RasterCanvasRenderer::lockBadgePicture()
{
    // Made once, by whichever thread asks first; another asking meanwhile waits.
    static const QImage picture = makeLockBadgePicture();
    return picture;
}

void RasterCanvasRenderer::prepareAhead(QThreadPool& pool)
{
    // Marked only once made: a view closed before its pool ran the job
    // leaves it to the next view.
    static std::atomic<bool> made{false};
    if (!made.load())
        pool.start([] {
            lockBadgePicture();
            made.store(true);
        });
}

void RasterCanvasRenderer::drawOverlays(QPainter& painter, const CanvasOverlays& overlays,
                                        const CanvasViewport& viewport)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QTransform view(viewport.scale, 0, 0, viewport.scale, viewport.offset.x(), viewport.offset.y());
    for (const auto& badge : overlays.lockBadges)
        drawLockBadge(painter, view.mapRect(badge.second));
    // Cosmetic pens: every width is in device pixels whatever the zoom.
    QPen outline(selectionBlue, 1.0);
    outline.setCosmetic(true);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    // Only the outlines in view: with every card of a large board selected,
    // stroking the others took longer than the rest of the frame.
    const double scale = std::max(viewport.scale, 0.001);
    const QRectF inView = QRectF(-viewport.offset.x() / scale, -viewport.offset.y() / scale,
                                 viewport.size.width() / scale, viewport.size.height() / scale)
                              .adjusted(-2 / scale, -2 / scale, 2 / scale, 2 / scale);
    for (const CanvasOutline& outline : overlays.selectionOutlines) {
        if (viewport.size.isEmpty() || outline.bounds.intersects(inView))
            painter.drawPolygon(view.map(CanvasGeometry::rotatedPolygon(outline.frame, outline.angle)));
    }
    if (overlays.groupBox) {
        QPen box(selectionBlue, 2.0);
        box.setCosmetic(true);
        painter.setPen(box);
        painter.drawRect(view.mapRect(*overlays.groupBox));
    }
    // Handles keep their size on screen and turn with a single card: corners
    // are open brackets, edges small white squares.
    const double degrees = overlays.handleAngle * 180.0 / 3.14159265358979323846;
    for (int i = 0; i < int(overlays.handles.size()); ++i) {
        const auto& handle = overlays.handles[size_t(i)];
        const auto direction = CanvasResizeHandle::fromNumber(i);
        if (!handle || !direction)
            continue;
        painter.save();
        painter.translate(view.map(handle->center()));
        painter.rotate(degrees);
        if (CanvasResizeHandle::isCorner(*direction)) {
            painter.setPen(QPen(selectionBlue, CanvasResizeHandle::selectionBracketThickness, Qt::SolidLine,
                                Qt::SquareCap, Qt::MiterJoin));
            painter.setBrush(Qt::NoBrush);
        } else {
            painter.setPen(QPen(selectionBlue, 1.0));
            painter.setBrush(Qt::white);
        }
        painter.drawPath(CanvasResizeHandle::selectionHandle(*direction));
        painter.restore();
    }
    if (overlays.marquee) {
        painter.setPen(QPen(selectionBlue, 1.0));
        painter.setBrush(QColor(selectionBlue.red(), selectionBlue.green(), selectionBlue.blue(), 38));
        painter.drawRect(*overlays.marquee);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    // At most three guides each way; a centre line is dashed, an edge solid.
    const auto guidePen = [](const std::vector<bool>& centre, size_t i) {
        QPen pen(guideOrange, 1.0);
        if (i < centre.size() && centre[i])
            pen.setDashPattern({4.0, 4.0});
        return pen;
    };
    for (size_t i = 0; i < std::min<size_t>(overlays.guideXs.size(), 3); ++i) {
        painter.setPen(guidePen(overlays.guideXIsCenter, i));
        painter.drawLine(QPointF(overlays.guideXs[i], 0), QPointF(overlays.guideXs[i], viewport.size.height()));
    }
    for (size_t i = 0; i < std::min<size_t>(overlays.guideYs.size(), 3); ++i) {
        painter.setPen(guidePen(overlays.guideYIsCenter, i));
        painter.drawLine(QPointF(0, overlays.guideYs[i]), QPointF(viewport.size.width(), overlays.guideYs[i]));
    }
    painter.restore();
}

} // namespace quorvane
