/*
 * Turns the optional camera fields of an ExifSummary into the short strings shown to the user. The
 * methods share no state beyond those fields and can be called in any order; each returns none
 * when a field it needs is absent.
 */
#include "media/preview/ExifSummary.h"

#include <cmath>
#include <limits>

namespace quorvane {

std::optional<QString> ExifSummary::cameraLine() const
{
    if (!model)
        return std::nullopt;
    if (!make || make->isEmpty() || model->toLower().contains(make->toLower()))
        return *model;
    return *make + u' ' + *model;
}

std::optional<QString> ExifSummary::apertureText() const
{
    if (!fNumber || !std::isfinite(*fNumber))
        return std::nullopt;
    return QStringLiteral("f/%1").arg(*fNumber, 0, 'f', 1);
}

std::optional<QString> ExifSummary::shutterSpeedText() const
{
    if (!exposureTime || exposureTime->numerator <= 0 || exposureTime->denominator <= 0)
        return std::nullopt;
    const double seconds = exposureTime->toDouble();
    if (seconds >= 1)
        return QStringLiteral("%1s").arg(seconds, 0, 'f', 1);
    // From the rational itself: 10/2500 is 1/250 exactly; 1/93 stays 93.
    const double reciprocal = double(exposureTime->denominator) / double(exposureTime->numerator);
    if (!std::isfinite(reciprocal) || reciprocal > double(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    const double nearest = std::round(reciprocal);
    // Rounds only within 1e-9 of a whole number, so that division error cannot turn 250 into 249.
    // Otherwise the fraction is cut: 10/935 s gives 93.5 and shows as 1/93s.
    const qint64 whole = std::abs(reciprocal - nearest) < 1e-9 ? qint64(nearest) : qint64(std::trunc(reciprocal));
    return QStringLiteral("1/%1s").arg(whole);
}

std::optional<QString> ExifSummary::focalLengthText() const
{
    // The 1e9 limit also keeps the cast to qint64 below in range.
    if (!focalLength || !std::isfinite(*focalLength) || std::abs(*focalLength) > 1e9)
        return std::nullopt;
    return QStringLiteral("%1mm").arg(qint64(std::trunc(*focalLength)));
}

std::optional<QString> ExifSummary::isoText() const
{
    if (!iso)
        return std::nullopt;
    return QString::number(*iso);
}

} // namespace quorvane
