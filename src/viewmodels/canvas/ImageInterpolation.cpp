/*
 * Converts image interpolation levels to their stored texts and back.
 */
#include "viewmodels/canvas/ImageInterpolation.h"

namespace quorvane {

QString toString(ImageInterpolation interpolation)
{
    switch (interpolation) {
    case ImageInterpolation::none: return QStringLiteral("none");
    case ImageInterpolation::low: return QStringLiteral("low");
    case ImageInterpolation::medium: return QStringLiteral("medium");
    case ImageInterpolation::high: return QStringLiteral("high");
    }
    // Reached only by a value outside the enum, for example one made by a cast.
    return QStringLiteral("medium");
}

std::optional<ImageInterpolation> imageInterpolationFromString(const QString& text)
{
    // Searching through toString keeps both directions in agreement.
    for (ImageInterpolation candidate : allImageInterpolations) {
        if (toString(candidate) == text)
            return candidate;
    }
    return std::nullopt;
}

} // namespace quorvane
