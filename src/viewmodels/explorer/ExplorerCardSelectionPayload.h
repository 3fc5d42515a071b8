#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace quorvane {

// The cards dragged out of the sidebar grid onto the explorer.
// Serialized as {"cardIDStrings":["<UUID>",...]}.
class ExplorerCardSelectionPayload {
public:
    static const QString contentType; // "app.quorvane.explorer-card-selection"

    ExplorerCardSelectionPayload() = default;
    // The identifiers' upper-case texts, sorted by code value.
    explicit ExplorerCardSelectionPayload(const QSet<QUuid>& cardIDs);
    static ExplorerCardSelectionPayload fromStrings(QStringList cardIDStrings);

    const QStringList& cardIDStrings() const { return m_cardIDStrings; }
    // The texts that parse as identifiers, as a set.
    QSet<QUuid> cardIDs() const;

    QByteArray encoded() const;
    // Fails on anything but a JSON object whose "cardIDStrings" is an array
    // of strings; other members are ignored.
    static Result<ExplorerCardSelectionPayload> decode(const QByteArray& data);
    // The dragged cards, or none when the data is unreadable or names no card.
    static std::optional<QSet<QUuid>> decodedCardIDs(const QByteArray& data);

    bool operator==(const ExplorerCardSelectionPayload&) const = default;

private:
    QStringList m_cardIDStrings;
};

// The canonical text of a card identifier: 36 upper-case characters.
QString canonicalCardIDString(const QUuid& id);
// Parses the 36-character form (any case); none for anything else.
std::optional<QUuid> parseCardIDString(const QString& text);

} // namespace quorvane
