#pragma once

#include "media/images/ImageCropping.h"
#include "media/thumbnails/ThumbnailTypes.h"

#include <QHashFunctions>
#include <QString>
#include <QUuid>

// Thumbnail keys and file names:
// "<UUID>-thumb-<size>-<Quality>-<seconds>-<x>-<y>-<w>-<h>" with the crop
// values as "%.4f".
namespace quorvane::ThumbnailKeys {

QString key(const QUuid& id, int maxPixel, const QString& qualityText, qint64 wholeSeconds,
            const ImageCropping::UnitCrop& crop);
QString key(const ThumbnailCardInfo& card, int maxPixel, SidebarThumbnailQuality quality);

// Letters, digits, "-", "." and "_" stay; everything else becomes "_".
QString safeFilename(const QString& key);

// The identifier as upper-case hyphenated text (no braces).
QString uuidText(const QUuid& id);

// The size field of a key: the text between the first "-thumb-" and the next
// "-"; none when the key has none or it is not a decimal integer.
std::optional<int> sizeField(const QString& key);

// The pass's record of one (card, level) job. Plain values, not text: a
// large board keeps one for every card of the session.
struct VerifiedKey {
    QUuid id;
    int size = 0;
    friend bool operator==(const VerifiedKey&, const VerifiedKey&) = default;
};
inline size_t qHash(const VerifiedKey& key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.id, key.size);
}
VerifiedKey verifiedKey(int size, const QUuid& id);

} // namespace quorvane::ThumbnailKeys
