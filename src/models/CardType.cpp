/*
 * Turns a card kind into its stored text and back; the reverse lookup compares against the forward
 * one, so each spelling lives in one switch.
 */
#include "models/CardType.h"

namespace quorvane {

QString toString(CardType type)
{
    switch (type) {
    case CardType::image:
        return QStringLiteral("image");
    case CardType::text:
        return QStringLiteral("text");
    case CardType::comment:
        return QStringLiteral("comment");
    case CardType::video:
        return QStringLiteral("video");
    case CardType::group:
        return QStringLiteral("group");
    case CardType::palette:
        return QStringLiteral("palette");
    }
    // Only a value outside the enumeration, such as a cast integer, gets here.
    return QStringLiteral("text");
}

std::optional<CardType> cardTypeFromString(const QString& text)
{
    for (CardType type : allCardTypes)
        if (text == toString(type))
            return type;
    return std::nullopt;
}

} // namespace quorvane
