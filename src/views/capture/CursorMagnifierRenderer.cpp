#include "views/capture/CursorMagnifierRenderer.h"

#include <QPainter>
#include <QHash>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorvane::CursorMagnifierRenderer {

namespace {

bool finitePositive(double v)
{
    return std::isfinite(v) && v > 0;
}

QImage tinted(const QImage& symbol, const QColor& colour)
{
    QImage copy = symbol.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (copy.isNull())
        return symbol;
    QPainter p(&copy);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(copy.rect(), colour);
    return copy;
}

void drawBadge(QPainter& painter, const QRectF& square, const QString& symbol, const CursorMagnifierStyle& style,
               const SymbolSource& symbols)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.precisionBadgeBackgroundColor);
    painter.drawEllipse(square);
    const QImage image = symbols ? symbols(symbol, int(std::ceil(square.width() * painter.device()->devicePixelRatioF())))
                                 : QImage();
    if (!image.isNull()) {
        const double inset = 0.18 * square.width();
        const QRectF target = aspectFitRect(image.size(), square.adjusted(inset, inset, -inset, -inset));
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, tinted(image, style.precisionBadgeTintColor));
    }
    painter.restore();
}

struct LoupeImages {
    QImage frame;        // shadow and border around a transparent square
    QImage mask;         // the rounded square, opaque inside
    mutable QImage tile; // the enlarged pixels, reused at every move
    int cornerPixels = 0;
    double margin = 0;
};

// One loupe size at a time is on screen; a few are kept for the wheel.
const LoupeImages& loupeImages(double side, double dpr, const CursorMagnifierStyle& style)
{
    static QHash<QString, LoupeImages> cache;
    const QString key = QStringLiteral("%1@%2").arg(side).arg(dpr);
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    if (cache.size() > 8)
        cache.clear();

    LoupeImages parts;
    parts.margin = style.shadowBlur + style.borderWidth + 1;
    const double outer = side + 2 * parts.margin;
    const int outerPixels = int(std::ceil(std::min(outer, 20000.0) * dpr));
    const int sidePixels = int(std::ceil(std::min(side, 20000.0) * dpr));
    if (outerPixels <= 0 || sidePixels <= 0)
        return cache[key] = parts;

    parts.frame = QImage(outerPixels, outerPixels, QImage::Format_ARGB32_Premultiplied);
    parts.frame.setDevicePixelRatio(dpr);
    parts.frame.fill(Qt::transparent);
    {
        QPainter p(&parts.frame);
        p.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(parts.margin, parts.margin, side, side), style.cornerRadius, style.cornerRadius);
        // The shadow: the frame's stroke, pre-blurred as a few wider,
        // fainter strokes under it.
        for (int ring = int(style.shadowBlur); ring >= 1; --ring) {
            QColor shade = style.shadowColor;
            shade.setAlphaF(style.shadowColor.alphaF() / (style.shadowBlur + 1) * (style.shadowBlur + 1 - ring) / 2);
            p.setPen(QPen(shade, style.borderWidth + 2 * ring));
            p.drawPath(outline);
        }
        p.setPen(QPen(style.borderColor, style.borderWidth));
        p.drawPath(outline);
    }

    parts.cornerPixels = std::min(sidePixels, int(std::ceil(style.cornerRadius * dpr)) + 1);
    parts.tile = QImage(sidePixels, sidePixels, QImage::Format_ARGB32_Premultiplied);
    parts.mask = QImage(sidePixels, sidePixels, QImage::Format_ARGB32_Premultiplied);
    parts.mask.fill(Qt::transparent);
    {
        QPainter p(&parts.mask);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(0, 0, sidePixels, sidePixels), style.cornerRadius * dpr, style.cornerRadius * dpr);
    }
    return cache[key] = parts;
}

} // namespace

QRectF magnifierRect(QPointF cursor, const QSizeF& bounds, double side, const CursorMagnifierStyle& style)
{
    const double x = bounds.width() - style.edgeThreshold < cursor.x() ? cursor.x() - side - style.cursorOffset
                                                                       : cursor.x() + style.cursorOffset;
    const double y = bounds.height() - style.edgeThreshold < cursor.y() ? cursor.y() - side - style.cursorOffset
                                                                        : cursor.y() + style.cursorOffset;
    return QRectF(x, y, side, side);
}

