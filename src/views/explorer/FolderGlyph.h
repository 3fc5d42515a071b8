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
void paintTrayGlyph(QPainter& painter, const QRectF& box, const QColor& color, bool full = true);
void paintClockGlyph(QPainter& painter, const QRectF& box, const QColor& color);
void paintTrashGlyph(QPainter& painter, const QRectF& box, const QColor& color);

// The folder's stored colour, white when the text is not a colour.
QColor folderDisplayColor(const QString& colorHex);

} // namespace quorvane
