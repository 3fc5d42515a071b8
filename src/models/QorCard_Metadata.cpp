/*
 * Fills a card's source file fields from a snapshot or from another card. The snapshot route may
 * also set the source name and the card's name; the copy route touches neither.
 */
#include "models/CardMetadataSnapshot.h"
#include "models/QorCard.h"

namespace quorvane {

void QorCard::applyMetadataSnapshot(const CardMetadataSnapshot& snapshot)
{
    // A card that already has a source name keeps it.
    const std::optional<QString>& current = sourceFileName();
    // This must precede ensureValidName() below, which derives a blank card name from the source
    // name: "photo.png" gives "photo".
    if ((!current || current->isEmpty()) && !snapshot.fileName.isEmpty())
        setSourceFileName(snapshot.fileName);
    setSourceFileExtension(snapshot.fileExtension);
    setSourceDimensionsText(snapshot.dimensionsText);
    setSourcePixelWidth(snapshot.pixelWidth);
    setSourcePixelHeight(snapshot.pixelHeight);
    setSourceFileSizeBytes(snapshot.fileSizeBytes);
    setSourceFileSizeText(snapshot.fileSizeText);
    setSourceCreatedAt(snapshot.sourceCreatedAt);
    setSourceModifiedAt(snapshot.sourceModifiedAt);
    (void)ensureValidName();
}

void QorCard::copyStoredMetadata(const QorCard& other)
{
    setSourceFileExtension(other.sourceFileExtension());
    setSourceDimensionsText(other.sourceDimensionsText());
    setSourcePixelWidth(other.sourcePixelWidth());
    setSourcePixelHeight(other.sourcePixelHeight());
    setSourceFileSizeBytes(other.sourceFileSizeBytes());
    setSourceFileSizeText(other.sourceFileSizeText());
    // An absent date is copied as absent, clearing any date this card had.
    setSourceCreatedAt(other.sourceCreatedAt());
    setSourceModifiedAt(other.sourceModifiedAt());
}

} // namespace quorvane
