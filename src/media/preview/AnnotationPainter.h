#pragma once

#include "models/annotation/AnnotationItem.h"

#include <QRectF>

#include <functional>

class QPainter;

namespace quorvane::AnnotationPainter {

// Draws the mosaic of one item over `rect` (annotation space; the painter
// maps it). False when it cannot be made: the caller decides whether that
// fails the whole drawing.
using MosaicDrawer = std::function<bool(QPainter& painter, const QRectF& rect, const AnnotationItem& item)>;

// The rectangle spanned by an item's start and end points.
QRectF spannedRect(const AnnotationItem& item);

// Draws the items in list order with the painter's world transform mapping
// annotation space onto the device: the overlay and the renderer share this,
// each with its own transform, so a shape looks the same on screen and in
// the saved file. False when a mosaic could not be drawn (the rest is drawn).
bool paint(QPainter& painter, const AnnotationList& items, const MosaicDrawer& mosaic);
bool paintItem(QPainter& painter, const AnnotationItem& item, const MosaicDrawer& mosaic);

// The font of text shapes, in annotation-space pixels.
QFont textFont(double fontSize);

} // namespace quorvane::AnnotationPainter
