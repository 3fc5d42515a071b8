/*
 * Gathers what palette sampling needs from a card and loads the picture to sample. fromCard builds
 * a PaletteSource, filling the file path and content just for image cards. sourceImage then tries
 * a ready image, the file and the stored bytes, in that order, and the QorCard overload of
 * extractHexPalette hands the gathered source on to the PaletteSource overload.
 */
#include "media/palette/ImagePaletteExtractor.h"

#include "media/images/ImageCache.h"
#include "media/images/ImageDecoding.h"
#include "models/QorCard.h"
#include "platform/Log.h"

#include <QFileInfo>

namespace quorvane {

PaletteSource PaletteSource::fromCard(const QorCard& card)
{
    PaletteSource source;
    source.isImageCard = card.type() == CardType::image;
    if (source.isImageCard) {
        // The image cache's rule: the file when there is one, else the bytes.
        const ImageCardSource image = imageCardSource(card);
        source.sourceFilePath = image.sourceFilePath;
        source.content = image.content;
    }
    source.cropX = card.cropX();
    source.cropY = card.cropY();
    source.cropWidth = card.cropWidth();
    source.cropHeight = card.cropHeight();
    source.isGrayscale = card.isGrayscale();
    return source;
}

QImage ImagePaletteExtractor::sourceImage(const PaletteSource& card)
{
    if (!card.image.isNull())
        return card.image;
    // The file wins over the bytes, also when it does not decode.
    if (!card.sourceFilePath.isEmpty() && QFileInfo(card.sourceFilePath).isFile())
        return ImageDecoding::decodeScaled(card.sourceFilePath, decodePixels);
    // Reached when the path is empty or names no regular file. A failed read is logged and ends in
    // a null image, the same result as empty bytes.
    const Result<QByteArray> bytes = card.content.read();
    if (!bytes.ok()) {
        logFailure(QStringLiteral("read an image card's bytes for its palette"), bytes.errorString());
        return {};
    }
    if (!bytes->isEmpty())
        return ImageDecoding::decodeScaled(*bytes, decodePixels);
    return {};
}

QStringList ImagePaletteExtractor::extractHexPalette(const QorCard& card, int maxColorCount, int sampleDimension)
{
    return extractHexPalette(PaletteSource::fromCard(card), maxColorCount, sampleDimension);
}

} // namespace quorvane
