#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QUuid>

#include <memory>
#include <optional>

namespace quorvane {

class ModelContainer;
class QorCard;

// A card's stored bytes as a value a worker can read: the bytes the card
// holds (not saved yet, or just set), else a read through a background
// context of its store. Making one reads nothing, so the main thread never
// waits for a large image or video; reading keeps nothing in the card.
struct CardContentSource {
    QUuid id;
    std::optional<QByteArray> heldBytes;        // a shared copy, not a read; read first
    // Not kept open by the source: a read after the store closed finds nothing.
    std::weak_ptr<ModelContainer> container;
    bool inStore = false;                       // false: the card is in no store

    // Main thread: the card's fields only.
    static CardContentSource fromCard(const QorCard& card);

    bool canRead() const { return heldBytes.has_value() || inStore; }
    // Any thread. Empty bytes when there are none; an error when the store
    // cannot be read.
    Result<QByteArray> read() const;
};

} // namespace quorvane
