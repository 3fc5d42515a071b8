#pragma once

#include "import/PasteboardSnapshot.h"

#include <QDateTime>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace quorvane {

class QorCard;

// What a drop becomes, decided on a snapshot taken during the drop: one item
// per dropped local file, otherwise one item for the whole payload. Per item
// the first of these that yields something wins: a file (a file: URI, or a
// one-line absolute path naming an existing regular file), image bytes (GIF,
// then WebP, then the other types), a web address, text.
namespace DropIntake {

struct Item {
    std::optional<QString> filePath; // one dropped file
    PasteboardSnapshot payload;      // everything else
};

struct Outcome {
    std::shared_ptr<QorCard> card;   // made here
    std::optional<QUrl> webAddress;  // to be classified over the network by the caller
};

std::vector<Item> items(const PasteboardSnapshot& snapshot);

// The items as drops of their own, one snapshot each, so that a drop of many
// files can be made one by one and count its progress per item.
std::vector<PasteboardSnapshot> itemSnapshots(const std::vector<Item>& items);

// Runs the builders (file copies and reads): call it on a worker.
Outcome build(const Item& item, const QString& mediaFolder, const QDateTime& now = QDateTime::currentDateTime());

// The http or https address a payload names, if any: the URI list, the
// Mozilla URL type (UTF-16), or the whole text.
std::optional<QUrl> webSourceAddress(const PasteboardSnapshot& payload);

} // namespace DropIntake

} // namespace quorvane
