/*
 * Draws the explorer's small pictures into a box the caller gives. The filled folder is built from
 * shapes here, while tray, clock and trash go through one helper to the shared symbols. A folder's
 * own icon is tried first, with the filled folder as the fallback.
 */
#include "views/explorer/FolderGlyph.h"

#include "media/color/ColorHex.h"
#include "views/chrome/SymbolIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace quorvane {

void paintFolderGlyph(QPainter& painter, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = box.width();
    const double h = box.height() * 0.8;
    // In a box 14 high, h is 11.2: the body is 9.856 high and ends 5.6 below the centre, and the
    // tab rises 1.568 above it.
    const QRectF body(box.left(), box.center().y() - h / 2 + h * 0.12, w, h * 0.88);
    QPainterPath tab;
    tab.addRoundedRect(QRectF(body.left(), body.top() - h * 0.14, w * 0.45, h * 0.3), h * 0.1, h * 0.1);
    QPainterPath shape;
    shape.addRoundedRect(body, h * 0.14, h * 0.14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // One united path, so a translucent colour is not laid down twice where tab and body overlap.
    painter.drawPath(shape.united(tab));
    QColor shade = color.darker(125);
    shade.setAlphaF(0.35f);
    painter.setBrush(shade);
    // Starts where the tab's lower edge lies, and stays at least 1 px high in small boxes.
    painter.drawRect(QRectF(body.left(), body.top() + h * 0.16, w, qMax(1.0, h * 0.05)));
    painter.restore();
}

namespace {

// The shared symbols are square; the glyph boxes are a little wider than tall.
void paintSymbolInBox(QPainter& painter, const QRectF& box, const QString& name, const QColor& color)
{
    const int side = qMax(1, qRound(qMax(box.width(), box.height())));
    SymbolIcons::paint(painter, box, name, side, color);
}

} // namespace

void paintFolderSymbol(QPainter& painter, const QRectF& box, const QString& iconName, const QColor& color)
{
    // The name "folder" takes the filled drawing even when the symbol map knows it.
    if (!iconName.isEmpty() && iconName != QLatin1String("folder") && SymbolIcons::contains(iconName))
        SymbolIcons::paint(painter, box, iconName, 16, color);
    else
        paintFolderGlyph(painter, box, color);
}

void paintTrayGlyph(QPainter& painter, const QRectF& box, const QColor& color, bool full)
{
    paintSymbolInBox(painter, box, full ? QStringLiteral("tray.full") : QStringLiteral("tray"), color);
}

void paintClockGlyph(QPainter& painter, const QRectF& box, const QColor& color)
{
    paintSymbolInBox(painter, box, QStringLiteral("clock"), color);
}

void paintTrashGlyph(QPainter& painter, const QRectF& box, const QColor& color)
{
    paintSymbolInBox(painter, box, QStringLiteral("trash"), color);
}

QColor folderDisplayColor(const QString& colorHex, const QColor& uncoloured)
{
    return colorFromHex(colorHex).value_or(uncoloured);
}

} // namespace quorvane
