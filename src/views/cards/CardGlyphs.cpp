/*
 * Draws each glyph from fractions of a square's side, so one set of numbers serves every size.
 * paint fits the square into the given rectangle, saves the painter and hands over to a helper or
 * draws the simple shapes itself. The helpers change pen, brush and font freely and rely on that
 * outer save and restore. Strokes grow with the side and never get thinner than 1 unit.
 */
#include "views/cards/CardGlyphs.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quorvane::CardGlyphs {

namespace {

// A 40 x 24 rectangle gives a 24 x 24 square, 8 in from the left and right.
QRectF squareIn(const QRectF& rect)
{
    const double side = std::min(rect.width(), rect.height());
    return QRectF(rect.center().x() - side / 2.0, rect.center().y() - side / 2.0, side, side);
}

// At side 48 and weight 1 the stroke is 3.6, the frame 38.4 wide and the letter 24 pixels high.
void paintLetterSquare(QPainter& painter, const QRectF& box, const QColor& color, double weight, const QString& letter)
{
    const double side = box.width();
    const double stroke = std::max(1.0, side * 0.075 * weight);
    const QRectF frame = box.adjusted(side * 0.1, side * 0.1, -side * 0.1, -side * 0.1);
    painter.setPen(QPen(color, stroke));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, side * 0.18, side * 0.18);
    QFont font = painter.font();
    // QFont accepts only pixel sizes above zero, and half of a side below 2 would truncate to 0.
    font.setPixelSize(std::max(1, int(side * 0.5)));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.drawText(frame, Qt::AlignCenter, letter);
}

// Takes no weight: the head is a filled shape, and the needle's width depends on the size alone.
void paintPin(QPainter& painter, const QRectF& box, const QColor& color)
{
    const double s = box.width();
    const QPointF o = box.topLeft();
    // Maps fractions of the box to painter coordinates: (0, 0) is its top left corner and (1, 1)
    // its bottom right.
    auto p = [&](double x, double y) { return o + QPointF(x * s, y * s); };
    QPainterPath head;
    head.moveTo(p(0.34, 0.08));
    head.lineTo(p(0.66, 0.08));
    head.lineTo(p(0.60, 0.18));
    head.lineTo(p(0.62, 0.42));
    head.lineTo(p(0.76, 0.56));
    head.lineTo(p(0.24, 0.56));
    head.lineTo(p(0.38, 0.42));
    head.lineTo(p(0.40, 0.18));
    head.closeSubpath();
    // Without a pen the head keeps its exact outline; the needle below then needs a pen of its
    // own.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(head);
    painter.setPen(QPen(color, std::max(1.0, s * 0.08), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(p(0.5, 0.56), p(0.5, 0.92));
}

void paintLink(QPainter& painter, const QRectF& box, const QColor& color, double weight)
{
    const double s = box.width();
    painter.save();
    // With the origin at the centre, the rotation turns the chain in place, and the links can be
    // laid out along a horizontal axis.
    painter.translate(box.center());
    painter.rotate(-45);
    painter.setPen(QPen(color, std::max(1.0, s * 0.1 * weight), Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    const QSizeF link(s * 0.46, s * 0.26);
    // The links run from -0.40 to 0.06 and from -0.06 to 0.40 of the side, so they overlap by 0.12
    // and stay symmetric about the centre. A corner radius of half the height makes their ends
    // round.
    painter.drawRoundedRect(QRectF(QPointF(-s * 0.40, -link.height() / 2), link), link.height() / 2, link.height() / 2);
    painter.drawRoundedRect(QRectF(QPointF(-s * 0.06, -link.height() / 2), link), link.height() / 2, link.height() / 2);
    painter.restore();
}

void paintPalette(QPainter& painter, const QRectF& box, const QColor& color, double weight)
{
    const double s = box.width();
    painter.setPen(QPen(color, std::max(1.0, s * 0.07 * weight)));
    painter.setBrush(Qt::NoBrush);
    QPainterPath outline;
    outline.addEllipse(box.adjusted(s * 0.08, s * 0.1, -s * 0.08, -s * 0.1));
    QPainterPath thumb;
    thumb.addEllipse(QPointF(box.left() + s * 0.64, box.top() + s * 0.66), s * 0.1, s * 0.1);
    // Subtracting the thumb circle makes it a real hole in the path, and the one pen stroke
    // outlines both edges.
    painter.drawPath(outline.subtracted(thumb));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const double dot = s * 0.075;
    // The dots are filled in the glyph's single colour, and their radius does not follow the
    // weight.
    for (const QPointF& at : {QPointF(0.32, 0.38), QPointF(0.5, 0.27), QPointF(0.68, 0.38), QPointF(0.3, 0.6)})
        painter.drawEllipse(QPointF(box.left() + at.x() * s, box.top() + at.y() * s), dot, dot);
}

} // namespace

void paint(QPainter& painter, CardGlyph glyph, const QRectF& rect, const QColor& color, double weight)
{
    const QRectF box = squareIn(rect);
    // Returns before the save, so the early exit leaves nothing to restore.
    if (box.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double s = box.width();
    switch (glyph) {
    case CardGlyph::pin:
        paintPin(painter, box, color);
        break;
    case CardGlyph::link:
        paintLink(painter, box, color, weight);
        break;
    case CardGlyph::xmark: {
        painter.setPen(QPen(color, std::max(1.0, s * 0.16 * weight), Qt::SolidLine, Qt::RoundCap));
        // The inset of 0.18 leaves room for the thick stroke and its round caps, which reach
        // beyond the end points.
        const QRectF x = box.adjusted(s * 0.18, s * 0.18, -s * 0.18, -s * 0.18);
        painter.drawLine(x.topLeft(), x.bottomRight());
        painter.drawLine(x.topRight(), x.bottomLeft());
        break;
    }
    case CardGlyph::textSquare:
        paintLetterSquare(painter, box, color, weight, QStringLiteral("T"));
        break;
    case CardGlyph::markdownSquare:
        paintLetterSquare(painter, box, color, weight, QStringLiteral("M"));
        break;
    case CardGlyph::appSquare:
        paintLetterSquare(painter, box, color, weight, QStringLiteral("Q"));
        break;
    case CardGlyph::palette:
        paintPalette(painter, box, color, weight);
        break;
    case CardGlyph::plusSquareDashed: {
        QPen pen(color, std::max(1.0, s * 0.07 * weight));
        // Dash lengths are in pen widths, so the pattern scales with the glyph: at side 40 and
        // weight 1 the pen is 2.8 wide, and dashes and gaps are 5.6 each.
        pen.setDashPattern({2.0, 2.0});
        painter.setPen(pen);
        painter.drawRoundedRect(box.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1), s * 0.16, s * 0.16);
        // A fresh solid pen, or the dash pattern would break up the plus as well. Its arms run
        // from 0.32 to 0.68 of the side.
        painter.setPen(QPen(color, std::max(1.0, s * 0.07 * weight), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(box.center().x(), box.top() + s * 0.32), QPointF(box.center().x(), box.bottom() - s * 0.32));
        painter.drawLine(QPointF(box.left() + s * 0.32, box.center().y()), QPointF(box.right() - s * 0.32, box.center().y()));
        break;
    }
    }
    painter.restore();
}

} // namespace quorvane::CardGlyphs
