#pragma once

#include "models/preview/PreviewFitMode.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

namespace quorvane {

namespace PreviewGeometry {

// View points per image pixel at zoom 1; 0 when either size is empty.
double fitScale(QSizeF imageSize, QSizeF viewSize, PreviewFitMode mode);

// The image's rectangle in the view at a zoom and pan (offset of the image
// centre from the view centre).
QRectF displayedImageRect(QSizeF imageSize, QSizeF viewSize, PreviewFitMode mode, double scale, QPointF offset);

// Annotation space (view points at zoom 1 from the view centre, y down) to
// view points: shapes were drawn at `referenceFitScale` and follow the image
// when the fit scale is now different. A reference of 0 means "the current one".
QTransform annotationToView(QSizeF viewSize, double scale, QPointF offset, double currentFitScale,
                            double referenceFitScale);

// Annotation space to image pixels of the stored (unflipped) image, for an
// image shown mirrored by the card's flips.
QTransform annotationToImage(QSizeF imageSize, double referenceFitScale, bool flipHorizontal, bool flipVertical);

// A view position to annotation space (the inverse of annotationToView at the
// reference scale).
QPointF viewToAnnotation(QPointF viewPoint, QSizeF viewSize, double scale, QPointF offset,
                         double currentFitScale, double referenceFitScale);

} // namespace PreviewGeometry
} // namespace quorvane
