#include "views/canvas/CanvasRenderer.h"

#include "canvas/CanvasLayerTree.h"
#include "canvas/CanvasLevelOfDetail.h"
#include "canvas/CanvasSpatialIndex.h"
#include "views/canvas/CanvasRendererInternal.h"

#include <QPainter>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

namespace quorvane {

using canvasrender::aspectFillSource;
using canvasrender::drawsNothing;
using canvasrender::placeholderFill;

namespace {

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

double longerOnScreen(const CanvasLayerNode& node, const CanvasViewport& viewport)
{
    return std::max(node.frame.width(), node.frame.height()) * viewport.scale;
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

} // namespace quorvane
