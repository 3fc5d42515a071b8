#pragma once

#include <QMimeData>

#include <memory>
#include <vector>

namespace quorvane {

class QorCard;

// Copy: the cards as one clipboard item for the board itself (their
// identifiers), for file managers (the files of the cards that have one, as
// "text/uri-list" and "x-special/gnome-copied-files") and, for one card, its
// text or its image bytes under their own type. Image bytes are read only
// when another program asks for them, never decoded.
namespace CardCopy {

// None when no card qualifies (group cards never do): the clipboard then
// keeps what it holds.
std::unique_ptr<QMimeData> mimeData(const std::vector<std::shared_ptr<QorCard>>& cards);

// "image/png" and the like from the first bytes; empty when unknown.
QString imageMimeType(const QByteArray& head);

} // namespace CardCopy

} // namespace quorvane
