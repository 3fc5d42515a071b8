#pragma once

#include <QMimeData>

#include <memory>
#include <vector>

namespace quorvane {

class QorCard;

// Copy: the cards as one clipboard item for the board itself (their
// identifiers), for file managers (one file per card, as "text/uri-list" and
// "x-special/gnome-copied-files") and, for one card, its text or its image
// bytes under their own type, never decoded. A card's own file is offered as
// it is; up to 16 cards without one are exported into the private temporary
// folder on a worker and offered once written. An image file is read on a
// worker too; no copy reads or writes a whole file on the main thread.
namespace CardCopy {

// More cards than this offer only the files they already have.
inline constexpr size_t kMaxExportedCards = 16;

// None when no card qualifies (group cards never do): the clipboard then
// keeps what it holds.
std::unique_ptr<QMimeData> mimeData(const std::vector<std::shared_ptr<QorCard>>& cards);

// "image/png" and the like from the first bytes; empty when unknown.
QString imageMimeType(const QByteArray& head);

} // namespace CardCopy

} // namespace quorvane
