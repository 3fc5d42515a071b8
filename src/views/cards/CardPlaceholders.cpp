#include "views/cards/CardPlaceholders.h"

#include "media/color/ColorHex.h"
#include "views/cards/CardGlyphs.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quorvane {

namespace SidebarSkeletonStyle {

QColor fill()
{
    static const QColor color(0, 0, 0, 51);
    return color;
}

QColor stroke()
{
    static const QColor color(255, 255, 255, 51);
    return color;
}

} // namespace SidebarSkeletonStyle

namespace CardPlaceholders {

namespace {

QPainterPath roundedPath(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Leaves its pen and font set on the painter; the restore in paintPaletteSwatch undoes that.
void paintEmptyPalette(QPainter& painter, const QRectF& rect, const QColor& foreground)
{
    const QPainterPath shape = roundedPath(rect, paletteRadius);
    painter.fillPath(shape, QColor(255, 255, 255, 13));
    painter.setPen(QPen(QColor(255, 255, 255, 20), 1.0));
    // A pen of width 1 is centred on its path, so moving the path in by 0.5 keeps the whole
    // outline inside the rectangle.
    painter.drawPath(roundedPath(rect.adjusted(0.5, 0.5, -0.5, -0.5), paletteRadius));

    const double symbol = emptyPaletteSymbolSize(rect.size());
    QFont caption = painter.font();
    caption.setPixelSize(11);
    caption.setWeight(QFont::Medium);
    const double captionHeight = QFontMetricsF(caption).height();
    const double spacing = 8.0;
    // Symbol, gap and caption are centred as one block. In a 150 x 100 rectangle the symbol is 24,
    // so the block is 32 plus the height of the caption.
    const double top = rect.center().y() - (symbol + spacing + captionHeight) / 2.0;
    CardGlyphs::paint(painter, CardGlyph::palette,
                      QRectF(rect.center().x() - symbol / 2.0, top, symbol, symbol), foreground);
    QColor secondary = foreground;
    // The caption is fainter than the symbol but keeps its hue: an opaque foreground gives an
    // alpha of 0.6.
    secondary.setAlphaF(foreground.alphaF() * 0.6);
    painter.setFont(caption);
    painter.setPen(secondary);
    painter.drawText(QRectF(rect.left(), top + symbol + spacing, rect.width(), captionHeight), Qt::AlignCenter,
                     QStringLiteral("Palette"));
}

} // namespace

double emptyPaletteSymbolSize(const QSizeF& size)
{
    return std::min(size.width(), size.height()) * 0.24;
}

void paintSkeleton(QPainter& painter, const QRectF& rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedPath(rect, skeletonRadius), SidebarSkeletonStyle::fill());
    painter.setPen(QPen(SidebarSkeletonStyle::stroke(), 1.0));
    painter.setBrush(Qt::NoBrush);
    // The path is moved in by half the pen's width, as in the empty palette, so the outline does
    // not spill over the edge.
    painter.drawPath(roundedPath(rect.adjusted(0.5, 0.5, -0.5, -0.5), skeletonRadius));
    painter.restore();
}

void paintPaletteSwatch(QPainter& painter, const QRectF& rect, const QStringList& hexes, const QColor& foreground)
{
    if (rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const int count = int(hexes.size());
    // Set only for exactly one readable colour. A single unreadable entry goes on to the grid
    // branch, where its cell is skipped and nothing is drawn.
    const std::optional<QColor> single = count == 1 ? colorFromHex(hexes.front()) : std::nullopt;
    if (single) {
        painter.fillPath(roundedPath(rect, paletteRadius), *single);
    } else if (count == 0) {
        paintEmptyPalette(painter, rect, foreground);
    } else {
        const PaletteSmartViewLayout layout(count);
        // Intersecting keeps a clip the caller has already set; replacing it could let the swatch
        // paint outside that region.
        painter.setClipPath(roundedPath(rect, paletteRadius), Qt::IntersectClip);
        const double cellWidth = rect.width() / layout.columnCount;
        const double cellHeight = rect.height() / layout.rowCount;
        // Cells share edges exactly; antialiasing would leave hairline seams.
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (int row = 0; row < layout.rowCount; ++row) {
            for (int column = 0; column < layout.columnCount; ++column) {
                const auto index = layout.rows[size_t(row)][size_t(column)];
                // A grid position may have no entry, so the index has to be checked before it is
                // used on `hexes`.
                if (!index)
                    continue;
                const auto color = colorFromHex(hexes[*index]);
                if (!color)
                    continue;
                // Both corners are computed from the cell's indexes, not from a rounded width, so
                // one cell's right edge is the same value as the next one's left. In a 90 wide
                // rectangle with 3 columns, column 1 spans 30 to 60.
                const QPointF topLeft(rect.left() + column * cellWidth, rect.top() + row * cellHeight);
                const QPointF bottomRight(rect.left() + (column + 1) * cellWidth, rect.top() + (row + 1) * cellHeight);
                painter.fillRect(QRectF(topLeft, bottomRight), *color);
            }
        }
    }
    painter.restore();
}

} // namespace CardPlaceholders

} // namespace quorvane
