#include "views/capture/CursorMagnifierRenderer.h"

#include <QPainter>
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
    QPainterPath outline;
    outline.addRoundedRect(loupe, style.cornerRadius, style.cornerRadius);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The shadow: the frame's stroke, pre-blurred as a few wider, fainter
    // strokes under it.
    for (int ring = int(style.shadowBlur); ring >= 1; --ring) {
        QColor shade = style.shadowColor;
        shade.setAlphaF(style.shadowColor.alphaF() / (style.shadowBlur + 1) * (style.shadowBlur + 1 - ring) / 2);
        painter.setPen(QPen(shade, style.borderWidth + 2 * ring));
        painter.drawPath(outline);
    }
    painter.setPen(QPen(style.borderColor, style.borderWidth));
    painter.drawPath(outline);
    painter.setClipPath(outline);

    const QImage* image = frame.frozen;
    if (image && !image->isNull() && frame.imagePointSize.width() > 0 && frame.imagePointSize.height() > 0) {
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
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
                painter.drawImage(loupe, *image, cut.toAlignedRect());
            }
        }
    }
    painter.restore();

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
