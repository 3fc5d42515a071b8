#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace quorvane {

// The small symbols card views draw (pin, link, close, text and Markdown
// placeholders, palette, the empty grid's mark), as vector paths so that
// they stay crisp at any pixel ratio and tint with one colour.
enum class CardGlyph { pin, link, xmark, textSquare, markdownSquare, palette, appSquare, plusSquareDashed };

namespace CardGlyphs {

// Draws the glyph centred in `rect`, fitted to its smaller side.
void paint(QPainter& painter, CardGlyph glyph, const QRectF& rect, const QColor& color, double weight = 1.0);

} // namespace CardGlyphs

} // namespace quorvane
