#pragma once

#include "media/store/CardContentSource.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QThreadPool;

namespace quorvane {

class QorCard;
class WorkerDelivery;

// One pixel of the sampling bitmap: channels 0-255 premultiplied by alpha,
// alpha 0-1.
struct SampledPixel {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;
};

// The plain values of a card that its palette depends on. Taking them from a
// card decodes nothing: the image is decoded where the palette is extracted.
struct PaletteSource {
    bool isImageCard = false;
    // An image already decoded; when null, the file (when it exists) or else
    // the stored bytes are decoded.
    QImage image;
    QString sourceFilePath;
    CardContentSource content;  // read on the worker, when there is no file
    double cropX = 0;
    double cropY = 0;
    double cropWidth = 1;
    double cropHeight = 1;
    bool isGrayscale = false;

    // Main thread; reads no bytes.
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

// Palettes sample 96 pixels or so: a decode of this size holds all they
// need, also of a cropped part, without the full image's memory.
constexpr int decodePixels = 1024;

// The image a palette is taken from: the source's image, or its file or
// bytes decoded through ImageDecoding (HEIF included) to at most
// decodePixels; null when there is none.
QImage sourceImage(const PaletteSource& card);

// Decode on the calling thread: call them on a worker.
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
