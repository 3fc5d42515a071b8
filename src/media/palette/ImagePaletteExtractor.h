#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quorvane {

// One pixel of the sampling bitmap: channels 0-255 premultiplied by alpha,
// alpha 0-1.
struct SampledPixel {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;
};

// The few colours that characterise an image: frequent and saturated colours
// of a small sample, kept apart, as "#RRGGBB" texts.
namespace ImagePaletteExtractor {

struct Bucket {
    double weight = 0;
    double sumR = 0;
    double sumG = 0;
    double sumB = 0;
};

struct Candidate {
    double r = 0;
    double g = 0;
    double b = 0;
    double weight = 0;

    QString hex() const;
    double saturation() const;
    double score() const;
};

QStringList extractHexPalette(const QImage& image, int maxColorCount, int sampleDimension, bool applyGrayscale);

std::optional<std::vector<SampledPixel>> sampledPixels(const QImage& image, int sampleDimension);
int quantizedKey(double r, double g, double b);

// Best first: higher score, then larger weight. Scores within the tolerance
// count as equal by rounding them to a grid, which keeps the order a strict
// weak ordering (a plain "differ by at most 0.0001" test is not transitive).
bool scoreOrderLess(const Candidate& lhs, const Candidate& rhs);

} // namespace ImagePaletteExtractor

} // namespace quorvane
