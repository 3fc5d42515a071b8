#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace quorvane {

// Stand-in drawings for the folder and tray symbols until the shared icon
// map lands: a filled folder in the folder's colour, an outlined tray.
void paintFolderGlyph(QPainter& painter, const QRectF& box, const QColor& color);
void paintTrayGlyph(QPainter& painter, const QRectF& box, const QColor& color, bool full = true);
void paintClockGlyph(QPainter& painter, const QRectF& box, const QColor& color);
void paintTrashGlyph(QPainter& painter, const QRectF& box, const QColor& color);

// The folder's stored colour, white when the text is not a colour.
QColor folderDisplayColor(const QString& colorHex);

} // namespace quorvane
