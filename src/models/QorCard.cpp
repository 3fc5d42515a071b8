#include "models/QorCard.h"

namespace quorvane {

std::shared_ptr<QorCard> QorCard::create(CardType type, QByteArray content)
{
    // Declared defaults first (a UUID and the current time included), then the
    // kind and payload; the name, identifier and creation time are written
    // once more, so `createdAt` is taken a moment after `updatedAt`.
    auto card = std::make_shared<QorCard>();
    card->setTypeString(toString(type));
    card->setContent(std::move(content));
    card->setName(QString());
    card->setId(QUuid::createUuid());
    card->setCreatedAt(QDateTime::currentDateTimeUtc());
    return card;
}

CardType QorCard::type() const
{
    // Every write and read-back of a stored field moves the revision.
    if (m_typeRevision != revision()) {
        m_type = cardTypeFromString(typeString()).value_or(CardType::text);
        m_typeRevision = revision();
    }
    return m_type;
}

} // namespace quorvane
