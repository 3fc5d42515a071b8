/*
 * Carries a set of card identifiers as compact JSON and reads it back. The payload stores texts,
 * not QUuids: building from a set writes them in canonical form, while decode keeps whatever
 * strings it finds. Checking is therefore split: decode tests the JSON structure, and cardIDs
 * later drops texts that are not identifiers.
 */
#include "viewmodels/explorer/ExplorerCardSelectionPayload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>

namespace quorvane {

namespace {
const QString cardIDStringsKey = QStringLiteral("cardIDStrings");

// ASCII only; QChar::isDigit would also accept digits of other scripts.
bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
} // namespace

const QString ExplorerCardSelectionPayload::contentType = QStringLiteral("app.quorvane.explorer-card-selection");

// QUuid writes lowercase, so the text is raised to uppercase to give each identifier a single
// spelling.
QString canonicalCardIDString(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseCardIDString(const QString& text)
{
    // Exactly 8-4-4-4-12 hexadecimal digits; braces, spaces or other forms are not identifiers.
    if (text.size() != 36)
        return std::nullopt;
    // 32 digits and 4 hyphens make up the 36 characters. Checking each position matters because
    // QUuid::fromString accepts further forms and reports bad input as a null identifier, not as
    // an error.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphenPosition = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPosition ? text[i] != u'-' : !isHexDigit(text[i]))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

// A QSet has no fixed order, so sorting makes equal sets give equal texts and equal encoded bytes.
ExplorerCardSelectionPayload::ExplorerCardSelectionPayload(const QSet<QUuid>& cardIDs)
{
    m_cardIDStrings.reserve(cardIDs.size());
    for (const QUuid& id : cardIDs)
        m_cardIDStrings.push_back(canonicalCardIDString(id));
    // QString's operator< compares UTF-16 code units, so "-" sorts before digits and digits before letters.
    std::sort(m_cardIDStrings.begin(), m_cardIDStrings.end());
}

// Takes the strings unchanged, without sorting, validating or removing duplicates.
ExplorerCardSelectionPayload ExplorerCardSelectionPayload::fromStrings(QStringList cardIDStrings)
{
    ExplorerCardSelectionPayload payload;
    payload.m_cardIDStrings = std::move(cardIDStrings);
    return payload;
}

// Malformed texts are skipped, and spellings that differ only in case merge into one identifier.
QSet<QUuid> ExplorerCardSelectionPayload::cardIDs() const
{
    QSet<QUuid> ids;
    for (const QString& text : m_cardIDStrings) {
        if (const auto id = parseCardIDString(text))
            ids.insert(*id);
    }
    return ids;
}

QByteArray ExplorerCardSelectionPayload::encoded() const
{
    QJsonObject object;
    object.insert(cardIDStringsKey, QJsonArray::fromStringList(m_cardIDStrings));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// One element that is not a string fails the whole payload, whereas a string such as "abc" is
// accepted here and dropped later by cardIDs.
Result<ExplorerCardSelectionPayload> ExplorerCardSelectionPayload::decode(const QByteArray& data)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return failure(QStringLiteral("the card selection is not JSON: %1").arg(parseError.errorString()));
    if (!document.isObject())
        return failure(QStringLiteral("the card selection is not a JSON object"));
    // A missing key yields an undefined value, which fails the array test like any wrong type.
    const QJsonValue list = document.object().value(cardIDStringsKey);
    if (!list.isArray())
        return failure(QStringLiteral("the card selection has no list of card identifiers"));

    QStringList texts;
    const QJsonArray array = list.toArray();
    texts.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isString())
            return failure(QStringLiteral("the card selection lists something that is not text"));
        texts.push_back(element.toString());
    }
    return fromStrings(std::move(texts));
}

// Folds every failure into nullopt, so a returned set has at least one identifier. An empty list,
// or one holding only "abc", decodes without error but still gives nullopt.
std::optional<QSet<QUuid>> ExplorerCardSelectionPayload::decodedCardIDs(const QByteArray& data)
{
    const auto payload = decode(data);
    if (!payload.ok())
        return std::nullopt;
    QSet<QUuid> ids = payload->cardIDs();
    if (ids.isEmpty())
        return std::nullopt;
    return ids;
}

} // namespace quorvane
