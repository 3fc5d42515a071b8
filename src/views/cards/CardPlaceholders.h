#pragma once

#include "media/color/PaletteColorValueFormatter.h"

#include <QColor>
#include <QRectF>
#include <QStringList>

#include <optional>
#include <vector>

class QPainter;

namespace quorvane {

// The two constant colours of the flat card placeholder.
namespace SidebarSkeletonStyle {
QColor fill();   // black at 0.2
QColor stroke(); // white at 0.2
} // namespace SidebarSkeletonStyle

// Static pictures drawn in place of card content. Pure painting; no state,
// no timers.
namespace CardPlaceholders {

inline constexpr double skeletonRadius = 10.0;
inline constexpr double paletteRadius = 12.0;

// A rounded rectangle of radius 10: dark translucent fill, 1-point light outline.
void paintSkeleton(QPainter& painter, const QRectF& rect);

// The palette picture: one rounded tile for a single readable colour, the
// "Palette" look for none, else the colour grid clipped to radius 12
// (unreadable entries are clear cells). `foreground` draws the empty look.
void paintPaletteSwatch(QPainter& painter, const QRectF& rect, const QStringList& hexes, const QColor& foreground);

// The glyph size of the empty palette look: min(w, h) × 0.24.
double emptyPaletteSymbolSize(const QSizeF& size);

} // namespace CardPlaceholders

} // namespace quorvane
