/*
 * Draws annotation shapes in annotation coordinates and leaves the mapping onto the device to the
 * painter's world transform. paint walks the list and restores the painter after each item, while
 * paintItem chooses the drawing by type. Mosaics go to the caller's callback, whose result becomes
 * the item's result.
 */
#include "media/preview/AnnotationPainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace quorvane::AnnotationPainter {

namespace {
constexpr double arrowHeadLength = 15;
constexpr double arrowHeadAngle = std::numbers::pi / 6;
} // namespace

QRectF spannedRect(const AnnotationItem& item)
{
    // A drag up and to the left has its end before its start: (10, 10) to (4, 2) becomes a 6 x 8
    // rectangle at (4, 2) instead of one with negative sizes.
    return QRectF(item.startPoint, item.endPoint).normalized();
}

QFont textFont(double fontSize)
{
    QFont font;
    // Qt needs a pixel size above zero, so 0.3, which rounds to 0, becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(fontSize))));
    font.setWeight(QFont::DemiBold);
    // Glyph outlines scale with the transform; hinting would snap them
    // differently on screen and in the file.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Leaves its pen, brush and font set on the painter; paint wraps the call in save and restore.
bool paintItem(QPainter& painter, const AnnotationItem& item, const MosaicDrawer& mosaic)
{
    QPen pen(item.color, item.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF s = item.startPoint;
    const QPointF e = item.endPoint;
    switch (item.type) {
    case AnnotationType::rectangle:
        painter.drawRect(spannedRect(item));
        break;
    case AnnotationType::circle:
        painter.drawEllipse(spannedRect(item));
        break;
    case AnnotationType::line:
        painter.drawLine(s, e);
        break;
    case AnnotationType::arrow: {
        painter.drawLine(s, e);
        // For a level arrow ending at (100, 50) the angle is 0 and the head strokes run to about
        // (87, 57.5) and (87, 42.5).
        const double a = std::atan2(e.y() - s.y(), e.x() - s.x());
        QPainterPath head;
        head.moveTo(e);
        head.lineTo(e.x() - arrowHeadLength * std::cos(a - arrowHeadAngle),
                    e.y() - arrowHeadLength * std::sin(a - arrowHeadAngle));
        head.moveTo(e);
        head.lineTo(e.x() - arrowHeadLength * std::cos(a + arrowHeadAngle),
                    e.y() - arrowHeadLength * std::sin(a + arrowHeadAngle));
        painter.drawPath(head);
        break;
    }
    case AnnotationType::freehand: {
        if (item.points.size() < 2)
            break;
        painter.drawPolyline(item.points.constData(), int(item.points.size()));
        break;
    }
    case AnnotationType::text: {
        if (item.text.isEmpty())
            break;
        const QFont font = textFont(item.fontSize);
        painter.setFont(font);
        // The line box hangs below the start point, one font size tall.
        const double baseline = s.y() + item.fontSize - QFontMetricsF(font).descent();
        painter.drawText(QPointF(s.x(), baseline), item.text);
        break;
    }
    case AnnotationType::mosaic:
        // Calling an empty std::function would throw, so a missing drawer counts as a failed
        // mosaic.
        return mosaic ? mosaic(painter, spannedRect(item), item) : false;
    }
    return true;
}

bool paint(QPainter& painter, const AnnotationList& items, const MosaicDrawer& mosaic)
{
    bool complete = true;
    for (const AnnotationItem& item : items) {
        painter.save();
        // paintItem stands left of the && so that items after a failed mosaic are still drawn.
        complete = paintItem(painter, item, mosaic) && complete;
        painter.restore();
    }
    return complete;
}

} // namespace quorvane::AnnotationPainter
