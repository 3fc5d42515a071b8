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
    const quint64 current = revision();
    const quint64 known = m_typeAtRevision.load(std::memory_order_relaxed);
    if (known >> 8 == current)
        return CardType(known & 0xff);
    const CardType type = cardTypeFromString(typeString()).value_or(CardType::text);
    m_typeAtRevision.store(current << 8 | quint64(type), std::memory_order_relaxed);
    return type;
}

} // namespace quorvane
