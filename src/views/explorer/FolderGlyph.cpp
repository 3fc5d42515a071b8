#include "views/explorer/FolderGlyph.h"

#include "media/color/ColorHex.h"

#include <QPainter>
#include <QPainterPath>

namespace quorvane {

void paintFolderGlyph(QPainter& painter, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = box.width();
    const double h = box.height() * 0.8;
    const QRectF body(box.left(), box.center().y() - h / 2 + h * 0.12, w, h * 0.88);
    QPainterPath tab;
    tab.addRoundedRect(QRectF(body.left(), body.top() - h * 0.14, w * 0.45, h * 0.3), h * 0.1, h * 0.1);
    QPainterPath shape;
    shape.addRoundedRect(body, h * 0.14, h * 0.14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(shape.united(tab));
    QColor shade = color.darker(125);
    shade.setAlphaF(0.35f);
    painter.setBrush(shade);
    painter.drawRect(QRectF(body.left(), body.top() + h * 0.16, w, qMax(1.0, h * 0.05)));
    painter.restore();
}

void paintTrayGlyph(QPainter& painter, const QRectF& box, const QColor& color, bool full)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, qMax(1.2, box.width() / 11.0));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF tray = box.adjusted(box.width() * 0.06, box.height() * 0.2, -box.width() * 0.06, -box.height() * 0.1);
    painter.drawRoundedRect(tray, 2, 2);
    const double y = tray.top() + tray.height() * 0.55;
    QPainterPath slot;
    slot.moveTo(tray.left(), y);
    slot.lineTo(tray.left() + tray.width() * 0.3, y);
    slot.lineTo(tray.left() + tray.width() * 0.38, y + tray.height() * 0.18);
    slot.lineTo(tray.right() - tray.width() * 0.38, y + tray.height() * 0.18);
    slot.lineTo(tray.right() - tray.width() * 0.3, y);
    slot.lineTo(tray.right(), y);
    painter.drawPath(slot);
    for (int i = 0; full && i < 2; ++i) {
        const double ly = tray.top() + tray.height() * (0.18 + 0.17 * i);
        painter.drawLine(QPointF(tray.left() + tray.width() * 0.25, ly), QPointF(tray.right() - tray.width() * 0.25, ly));
    }
    painter.restore();
}

namespace {

QPen glyphPen(const QRectF& box, const QColor& color)
{
    QPen pen(color, qMax(1.2, box.width() / 11.0));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

} // namespace

void paintClockGlyph(QPainter& painter, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(glyphPen(box, color));
    painter.setBrush(Qt::NoBrush);
    const double side = qMin(box.width(), box.height()) * 0.9;
    const QRectF face(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    painter.drawEllipse(face);
    const QPointF c = face.center();
    painter.drawLine(c, c + QPointF(0, -side * 0.3));
    painter.drawLine(c, c + QPointF(side * 0.22, side * 0.12));
    painter.restore();
}

void paintTrashGlyph(QPainter& painter, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(glyphPen(box, color));
    painter.setBrush(Qt::NoBrush);
    const double w = box.width();
    const double h = box.height();
    const double top = box.top() + h * 0.22;
    painter.drawLine(QPointF(box.left() + w * 0.12, top), QPointF(box.right() - w * 0.12, top));
    painter.drawLine(QPointF(box.left() + w * 0.38, box.top() + h * 0.08), QPointF(box.right() - w * 0.38, box.top() + h * 0.08));
    QPainterPath bin;
    bin.moveTo(box.left() + w * 0.22, top);
    bin.lineTo(box.left() + w * 0.28, box.bottom() - h * 0.04);
    bin.lineTo(box.right() - w * 0.28, box.bottom() - h * 0.04);
    bin.lineTo(box.right() - w * 0.22, top);
    painter.drawPath(bin);
    painter.restore();
}

QColor folderDisplayColor(const QString& colorHex)
{
    return colorFromHex(colorHex).value_or(QColor(Qt::white));
}

} // namespace quorvane
