#pragma once

#include "canvas/CanvasLayerTree.h"

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace quorvane {

// How a text note looks on the canvas, from its stored style: the box's
// corner radius, the text's font, alignment and room. Everything is in the
// note's own canvas points; the canvas zoom scales the box and the text together.
namespace CanvasNoteLayout {

inline constexpr double textInset = 8.0;

// Corner styles 0, 1, 2 round by 0.1, 0.25 and 0.5 of the shorter side
// (at least 1 point), 3 is square, anything else as 0.
double cornerRadius(int cornerStyle, QSizeF size);
// "center" and "trailing"; anything else aligns left.
Qt::Alignment alignment(const QString& stored);
// The box inset by 8 points each side (empty when the note is smaller).
QRectF textRect(QSizeF size);
// The named family at the note's size, else the system font; bold, italic
// and underline as stored. Sizes are canvas points, fractions kept.
QFont font(const CanvasNoteStyle& style);
// A family name as the system draws it: an installed family as it is, the
// generic names the font list offers ("Serif", "Sans Serif", "Monospace")
// as the family they stand for; empty for a name the system cannot draw.
QString resolvedFamily(const QString& name);
// A family name without the foundry the system appends when two foundries
// ship one family ("C059 [urw]" is "C059").
QString plainFamily(const QString& name);
// The installed families as a person picks them: each once, by its plain
// name, in the given order.
QStringList plainFamilies(const QStringList& installed);

// Where the selected note's style bar goes. The bar is placed as at least
// 340 x 44 view points (its real size when larger), 14 from the note,
// inside the viewport less 12 each side.
inline constexpr QSizeF toolbarPlacementSize{340, 44};
inline constexpr double toolbarGap = 14.0;
inline constexpr double toolbarSafeMargin = 12.0;

// The note's rectangle in view points: the bounds of the turned note, at
// least one point each way; a scale under 0.0001 counts as 0.0001.
QRectF displayBounds(const QRectF& frame, double rotation, double scale, QPointF offset);
// The bar's centre for a note shown at `note`: above, below, right, left,
// the first that fits in the viewport without covering the note; else
// above, clamped into the viewport. `bar` is the bar's size as drawn: a
// bar wider than the placement size would otherwise reach over the note.
QPointF toolbarCentre(const QRectF& note, QSizeF viewport, QSizeF bar = toolbarPlacementSize);

} // namespace CanvasNoteLayout
} // namespace quorvane
