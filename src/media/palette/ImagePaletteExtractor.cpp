/*
 * Reduces an image to a short list of distinct hex colours. The image is shrunk to a small sRGB
 * sample, whose pixels are averaged by alpha in buckets of similar colour; each bucket becomes a
 * candidate. The heaviest candidate is picked first, then the score order adds colours far enough
 * from those already picked, and the weight order fills the places left. The list can be shorter
 * than asked when the image has few colours.
 */
#include "media/palette/ImagePaletteExtractor.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>
#include <map>

namespace quorvane::ImagePaletteExtractor {

namespace {

constexpr double kMinimumAlpha = 0.12;
constexpr double kOpaqueAlpha = 0.999;
constexpr double kMinimumDistance = 28.0;
constexpr double kScoreTolerance = 0.0001;

// Clamping before the cast keeps huge values within int range, where the conversion is defined.
int roundedChannel(double value)
{
    // std::round rounds halves away from zero.
    return std::clamp(static_cast<int>(std::round(std::clamp(value, -1.0, 256.0))), 0, 255);
}

double distance(const Candidate& a, const Candidate& b)
{
    const double dr = a.r - b.r;
    const double dg = a.g - b.g;
    const double db = a.b - b.b;
    return std::sqrt(dr * dr + dg * dg + db * db);
}

} // namespace

QString Candidate::hex() const
{
    return QStringLiteral("#%1%2%3")
        .arg(roundedChannel(r), 2, 16, QChar(u'0'))
        .arg(roundedChannel(g), 2, 16, QChar(u'0'))
        .arg(roundedChannel(b), 2, 16, QChar(u'0'))
        .toUpper();
}

double Candidate::saturation() const
{
    const double largest = std::max({r, g, b});
    const double smallest = std::min({r, g, b});
    return largest > 0 ? (largest - smallest) / largest : 0.0;
}

double Candidate::score() const
{
    // The factor runs from 0.75 for a grey to 1.5 for a fully saturated colour, so a vivid colour
    // ties with a grey of twice its weight.
    return weight * (0.75 + 0.75 * saturation());
}

bool scoreOrderLess(const Candidate& lhs, const Candidate& rhs)
{
    // Scores are compared as whole grid steps, because a plain "closer than the tolerance" test is
    // not transitive and would break the ordering that sorting needs. Scores 1.00001 and 1.00002
    // both land on step 10000, so weight decides.
    const auto grid = [](const Candidate& c) { return std::llround(c.score() / kScoreTolerance); };
    const long long left = grid(lhs);
    const long long right = grid(rhs);
    if (left != right)
        return left > right;
    return lhs.weight > rhs.weight;
}

int quantizedKey(double r, double g, double b)
{
    // Each channel keeps its top five bits, giving keys from 0 to 32767: (255, 128, 0) becomes 31
    // * 1024 + 16 * 32 + 0 = 32256.
    return (roundedChannel(r) / 8) * 1024 + (roundedChannel(g) / 8) * 32 + roundedChannel(b) / 8;
}

std::optional<std::vector<SampledPixel>> sampledPixels(const QImage& image, int sampleDimension)
{
    const int longest = std::max(image.width(), image.height());
    if (image.isNull() || longest < 1)
        return std::nullopt;
    // The cap at 1 means small images are never enlarged. With a dimension of 96, 4000 x 3000
    // becomes 96 x 72, while 4000 x 10 rounds to a height of 0 and is raised to 1.
    const double scale = std::min(static_cast<double>(std::max(1, sampleDimension)) / longest, 1.0);
    const int sampleWidth = std::max(1, static_cast<int>(std::round(scale * image.width())));
    const int sampleHeight = std::max(1, static_cast<int>(std::round(scale * image.height())));

    QImage source = image;
    if (source.colorSpace().isValid() && source.colorSpace() != QColorSpace(QColorSpace::SRgb))
        source.convertToColorSpace(QColorSpace::SRgb);
    // Premultiplied before scaling, so that the hidden colour of transparent pixels does not bleed
    // into their neighbours.
    source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isNull())
        return std::nullopt;
    // Area-averaging smooth scaling: every source pixel counts, even when a
    // camera-sized image shrinks to 96 pixels.
    if (source.width() != sampleWidth || source.height() != sampleHeight)
        source = source.scaled(sampleWidth, sampleHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage bitmap = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (bitmap.isNull() || bitmap.width() != sampleWidth || bitmap.height() != sampleHeight)
        return std::nullopt;

    std::vector<SampledPixel> pixels;
    pixels.reserve(static_cast<std::size_t>(sampleWidth) * static_cast<std::size_t>(sampleHeight));
    for (int y = 0; y < sampleHeight; ++y) {
        const uchar* row = bitmap.constScanLine(y);
        for (int x = 0; x < sampleWidth; ++x) {
            const uchar* p = row + 4 * x;
            // Colours are still premultiplied here, while alpha is scaled to 0 to 1; the caller
            // must divide by it.
            pixels.push_back(SampledPixel{double(p[0]), double(p[1]), double(p[2]), p[3] / 255.0});
        }
    }
    return pixels;
}

QStringList extractHexPalette(const QImage& image, int maxColorCount, int sampleDimension, bool applyGrayscale)
{
    const int n = std::max(1, maxColorCount);
    const std::optional<std::vector<SampledPixel>> pixels = sampledPixels(image, sampleDimension);
    if (!pixels)
        return {};

    // Ordered by key, so that equal candidates always come out the same way.
    std::map<int, Bucket> buckets;
    for (SampledPixel pixel : *pixels) {
        if (pixel.a < kMinimumAlpha)
            continue;
        // Undoes the premultiplication: a stored 64 at alpha 128/255 returns to 127.5. The cap
        // absorbs rounding that would pass 255.
        if (pixel.a < kOpaqueAlpha) {
            pixel.r = std::min(pixel.r / pixel.a, 255.0);
            pixel.g = std::min(pixel.g / pixel.a, 255.0);
            pixel.b = std::min(pixel.b / pixel.a, 255.0);
        }
        // Done before bucketing, so pixels of different hue but equal luminance share a bucket and
        // at most 32 buckets remain.
        if (applyGrayscale) {
            const double luminance = 0.299 * pixel.r + 0.587 * pixel.g + 0.114 * pixel.b;
            pixel.r = pixel.g = pixel.b = luminance;
        }
        Bucket& bucket = buckets[quantizedKey(pixel.r, pixel.g, pixel.b)];
        bucket.weight += pixel.a;
        bucket.sumR += pixel.a * pixel.r;
        bucket.sumG += pixel.a * pixel.g;
        bucket.sumB += pixel.a * pixel.b;
    }
    if (buckets.empty())
        return {};

    std::vector<Candidate> byScore;
    byScore.reserve(buckets.size());
    for (const auto& [key, bucket] : buckets) {
        const double divisor = std::max(bucket.weight, 0.0001);
        byScore.push_back(Candidate{bucket.sumR / divisor, bucket.sumG / divisor, bucket.sumB / divisor, bucket.weight});
    }
    // Stable, so candidates equal in score step and weight stay in key order and the palette is
    // repeatable.
    std::stable_sort(byScore.begin(), byScore.end(), scoreOrderLess);
    // Copied after the score sort, so equal weights keep their score order.
    std::vector<Candidate> byWeight = byScore;
    std::stable_sort(byWeight.begin(), byWeight.end(),
                     [](const Candidate& lhs, const Candidate& rhs) { return lhs.weight > rhs.weight; });

    std::vector<Candidate> picked{byWeight.front()};
    const auto size = static_cast<std::size_t>(n);
    // The first pick turns up here again, but its distance to itself is 0 and it is passed over.
    for (const Candidate& candidate : byScore) {
        if (picked.size() >= size)
            break;
        const bool farEnough = std::all_of(picked.begin(), picked.end(), [&](const Candidate& chosen) {
            return distance(candidate, chosen) >= kMinimumDistance;
        });
        if (farEnough)
            picked.push_back(candidate);
    }
    // Free places are filled without the distance rule; a candidate now only needs a hex text not
    // yet picked.
    for (const Candidate& candidate : byWeight) {
        if (picked.size() >= size)
            break;
        const QString hex = candidate.hex();
        const bool fresh = std::none_of(picked.begin(), picked.end(),
                                        [&](const Candidate& chosen) { return chosen.hex() == hex; });
        if (fresh)
            picked.push_back(candidate);
    }

    QStringList texts;
    for (const Candidate& candidate : picked) {
        const QString hex = candidate.hex();
        if (!texts.contains(hex))
            texts.append(hex);
    }
    return texts.mid(0, n);
}

} // namespace quorvane::ImagePaletteExtractor
