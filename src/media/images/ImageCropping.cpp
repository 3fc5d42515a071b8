#include "media/images/ImageCropping.h"

#include <cmath>

namespace quorvane::ImageCropping {

namespace {

// Fractions times pixel counts pick up rounding noise (0.1 × 600 is
// 60.000000000000007); snap values that are integral within it, so that the
// outward rounding does not grow the rectangle by a pixel.
double snapped(double value)
{
    const double nearest = std::round(value);
    return std::abs(value - nearest) < 1e-7 ? nearest : value;
}

} // namespace

bool isUncropped(const UnitCrop& crop)
{
    return crop.width >= 0.99 && crop.height >= 0.99;
}

QRect integralPixelRect(const UnitCrop& crop, const QSize& size)
{
    if (!std::isfinite(crop.x) || !std::isfinite(crop.y) || !std::isfinite(crop.width)
        || !std::isfinite(crop.height) || size.isEmpty())
        return {};
    double x0 = crop.x * size.width();
    double y0 = crop.y * size.height();
    double x1 = x0 + crop.width * size.width();
    double y1 = y0 + crop.height * size.height();
    if (x1 < x0)
        std::swap(x0, x1);
    if (y1 < y0)
        std::swap(y0, y1);
    // Keep far-off values inside int range before converting.
    constexpr double limit = 1e9;
    const auto clampD = [](double v) { return std::fmax(-limit, std::fmin(limit, v)); };
    const int left = int(std::floor(clampD(snapped(x0))));
    const int top = int(std::floor(clampD(snapped(y0))));
    const int right = int(std::ceil(clampD(snapped(x1))));
    const int bottom = int(std::ceil(clampD(snapped(y1))));
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

QImage cut(const QImage& image, const UnitCrop& crop)
{
    if (image.isNull())
        return {};
    const QRect rect = integralPixelRect(crop, image.size()).intersected(image.rect());
    if (rect.isEmpty())
        return {};
    return image.copy(rect);
}

QImage applyThumbnailCrop(const QImage& image, const UnitCrop& crop)
{
    if (isUncropped(crop))
        return image;
    QImage result = cut(image, crop);
    return result.isNull() ? image : result;
}

} // namespace quorvane::ImageCropping
