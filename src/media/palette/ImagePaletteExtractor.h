#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quorvane {

class QorCard;

// One pixel of the sampling bitmap: channels 0-255 premultiplied by alpha,
// alpha 0-1.
struct SampledPixel {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;
};

// The plain values of a card that its palette depends on.
struct PaletteSource {
    bool isImageCard = false;
    QImage image; // the card's image at its natural size; null when it has none
    double cropX = 0;
    double cropY = 0;
    double cropWidth = 1;
    double cropHeight = 1;
    bool isGrayscale = false;

    // Decodes the card's image (image cards only).
    static PaletteSource fromCard(const QorCard& card);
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

QStringList extractHexPalette(const PaletteSource& card, int maxColorCount, int sampleDimension);
QStringList extractHexPalette(const QorCard& card, int maxColorCount, int sampleDimension);
QStringList extractHexPalette(const QImage& image, int maxColorCount, int sampleDimension, bool applyGrayscale);

std::optional<QImage> croppedImage(const QImage& image, double cropX, double cropY, double cropWidth,
                                   double cropHeight);
std::optional<QImage> croppedImage(const QImage& image, const PaletteSource& card);
std::optional<std::vector<SampledPixel>> sampledPixels(const QImage& image, int sampleDimension);
int quantizedKey(double r, double g, double b);

// Best first: higher score, then larger weight. Scores within the tolerance
// count as equal by rounding them to a grid, which keeps the order a strict
// weak ordering (a plain "differ by at most 0.0001" test is not transitive).
bool scoreOrderLess(const Candidate& lhs, const Candidate& rhs);

} // namespace ImagePaletteExtractor

} // namespace quorvane
