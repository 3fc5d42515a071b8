/*
 * Fills a card's source metadata by one of two routes, both ending in a single
 * applyMetadataSnapshot call. When a date or the byte size is missing and the source file exists,
 * the snapshot is taken from the file; otherwise it is rebuilt from the card's own fields. Either
 * way the pixel size comes from storedPixelSize, so the card's recorded size is handed on even
 * when the file is read.
 */
#include "viewmodels/sidebar/StoredMetadataRepair.h"

#include "models/CardMetadataSnapshot.h"
#include "models/QorCard.h"

#include <QFileInfo>

#include <cmath>

namespace quorvane::StoredMetadataRepair {

namespace {

// Pixel sides far beyond any image are stored as given up to this bound,
// so that rounding a damaged value can never overflow.
constexpr double largestPixelSide = 1e12;

qint64 roundedPixels(double value)
{
    // Rejecting NaN and infinities comes first, because llround has no defined result for them.
    // Then 0.4 gives 0, 99.5 gives 100 and 1e15 is cut to 1e12.
    if (!std::isfinite(value) || value <= 0)
        return 0;
    return static_cast<qint64>(std::llround(std::min(value, largestPixelSide)));
}

bool sizeIsUsable(double value)
{
    return std::isfinite(value) && value > 0;
}

bool fileExists(const std::optional<QString>& path)
{
    if (!path || path->isEmpty())
        return false;
    const QFileInfo info(*path);
    // A directory at the path counts as no file.
    return info.exists() && info.isFile();
}

} // namespace

std::optional<QSizeF> storedPixelSize(const QorCard& card)
{
    switch (card.type()) {
    case CardType::text:
    case CardType::comment:
    case CardType::group:
        return std::nullopt;
    case CardType::image:
    case CardType::video:
    case CardType::palette:
        break;
    }
    // Each side falls back separately: an original size of 800 by 0 on a card 400 by 300 gives 800
    // by 300.
    const double width = sizeIsUsable(card.originalWidth()) ? card.originalWidth() : card.width();
    const double height = sizeIsUsable(card.originalHeight()) ? card.originalHeight() : card.height();
    if (!sizeIsUsable(width) || !sizeIsUsable(height))
        return std::nullopt;
    return QSizeF(width, height);
}

void ensureStoredMetadata(QorCard& card)
{
    const std::optional<QSizeF> pixel = storedPixelSize(card);
    // One missing fact is enough to go back to the file.
    const bool lacksFileFacts =
        !card.sourceCreatedAt() || !card.sourceModifiedAt() || card.sourceFileSizeBytes() == 0;
    if (lacksFileFacts && fileExists(card.sourceFilePath())) {
        // A blank stored name is no name: the file's own name (and with it
        // the extension) is taken instead.
        const auto& storedName = card.sourceFileName();
        const bool hasName = storedName && !storedName->trimmed().isEmpty();
        card.applyMetadataSnapshot(CardMetadataSnapshot::fromFile(*card.sourceFilePath(), pixel,
                                                                  hasName ? storedName : std::nullopt));
        return;
    }

    CardMetadataSnapshot snapshot;
    snapshot.fileName = card.sourceFileName() ? card.sourceFileName()->trimmed() : QString();
    // The trimmed name must be set before this, since it is passed along with the stored
    // extension.
    snapshot.fileExtension = CardMetadataSnapshot::normalizeExtension(card.sourceFileExtension(), snapshot.fileName);
    snapshot.pixelWidth = pixel ? roundedPixels(pixel->width()) : 0;
    snapshot.pixelHeight = pixel ? roundedPixels(pixel->height()) : 0;
    // The text is made from the rounded sides, so it agrees with the numbers stored beside it.
    snapshot.dimensionsText = CardMetadataSnapshot::dimensionsTextFor(snapshot.pixelWidth, snapshot.pixelHeight);
    // The content's byte count is known without reading the bytes.
    const qint64 bytes = card.sourceFileSizeBytes() >= 1 ? card.sourceFileSizeBytes() : card.contentByteCount();
    // A negative count is stored as 0, and the size text below is made from that corrected value.
    snapshot.fileSizeBytes = std::max<qint64>(bytes, 0);
    snapshot.fileSizeText = CardMetadataSnapshot::fileSizeTextFor(snapshot.fileSizeBytes);
    snapshot.sourceCreatedAt = card.sourceCreatedAt();
    snapshot.sourceModifiedAt = card.sourceModifiedAt();
    card.applyMetadataSnapshot(snapshot);
}

} // namespace quorvane::StoredMetadataRepair
