/*
 * Draws a note in two steps: a filled box, then its text lines, fetched from a hash or laid out on
 * a miss. The key holds what the layout is computed from. Colours stay out of it because they are
 * applied at drawing time, so recolouring a note reuses its lines. Each thread has its own hash,
 * so no lock is taken.
 */
#include "views/canvas/CanvasNotePainter.h"

#include "canvas/CanvasLayerTree.h"
#include "canvas/CanvasNoteLayout.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>

#include <vector>

namespace quorvane::CanvasNotePainter {

namespace {

// Holds one line ready for both drawing calls: drawText starts at the baseline, drawStaticText at
// the top left corner.
struct NoteLine {
    QString text;     // as shown, elided
    QPointF topLeft;  // of the line box
    QPointF baseline; // where drawText puts it
    QStaticText prepared;
};

struct NoteLines {
    std::vector<NoteLine> lines;
};

// Enough for every note of a large board; past it the cache starts afresh
// rather than growing with every edit.
constexpr int noteCacheLimit = 2048;

QHash<QString, NoteLines>& noteCache()
{
    thread_local QHash<QString, NoteLines> cache;
    return cache;
}

// The separator keeps neighbouring parts apart: width 12 with height 3 must not read like 1 with
// 23. Seventeen significant digits tell any two doubles apart.
QString noteKey(const CanvasNoteStyle& style, const QFont& font, const QRectF& inner, int dpi)
{
    return style.text + QChar(0x1f) + font.key() + QChar(0x1f) + QString::number(inner.width(), 'g', 17)
        + QChar(0x1f) + QString::number(inner.height(), 'g', 17) + QChar(0x1f) + QString::number(int(style.alignment))
        + QChar(0x1f) + QString::number(dpi);
}

// A line is kept if its top is within the rectangle, even when its foot is not. With top 0, bottom
// 50 and spacing 20, lines at 0, 20 and 40 stay and 60 ends the loop. Empty lines still take up
// their height.
NoteLines layOut(const CanvasNoteStyle& style, const QFont& font, const QRectF& inner, QPaintDevice* device)
{
    NoteLines out;
    const QFontMetricsF metrics(font, device);
    double top = inner.top();
    for (const QString& line : style.text.split(QLatin1Char('\n'))) {
        if (top > inner.bottom())
            break;
        NoteLine shown;
        shown.text = metrics.elidedText(line, Qt::ElideRight, inner.width());
        const double w = metrics.horizontalAdvance(shown.text);
        // With left 10, width 200 and a shown text 80 wide, centring gives 70 and right alignment
        // 130.
        double x = inner.left();
        if (style.alignment & Qt::AlignHCenter)
            x = inner.left() + (inner.width() - w) / 2;
        else if (style.alignment & Qt::AlignRight)
            x = inner.right() - w;
        shown.topLeft = QPointF(x, top);
        shown.baseline = QPointF(x, top + metrics.ascent());
        // Otherwise Qt may take text that looks like markup for rich text.
        shown.prepared.setTextFormat(Qt::PlainText);
        shown.prepared.setText(shown.text);
        shown.prepared.setPerformanceHint(QStaticText::AggressiveCaching);
        out.lines.push_back(std::move(shown));
        top += metrics.lineSpacing();
    }
    return out;
}

} // namespace

void paint(QPainter& painter, const CanvasNoteStyle& style, QSizeF size, double longerOnScreen)
{
    const QRectF box(QPointF(0, 0), size);
    if (style.backgroundColor.isValid() && style.backgroundColor.alpha() > 0) {
        const double radius = CanvasNoteLayout::cornerRadius(style.cornerStyle, size);
        if (radius <= 0.0) {
            painter.fillRect(box, style.backgroundColor);
        } else {
            QPainterPath path;
            path.addRoundedRect(box, radius, radius);
            painter.fillPath(path, style.backgroundColor);
        }
    }
    if (longerOnScreen < minimumTextExtent || style.text.isEmpty())
        return;
    const QRectF inner = CanvasNoteLayout::textRect(size);
    if (inner.isEmpty())
        return;
    const QFont font = CanvasNoteLayout::font(style);
    QPaintDevice* device = painter.device();
    const int dpi = device ? device->logicalDpiY() : 96;
    auto& cache = noteCache();
    const QString key = noteKey(style, font, inner, dpi);
    auto found = cache.find(key);
    if (found == cache.end()) {
        // Clearing comes before the insert, so the iterator drawn from below stays valid.
        if (cache.size() >= noteCacheLimit)
            cache.clear();
        found = cache.insert(key, layOut(style, font, inner, device));
    }
    painter.setFont(font);
    painter.setPen(style.textColor);
    for (const NoteLine& line : found->lines) {
        // Static text draws no decorations: underlined notes take the plain path.
        if (style.underline)
            painter.drawText(line.baseline, line.text);
        else
            painter.drawStaticText(line.topLeft, line.prepared);
    }
}

int cachedNotes()
{
    return int(noteCache().size());
}

} // namespace quorvane::CanvasNotePainter
