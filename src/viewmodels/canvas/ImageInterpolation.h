#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

namespace quorvane {

// Quality the canvas uses when it draws card images scaled; stored by its text.
enum class ImageInterpolation { none, low, medium, high };

inline constexpr std::array<ImageInterpolation, 4> allImageInterpolations{
    ImageInterpolation::none, ImageInterpolation::low, ImageInterpolation::medium,
    ImageInterpolation::high};

QString toString(ImageInterpolation interpolation);
// Exact match of one of the four texts; anything else gives none.
std::optional<ImageInterpolation> imageInterpolationFromString(const QString& text);

// Hashed by its text, as it compares.
inline size_t qHash(ImageInterpolation interpolation, size_t seed = 0) noexcept
{
    return ::qHash(toString(interpolation), seed);
}

} // namespace quorvane
