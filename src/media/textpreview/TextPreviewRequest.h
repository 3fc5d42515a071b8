#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvane {

class QorCard;

// The plain values of a card that a text preview depends on; workers get
// copies of these, never the card.
struct TextPreviewRequest {
    QUuid cardId;
    bool isTextCard = false;     // the card's kind is text
    bool belongsToStore = false; // inserted and not deleted
    QByteArray content;          // the card's bytes, UTF-8 text for a text card
    QDateTime updatedAt;
    std::optional<QString> sourceFileName;

    bool qualifies() const { return isTextCard && belongsToStore && !cardId.isNull(); }

    static TextPreviewRequest fromCard(const QorCard& card);
};

} // namespace quorvane
