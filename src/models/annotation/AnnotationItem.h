#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvane {

// The seven shape kinds, in toolbar order.
enum class AnnotationType { rectangle, circle, line, arrow, freehand, text, mosaic };

namespace AnnotationTypes {
inline constexpr AnnotationType all[] = {AnnotationType::rectangle, AnnotationType::circle,
                                         AnnotationType::line,      AnnotationType::arrow,
                                         AnnotationType::freehand,  AnnotationType::text,
                                         AnnotationType::mosaic};
QString name(AnnotationType type);
} // namespace AnnotationTypes

// One shape, in annotation space: the preview area at zoom 1 without pan,
// origin at its centre, y downward, in view points. The point list is
// implicitly shared, so snapshots of a document cost O(items), not O(points).
struct AnnotationItem {
    QUuid id;
    AnnotationType type = AnnotationType::rectangle;
    QPointF startPoint;
    QPointF endPoint;
    QList<QPointF> points; // freehand only
    QString text;          // text only
    QColor color;
    double lineWidth = 3;
    double fontSize = 16;
    double mosaicSize = 10;

    // Items are the same shape when their identifiers are equal.
    friend bool operator==(const AnnotationItem& a, const AnnotationItem& b) { return a.id == b.id; }
};

using AnnotationList = QList<AnnotationItem>;

} // namespace quorvane
