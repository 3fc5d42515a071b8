#pragma once

#include <QString>
#include <Qt>

namespace quorvane::CommentStyle {

// Corner radius of a comment's box as a fraction of its shorter side, by
// `commentCornerStyle` (0 Small, 1 Rounded, 2 Capsule, 3 None; others as 0).
double cornerRadiusFraction(qint64 cornerStyle);
// Label of a corner style, as the style toolbar offers it.
QString cornerStyleLabel(qint64 cornerStyle);
// Horizontal alignment of a comment's text by `commentAlignment`
// ("leading", "center", "trailing"; any other text is left-aligned).
Qt::Alignment textAlignment(const QString& commentAlignment);

} // namespace quorvane::CommentStyle
