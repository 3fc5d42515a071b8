/*
 * Maps each annotation type to a fixed text spelled like its enumerator.
 */
#include "models/annotation/AnnotationItem.h"

namespace quorvane::AnnotationTypes {

QString name(AnnotationType type)
{
    switch (type) {
    case AnnotationType::rectangle: return QStringLiteral("rectangle");
    case AnnotationType::circle: return QStringLiteral("circle");
    case AnnotationType::line: return QStringLiteral("line");
    case AnnotationType::arrow: return QStringLiteral("arrow");
    case AnnotationType::freehand: return QStringLiteral("freehand");
    case AnnotationType::text: return QStringLiteral("text");
    case AnnotationType::mosaic: return QStringLiteral("mosaic");
    }
    // Reached only by a value outside the seven enumerators, which gives a null string.
    return {};
}

} // namespace quorvane::AnnotationTypes
