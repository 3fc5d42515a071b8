#include "media/palette/ImagePaletteExtractor.h"

#include "models/QorCard.h"

namespace quorvane {

PaletteSource PaletteSource::fromCard(const QorCard& card)
{
    PaletteSource source;
    source.isImageCard = card.type() == CardType::image;
    if (source.isImageCard)
        source.image = card.imageContent();
    source.cropX = card.cropX();
    source.cropY = card.cropY();
    source.cropWidth = card.cropWidth();
    source.cropHeight = card.cropHeight();
    source.isGrayscale = card.isGrayscale();
    return source;
}

QStringList ImagePaletteExtractor::extractHexPalette(const QorCard& card, int maxColorCount, int sampleDimension)
{
    return extractHexPalette(PaletteSource::fromCard(card), maxColorCount, sampleDimension);
}

} // namespace quorvane