BadgeMetrics badgeMetrics(const QRectF& loupe, const CursorMagnifierStyle& style)
{
    const double scale = std::clamp(std::min(loupe.width(), loupe.height()) / 200.0, 0.65, 2.5);
    return {style.precisionBadgeSize * scale, style.precisionBadgeInset * scale};
}

QRectF aspectFitRect(const QSizeF& size, const QRectF& rect)
{
    if (!(size.width() > 0) || !(size.height() > 0) || !(rect.width() > 0) || !(rect.height() > 0))
        return rect;
    const double factor = std::min(rect.width() / size.width(), rect.height() / size.height());
    const QSizeF fitted = size * factor;
    return QRectF(rect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

void drawMagnifier(QPainter& painter, const Frame& frame, const CursorMagnifierStyle& style,
                   const SymbolSource& symbols)
{
    if (!std::isfinite(frame.cursor.x()) || !std::isfinite(frame.cursor.y()) || !finitePositive(frame.zoomLevel)
        || !finitePositive(frame.side) || !finitePositive(frame.bounds.width())
        || !finitePositive(frame.bounds.height()))
        return;
    const QRectF loupe = magnifierRect(frame.cursor, frame.bounds, frame.side, style);
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const LoupeImages& parts = loupeImages(frame.side, dpr, style);

    // The frame and its shadow, drawn once per size and reused at every move.
    painter.drawImage(loupe.adjusted(-parts.margin, -parts.margin, parts.margin, parts.margin), parts.frame);

    const QImage* image = frame.frozen;
    if (image && !image->isNull() && frame.imagePointSize.width() > 0 && frame.imagePointSize.height() > 0
        && !parts.mask.isNull()) {
        const double k = image->width() / frame.imagePointSize.width();
        const double sample = frame.side / frame.zoomLevel;
        if (finitePositive(sample) && std::isfinite(k)) {
            const double left = std::floor((frame.cursor.x() - sample / 2) * k);
            const double top = std::floor((frame.cursor.y() - sample / 2) * k);
            const double right = std::ceil((frame.cursor.x() + sample / 2) * k);
            const double bottom = std::ceil((frame.cursor.y() + sample / 2) * k);
            // Clamped in doubles first: a stored zoom far out of range must
            // not overflow the integers of the cut.
            const QRectF wanted(left, top, right - left, bottom - top);
            const QRectF cut = wanted.intersected(QRectF(0, 0, image->width(), image->height()));
            if (cut.width() >= 1 && cut.height() >= 1) {
                // Enlarged without smoothing into a reused tile whose corners
                // only are rounded by the cached mask: far cheaper than
                // clipping to a path at every move.
                QImage& tile = parts.tile;
                QPainter tilePainter(&tile);
                tilePainter.setCompositionMode(QPainter::CompositionMode_Source);
                tilePainter.setRenderHint(QPainter::SmoothPixmapTransform, false);
                tilePainter.drawImage(QRectF(tile.rect()), *image, cut.toAlignedRect());
                tilePainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                const int c = parts.cornerPixels;
                const int far = tile.width() - c;
                for (const QPoint corner : {QPoint(0, 0), QPoint(far, 0), QPoint(0, far), QPoint(far, far)})
                    tilePainter.drawImage(corner, parts.mask, QRect(corner, QSize(c, c)));
                tilePainter.end();
                painter.drawImage(loupe, tile);
            }
        }
    }

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(style.crosshairColor, style.crosshairWidth));
    painter.drawLine(QPointF(loupe.center().x(), loupe.top()), QPointF(loupe.center().x(), loupe.bottom()));
    painter.drawLine(QPointF(loupe.left(), loupe.center().y()), QPointF(loupe.right(), loupe.center().y()));
    painter.restore();

    const BadgeMetrics badge = badgeMetrics(loupe, style);
    if (frame.showsPrecisionBadge)
        drawBadge(painter,
                  QRectF(loupe.left() + badge.inset, loupe.bottom() - badge.inset - badge.side, badge.side, badge.side),
                  QStringLiteral("tortoise"), style, symbols);
    if (frame.showsBatchBadge)
        drawBadge(painter,
                  QRectF(loupe.right() - badge.inset - badge.side, loupe.bottom() - badge.inset - badge.side,
                         badge.side, badge.side),
                  QStringLiteral("plus"), style, symbols);
}

} // namespace quorvane::CursorMagnifierRenderer
