#pragma once

#include <QFont>
#include <QString>

namespace quorvane::CommentMetrics {

// The font a comment is drawn with: the named family when it is installed
// (fontconfig would quietly substitute an unknown name), else the system
// font; at least 1 point.
QFont font(const QString& family, double pointSize, bool bold, bool italic);

// The widest line of the text in that font, measured at 72 dots per inch so
// that one point is one canvas unit; an empty text measures as one space.
double textWidth(const QString& text, const QFont& font);

// The card width that holds the text: the measured width rounded up, plus
// the padding, and never below 60.
double fittedWidth(const QString& text, const QFont& font, double pointSize);

} // namespace quorvane::CommentMetrics
