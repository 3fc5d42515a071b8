#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace quorvane {

// The explorer's glyphs. The folder is drawn filled in the folder's colour
// (the shared symbols have only an outline folder); tray, clock and trash
// come from the shared symbol map.
void paintFolderGlyph(QPainter& painter, const QRectF& box, const QColor& color);
// A folder's chosen symbol when it has a drawing of its own, else the filled
// folder; 16 px, centred in `box`.
void paintFolderSymbol(QPainter& painter, const QRectF& box, const QString& iconName, const QColor& color);
void paintTrayGlyph(QPainter& painter, const QRectF& box, const QColor& color, bool full = true);
void paintClockGlyph(QPainter& painter, const QRectF& box, const QColor& color);
void paintTrashGlyph(QPainter& painter, const QRectF& box, const QColor& color);

// The folder's stored colour; a folder without one (or with a text that is
// not a colour) takes `uncoloured`, the panel's text colour where it is drawn.
QColor folderDisplayColor(const QString& colorHex, const QColor& uncoloured);

} // namespace quorvane
