/*
 * Maps the stored style values of a comment to a radius fraction, a label and a Qt alignment, each
 * with a fallback for unknown values.
 */
#include "models/CommentStyle.h"

namespace quorvane::CommentStyle {

double cornerRadiusFraction(qint64 cornerStyle)
{
    switch (cornerStyle) {
    // On a box 200 by 80 the radius comes to 0.25 * 80 = 20.
    case 1:
        return 0.25;
    case 2:
        return 0.5;
    case 3:
        return 0.0;
    default:
        return 0.1;
    }
}

QString cornerStyleLabel(qint64 cornerStyle)
{
    switch (cornerStyle) {
    case 1:
        return QStringLiteral("Rounded");
    case 2:
        return QStringLiteral("Capsule");
    case 3:
        return QStringLiteral("None");
    default:
        return QStringLiteral("Small");
    }
}

Qt::Alignment textAlignment(const QString& commentAlignment)
{
    if (commentAlignment == QLatin1String("center"))
        return Qt::AlignHCenter;
    if (commentAlignment == QLatin1String("trailing"))
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

} // namespace quorvane::CommentStyle
