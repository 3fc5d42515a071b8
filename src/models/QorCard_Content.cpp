/*
 * Reads and writes a card's payload as UTF-8 text or as a JSON array of colours, and parses its
 * stored web addresses. The payload methods check the kind first, so a card of another kind reads
 * as empty and is not written.
 */
#include "models/QorCard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

namespace quorvane {

namespace {

bool holdsText(CardType type)
{
    return type == CardType::text || type == CardType::comment;
}

std::optional<QUrl> webURL(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // Strict parsing refuses a malformed address where the default mode would try to repair it.
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

} // namespace

std::optional<QString> QorCard::stringContent() const
{
    if (!modelContext() || !holdsText(type()))
        return std::nullopt;
    const QByteArray bytes = contentWithoutHolding();
    // Stateless makes a sequence cut off at the end count as an error; ConvertInitialBom keeps a
    // leading byte order mark in the text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    // Decoding happens on the assignment to QString above, so the error state means something only
    // after it.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void QorCard::setStringContent(const std::optional<QString>& text)
{
    if (!modelContext() || !text || !holdsText(type()))
        return;
    setContent(text->toUtf8());
    setUpdatedAt(QDateTime::currentDateTimeUtc());
}

QStringList QorCard::paletteColors() const
{
    if (type() != CardType::palette)
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(contentWithoutHolding(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QStringList colors;
    for (const QJsonValue& value : document.array()) {
        // One entry that is no string discards the whole list: ["#ffffff", 3] gives no colours.
        if (!value.isString())
            return {};
        colors << value.toString();
    }
    return colors;
}

void QorCard::setPaletteColors(const QStringList& colors)
{
    if (type() != CardType::palette)
        return;
    setContent(QJsonDocument(QJsonArray::fromStringList(colors)).toJson(QJsonDocument::Compact));
    setUpdatedAt(QDateTime::currentDateTimeUtc());
}

std::optional<QUrl> QorCard::sourceURL() const
{
    return webURL(sourceURLString());
}

std::optional<QUrl> QorCard::capturedPageURL() const
{
    return webURL(capturedPageURLString());
}

std::optional<QString> QorCard::infoPanelSourceURLString() const
{
    // The captured page stands in when the source address is absent or not http(s).
    if (auto url = sourceURL())
        return url->toString();
    if (auto url = capturedPageURL())
        return url->toString();
    return std::nullopt;
}

} // namespace quorvane
