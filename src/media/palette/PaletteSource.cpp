#include "media/palette/ImagePaletteExtractor.h"

#include "media/images/ImageDecoding.h"
#include "models/QorCard.h"

#include <QFileInfo>

namespace quorvane {

PaletteSource PaletteSource::fromCard(const QorCard& card)
{
    PaletteSource source;
    source.isImageCard = card.type() == CardType::image;
    if (source.isImageCard) {
        // Through the one decoder, within its pixel budget. The file wins over
        // the bytes, also when it does not decode.
        const QString path = card.sourceFilePath().value_or(QString());
        source.image = !path.isEmpty() && QFileInfo::exists(path) ? ImageDecoding::decodeFile(path)
                                                                   : ImageDecoding::decode(card.content());
    }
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
