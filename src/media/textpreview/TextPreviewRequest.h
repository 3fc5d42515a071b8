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
    // The card's bytes (UTF-8 text for a text card), or only their beginning:
    // a preview shows at most the first 16 KB.
    QByteArray content;
    qint64 contentByteCount = -1; // of all the bytes; -1: content holds them all
    QDateTime updatedAt;
    std::optional<QString> sourceFileName;

    bool qualifies() const { return isTextCard && belongsToStore && !cardId.isNull(); }
    qint64 byteCount() const { return contentByteCount >= 0 ? contentByteCount : content.size(); }

    // Main thread. Bytes the card holds are shared, not copied; saved bytes
    // are read without the card keeping them, and only their beginning is
    // kept in the request.
    static TextPreviewRequest fromCard(const QorCard& card);
};

} // namespace quorvane
