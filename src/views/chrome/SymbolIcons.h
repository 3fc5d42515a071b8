#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace quorvane {

// The one map from the interface's symbol names ("gear", "chevron.up",
// "tray.full", …) to the application's own outline drawings, tinted at
// draw time. Pixmaps are cached by name, size, colour and pixel ratio, so a
// view rebuilt on every resize renders no SVG after its first paint.
namespace SymbolIcons {

// Whether a drawing exists for the name.
bool contains(const QString& name);
// The drawing used for names without one of their own.
QString fallbackName();
// The drawing a name is shown with: its own, else the nearest family
// member ("folder.badge.plus" and "folder.fill" as "folder"), else the fallback.
QString resolvedName(const QString& name);
// Every name with a drawing, sorted.
QStringList names();

// The symbol at `side` × `side` logical pixels in `color` (alpha kept).
QPixmap pixmap(const QString& name, int side, const QColor& color, qreal devicePixelRatio = 1.0);
// The same as an image, drawn anew with a renderer of its own and cached
// nowhere: safe on a worker thread. Counted as a render.
QImage image(const QString& name, int side, const QColor& color);
// Draws the symbol centred in `rect` at `side` logical pixels.
void paint(QPainter& painter, const QRectF& rect, const QString& name, int side, const QColor& color);
QIcon icon(const QString& name, const QColor& color, int side = 16);
// For a checkable menu item: the symbol, and a check mark in its place while
// the item is on. The toolkit's style draws no check mark beside an icon.
QIcon checkableIcon(const QString& name, const QColor& color, int side = 16);

// How many pixmaps were rendered from SVG so far (the cache's misses).
int renderCount();
void clearCache();

} // namespace SymbolIcons
} // namespace quorvane
