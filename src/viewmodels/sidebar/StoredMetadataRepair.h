#pragma once

#include <QSizeF>

#include <optional>

namespace quorvane {

class QorCard;

// Keeps a new card's source metadata consistent: refreshed from its file
// when the file is there and the card lacks dates or a size, otherwise
// recomputed from what the card stores.
namespace StoredMetadataRepair {

// The pixel size the card records: none for text, comment and group cards;
// for the others the original size, else the canvas size, per side; none
// when a side is not above 0 (or not finite).
std::optional<QSizeF> storedPixelSize(const QorCard& card);

void ensureStoredMetadata(QorCard& card);

} // namespace StoredMetadataRepair

} // namespace quorvane
