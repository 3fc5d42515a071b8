#include "views/canvas/CanvasRenderer.h"

#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasLayerTree.h"
#include "canvas/CanvasResizeHandle.h"
#include "views/chrome/SymbolIcons.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace quorvane {

namespace {

const QColor selectionBlue(10, 132, 255);
const QColor guideOrange(255, 149, 0);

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
