#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

namespace quorvane {

// The kind of a card, stored in `typeString` as the text of its case.
enum class CardType { image, text, comment, video, group, palette };

inline constexpr std::array<CardType, 6> allCardTypes = {CardType::image, CardType::text, CardType::comment,
                                                         CardType::video, CardType::group, CardType::palette};

// The stored text of a kind ("image", "text", ...).
QString toString(CardType type);
// The kind whose text equals `text` exactly (case-sensitive), or none.
std::optional<CardType> cardTypeFromString(const QString& text);

inline size_t qHash(CardType type, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(type), seed);
}

} // namespace quorvane
