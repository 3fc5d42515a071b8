#include "views/canvas/CanvasRenderer.h"

#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasLayerTree.h"
#include "canvas/CanvasLevelOfDetail.h"
#include "canvas/CanvasSpatialIndex.h"
#include "views/canvas/CanvasNotePainter.h"
#include "views/chrome/SymbolIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace quorvane {

QPointF CanvasViewport::toCanvas(QPointF viewPoint) const
{
    const double s = std::max(scale, 0.001);
    return (viewPoint - offset) / s;
}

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

bool RasterCanvasRenderer::blitSmall(const PixelRows& target, int top, const CanvasLayerNode& node,
                                     const CanvasViewport& viewport)
{
    // Unrotated image cards under 32 pixels on screen: one nearest-sample
    // copy of a small image per card, without a painter call each (20,000
    // painter calls cost more than the pixels).
    if (node.angle != 0.0 || node.kind == CanvasNodeKind::group || node.kind == CanvasNodeKind::comment)
        return false;
    const double s = viewport.scale;
    const double w = node.frame.width() * s, h = node.frame.height() * s;
    const double longer = std::max(w, h);
    if (longer >= 32.0)
        return false;
    const CanvasNodeImage* image = node.image.get();
    const QImage* source = nullptr;
    quint32 flat = 0;
    if (!image || image->image.isNull()) {
        flat = qPremultiply(node.fill.isValid() ? node.fill.rgba() : placeholderFill.rgba());
    } else {
        const auto tier = CanvasLevelOfDetail::drawTier(longer, image->level);
        if (tier == CanvasLevelOfDetail::DrawTier::meanColor)
            flat = image->meanColor;
        else if (tier == CanvasLevelOfDetail::DrawTier::mip)
            source = &image->bestFor(longer);
        else
            return false;
        if (source && source->format() != QImage::Format_ARGB32_Premultiplied
            && source->format() != QImage::Format_RGB32)
            return false;
    }
    const QPointF origin = viewport.toView(node.frame.topLeft());
    const int x0 = int(std::lround(origin.x())), x1 = int(std::lround(origin.x() + w));
    const int y0 = int(std::lround(origin.y())) - top, y1 = int(std::lround(origin.y() + h)) - top;
    const int cx0 = std::max(x0, 0), cx1 = std::min(x1, target.width);
    const int cy0 = std::max(y0, 0), cy1 = std::min(y1, target.height);
    if (cx0 >= cx1 || cy0 >= cy1)
        return true;
    if (!source) {
        for (int y = cy0; y < cy1; ++y) {
            auto* line = target.row(y);
            for (int x = cx0; x < cx1; ++x)
                line[x] = blendPremultiplied(flat, line[x]);
        }
        return true;
    }
    const QRectF from = aspectFillSource(source->size(), QSizeF(w, h));
    const double fx = from.width() / std::max(1, x1 - x0);
    const double fy = from.height() / std::max(1, y1 - y0);
    const int sw = source->width(), sh = source->height();
    // Under 32 pixels on screen: the source columns fit a small table.
    int columns[40];
    const int count = std::min(cx1 - cx0, 40);
    for (int i = 0; i < count; ++i)
        columns[i] = std::clamp(int(from.left() + (cx0 + i - x0 + 0.5) * fx), 0, sw - 1);
    const bool opaque = !source->hasAlphaChannel() || image->opaque;
    for (int y = cy0; y < cy1; ++y) {
        const int sy = std::clamp(int(from.top() + (y - y0 + 0.5) * fy), 0, sh - 1);
        const auto* src = reinterpret_cast<const quint32*>(source->constScanLine(sy));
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
    if (!node.drawable || node.hidden)
        return;
    const double s = viewport.scale;
    const QSizeF onScreen(node.frame.width() * s, node.frame.height() * s);
    const double longer = std::max(onScreen.width(), onScreen.height());
    const bool rotated = node.angle != 0.0;
    QRectF target;
    if (rotated) {
        painter.save();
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
        if (!image || image->image.isNull()) {
            painter.fillRect(target, node.fill.isValid() ? node.fill : placeholderFill);
            break;
        }
        switch (CanvasLevelOfDetail::drawTier(longer, image->level)) {
        case CanvasLevelOfDetail::DrawTier::meanColor:
            painter.fillRect(target, QColor::fromRgba(image->meanColor));
            break;
        case CanvasLevelOfDetail::DrawTier::mip: {
            const QImage& copy = image->bestFor(longer);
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
            painter.drawImage(target, image->image, aspectFillSource(image->image.size(), onScreen));
            break;
        }
        break;
    }
    }
    if (rotated)
        painter.restore();
}

void CanvasRenderer::renderCards(QImage& target, const CanvasLayerTree& tree, const CanvasSpatialIndex& index,
                                 const CanvasViewport& viewport, const CanvasRenderOptions& options)
{
    QPainter painter(&target);
    drawCards(painter, tree, index, viewport, QRect(QPoint(0, 0), viewport.size), options);
}

void RasterCanvasRenderer::renderCards(QImage& target, const CanvasLayerTree& tree, const CanvasSpatialIndex& index,
                                       const CanvasViewport& viewport, const CanvasRenderOptions& options)
{
    const QRect all(QPoint(0, 0), viewport.size);
    collectVisible(tree, index, viewport, all, options);
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    const bool direct = (target.format() == QImage::Format_ARGB32_Premultiplied || target.format() == QImage::Format_RGB32)
        && target.devicePixelRatio() == 1.0;
    if (direct)
        prepareScaled(tree, m_visible, viewport, options.smooth);
    else
        m_scaledFor.assign(m_visible.size(), nullptr);
    if (m_visible.size() < bandedFrom || threads < 2 || !direct || target.height() < threads * 16) {
        const PixelRows rows{target.bits(), target.bytesPerLine(), target.width(), target.height()};
        QPainter painter(&target);
        const auto& nodes = tree.nodes();
        for (size_t k = 0; k < m_visible.size(); ++k) {
            const auto& node = nodes[size_t(m_visible[k])];
            if (!node.drawable || node.hidden || (direct && blitSmall(rows, 0, node, viewport)))
                continue;
            drawNode(painter, node, viewport, options.smooth, m_scaledFor[k]);
        }
        return;
    }
    uchar* const bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    // Band edges split the cards in view, not the rows, into equal shares:
    // a count of card centres per row finds them without sorting.
    m_rowCounts.assign(size_t(target.height()) + 1, 0);
    for (int i : m_visible) {
        const QRectF b = index.boundsOf(i);
        ++m_rowCounts[size_t(std::clamp(int((b.center().y()) * viewport.scale + viewport.offset.y()), 0,
                                        target.height()))];
    }
    std::vector<int> edges(size_t(threads) + 1, 0);
    edges.back() = target.height();
    size_t seen = 0;
    int band = 1;
    for (int y = 0; y <= target.height() && band < threads; ++y) {
        seen += size_t(m_rowCounts[size_t(y)]);
        // The band starts at the row of the card whose rank is its share's first.
        while (band < threads && seen > m_visible.size() * size_t(band) / size_t(threads)) {
            edges[size_t(band)] = std::max(edges[size_t(band) - 1], y);
            ++band;
        }
    }
    const auto drawBand = [&](int band) {
        const int top = edges[size_t(band)];
        const int rows = edges[size_t(band) + 1] - top;
        if (rows <= 0)
            return;
        // A QImage over this band's rows only: bands never share pixels.
        QImage slice(bits + top * stride, target.width(), rows, stride, target.format());
        const PixelRows pixels{slice.bits(), stride, slice.width(), rows};
        QPainter painter(&slice);
        painter.translate(0, -top);
        const auto& nodes = tree.nodes();
        for (size_t k = 0; k < m_visible.size(); ++k) {
            const int i = m_visible[k];
            const QRectF b = index.boundsOf(i);
            const double y0 = b.top() * viewport.scale + viewport.offset.y();
            const double y1 = b.bottom() * viewport.scale + viewport.offset.y();
            if (y1 < top - 1 || y0 > top + rows + 1)
                continue;
            const auto& node = nodes[size_t(i)];
            if (!node.drawable || node.hidden || blitSmall(pixels, top, node, viewport))
                continue;
            drawNode(painter, node, viewport, options.smooth, m_scaledFor[k]);
        }
    };
    std::vector<QFuture<void>> running;
    running.reserve(size_t(threads - 1));
    for (int band = 1; band < threads; ++band)
        running.push_back(QtConcurrent::run(&m_bandPool, drawBand, band));
    drawBand(0);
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
    m_visible = index.query(canvasClip);
    const auto& nodes = tree.nodes();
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
    if (options.skip) {
        const auto& skip = *options.skip;
        m_visible.erase(std::remove_if(m_visible.begin(), m_visible.end(),
                                       [&skip](int i) { return size_t(i) < skip.size() && skip[size_t(i)]; }),
                        m_visible.end());
    }
}

void RasterCanvasRenderer::drawCards(QPainter& painter, const CanvasLayerTree& tree, const CanvasSpatialIndex& index,
                                     const CanvasViewport& viewport, const QRect& clip,
                                     const CanvasRenderOptions& options)
{
    collectVisible(tree, index, viewport, clip, options);
    drawNodes(painter, tree, m_visible, viewport, {options.smooth, nullptr});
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
                                         const CanvasViewport& viewport, bool smooth)
{
    ++m_frameStamp;
    trimScaled(viewport);
    m_scaledFor.assign(list.size(), nullptr);
    const auto& nodes = tree.nodes();
    for (size_t k = 0; k < list.size(); ++k)
        m_scaledFor[k] = scaledCopyFor(nodes[size_t(list[k])], viewport, smooth);
}

const QImage* RasterCanvasRenderer::scaledCopyFor(const CanvasLayerNode& node, const CanvasViewport& viewport,
                                                  bool smooth)
{
    if (!node.drawable || node.hidden || node.angle != 0.0 || node.kind == CanvasNodeKind::group
        || node.kind == CanvasNodeKind::comment)
        return nullptr;
    const CanvasNodeImage* image = node.image.get();
    if (!image || image->image.isNull())
        return nullptr;
    const double s = viewport.scale;
    const double longer = std::max(node.frame.width(), node.frame.height()) * s;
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
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(device.size())), image->image,
                    aspectFillSource(image->image.size(), QSizeF(device.size())));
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

void blurAlpha(QImage& image, int radius)
{
    // Three box blurs of the alpha channel come close to a Gaussian.
    const int w = image.width(), h = image.height();
    std::vector<int> line(size_t(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w, inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto alpha = [&](int i) -> uchar& {
                const int x = horizontal ? i : o, y = horizontal ? o : i;
                return image.scanLine(y)[x * 4 + 3];
            };
            for (int i = 0; i < inner; ++i)
                line[size_t(i)] = alpha(i);
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += line[size_t(std::clamp(i, 0, inner - 1))];
            for (int i = 0; i < inner; ++i) {
                alpha(i) = uchar(sum / (2 * radius + 1));
                sum += line[size_t(std::min(i + radius + 1, inner - 1))] - line[size_t(std::max(i - radius, 0))];
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
}

const QImage& lockBadgePicture()
{
    static const QImage picture = [] {
        const double side = (badgeBox + 2 * badgeShadowMargin) * badgePictureScale;
        const double em = badgeBox * 170.0 / 229.5 * badgePictureScale;
        const int px = int(std::lround(side));
        const QRectF glyph((side - em) / 2, (side - em) / 2, em, em);
        const QPixmap symbol = SymbolIcons::pixmap(QStringLiteral("lock.fill"), int(std::lround(em)), Qt::white);
        QImage shadow(px, px, QImage::Format_ARGB32);
        shadow.fill(Qt::transparent);
        {
            QPainter p(&shadow);
            p.drawPixmap(glyph, symbol, QRectF(symbol.rect()));
        }
        // A shadow radius is about twice the Gaussian's deviation, and three
        // box passes of half-width r give a deviation of about r.
        blurAlpha(shadow, int(std::lround(badgeShadowRadius / 2 * badgePictureScale)));
        for (int y = 0; y < px; ++y) {
            auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
            for (int x = 0; x < px; ++x)
                row[x] = qRgba(0, 0, 0, int(qAlpha(row[x]) * 0.78));
        }
        QImage out = shadow.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(glyph, symbol, QRectF(symbol.rect()));
        return out;
    }();
    return picture;
}

void drawLockBadge(QPainter& painter, const QRectF& rect)
{
    if (rect.width() < 4)
        return;
    const double u = rect.width() / badgeBox;
    const double margin = badgeShadowMargin * u;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(rect.adjusted(-margin, -margin, margin, margin), lockBadgePicture());
    painter.restore();
}

} // namespace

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
    for (const QPolygonF& polygon : overlays.selectionOutlines)
        painter.drawPolygon(view.map(polygon));
    if (overlays.groupBox) {
        QPen box(selectionBlue, 2.0);
        box.setCosmetic(true);
        painter.setPen(box);
        painter.drawRect(view.mapRect(*overlays.groupBox));
    }
    QPen handlePen(selectionBlue, 1.0);
    handlePen.setCosmetic(true);
    painter.setPen(handlePen);
    painter.setBrush(Qt::white);
    for (const auto& handle : overlays.handles) {
        if (handle)
            painter.drawRoundedRect(view.mapRect(*handle), 2, 2);
    }
    if (overlays.marquee) {
        painter.setPen(QPen(selectionBlue, 1.0));
        painter.setBrush(QColor(selectionBlue.red(), selectionBlue.green(), selectionBlue.blue(), 38));
        painter.drawRect(*overlays.marquee);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(guideOrange, 1.0));
    for (double x : overlays.guideXs)
        painter.drawLine(QPointF(x, 0), QPointF(x, viewport.size.height()));
    for (double y : overlays.guideYs)
        painter.drawLine(QPointF(0, y), QPointF(viewport.size.width(), y));
    painter.restore();
}

} // namespace quorvane
