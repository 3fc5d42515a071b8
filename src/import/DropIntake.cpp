/*
 * Splits a dropped payload into items and turns each item into a card or into a web address that
 * the caller has to fetch. items() comes first and yields one item per local file, or a single
 * item holding the whole payload; build() then handles one item at a time, going from files
 * through images and addresses to text. The functions keep no state between calls, so everything
 * they need arrives as arguments.
 */
#include "import/DropIntake.h"

#include "import/CardBuilders.h"
#include "media/intake/StrictText.h"
#include "models/QorCard.h"
#include "platform/archive/DurableFiles.h"

#include <QFileInfo>
#include <QMimeData>
#include <QStringDecoder>

#include <sys/stat.h>

namespace quorvane::DropIntake {

namespace {

// The host is required as well as the scheme, so a bare "http:" is not taken for an address.
bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Text that is exactly one absolute path of an existing regular file; any
// other text starting with "/" is just text.
std::optional<QString> pathInText(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // A trailing line break, common in copied paths, is trimmed away, while one in the middle
    // means several lines and therefore plain text. A lone "/" passes this test but fails the
    // next, being a folder.
    const QString trimmed = text->trimmed();
    if (!trimmed.startsWith(QLatin1Char('/')) || trimmed.contains(QLatin1Char('\n')))
        return std::nullopt;
    struct stat info {};
    if (::stat(DurableFiles::native(trimmed).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return trimmed;
}

// This format is UTF-16 with the address on the first line and the page title on the second, so
// only the first line is parsed; trimming also removes a carriage return before the line break.
std::optional<QUrl> mozillaURL(const PasteboardSnapshot& payload)
{
    const QByteArray bytes = payload.bytes(QStringLiteral("text/x-moz-url"));
    if (bytes.isEmpty())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    const QUrl url(text.section(QLatin1Char('\n'), 0, 0).trimmed(), QUrl::StrictMode);
    return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
}

// Judges by the offered types, not by the bytes. The name is made before it is known whether the
// payload holds an image at all, so "png" is also the answer when none is offered.
QString imageExtension(const PasteboardSnapshot& payload)
{
    if (payload.has(QStringLiteral("image/gif")))
        return QStringLiteral("gif");
    if (payload.has(QStringLiteral("image/webp")))
        return QStringLiteral("webp");
    if (payload.has(QStringLiteral("image/jpeg")))
        return QStringLiteral("jpg");
    return QStringLiteral("png");
}

} // namespace

// Local files win over everything else in the payload: three files give three items without a
// payload. Without files there is exactly one item, so the result is never empty.
std::vector<Item> items(const PasteboardSnapshot& snapshot)
{
    std::vector<Item> out;
    const QStringList files = snapshot.localFilePaths();
    for (const QString& file : files)
        out.push_back({file, {}});
    if (out.empty())
        out.push_back({std::nullopt, snapshot});
    return out;
}

// Looks in the URL list, then the browser's own format, then the text, and returns the first web
// address. Entries with other schemes, such as data: or file:, are passed over.
std::optional<QUrl> webSourceAddress(const PasteboardSnapshot& payload)
{
    for (const QUrl& url : payload.urls()) {
        if (isWebAddress(url))
            return url;
    }
    if (const auto url = mozillaURL(payload); url && isWebAddress(*url))
        return url;
    if (const auto text = payload.text()) {
        const QUrl url(text->trimmed(), QUrl::StrictMode);
        if (isWebAddress(url))
            return url;
    }
    return std::nullopt;
}

// The outcome holds a card, or a web address with no card, or neither when nothing in the item
// could be used.
Outcome build(const Item& item, const QString& mediaFolder, const QDateTime& now)
{
    if (item.filePath)
        return {CardBuilders::createCardFromFile(*item.filePath, mediaFolder), std::nullopt};
    const PasteboardSnapshot& payload = item.payload;
    const auto text = payload.text();
    if (const auto path = pathInText(text))
        return {CardBuilders::createCardFromFile(*path, mediaFolder), std::nullopt};

    // Found before the image types are tried, so that a picture dragged from a web page is built
    // from the dropped bytes and still records where it came from.
    const auto source = webSourceAddress(payload);
    const QString imageName = CardBuilders::generateTimestampFilename(CardType::image, imageExtension(payload), now);
    // GIF and WebP first: their bytes keep an animation.
    QStringList order{QStringLiteral("image/gif"), QStringLiteral("image/webp")};
    // The remaining types follow in their usual order, without repeating the two already listed.
    for (const QString& type : PasteboardSnapshot::imageTypes()) {
        if (!order.contains(type))
            order << type;
    }
    for (const QString& type : order) {
        if (!payload.has(type))
            continue;
        // An offered type may still yield no card; the loop then tries the next type instead of
        // giving up.
        if (auto card = CardBuilders::createImageCard(payload.bytes(type), imageName, source))
            return {card, std::nullopt};
    }

    // An address: a data: address is decoded here, a web one goes to the caller.
    QList<QUrl> addresses = payload.urls();
    if (const auto url = mozillaURL(payload))
        addresses << *url;
    // Addresses are taken in order, the URL list before the browser's format. A data: address that
    // decodes but gives no card leads on to the next one, while the first web address ends the
    // search.
    for (const QUrl& url : addresses) {
        const QString written = url.toString(QUrl::FullyEncoded);
        if (const auto bytes = CardBuilders::decodeDataURL(written)) {
            if (auto card = CardBuilders::createImageCard(*bytes, QStringLiteral("Pasted Image"), std::nullopt))
                return {card, std::nullopt};
        } else if (isWebAddress(url)) {
            return {nullptr, url};
        }
    }

    struct TextType {
        QString mime;
        QString extension;
    };
    for (const TextType& type : {TextType{QStringLiteral("text/plain"), QStringLiteral("txt")},
                                 TextType{QStringLiteral("text/html"), QStringLiteral("html")}}) {
        std::optional<QString> content;
        if (type.mime == QLatin1String("text/plain"))
            content = text;
        else if (payload.has(type.mime))
            content = StrictText::decode(payload.bytes(type.mime)).valueOr(QString());
        // HTML that is empty or could not be decoded counts as absent. Plain text is exempt: if
        // present it becomes a card even when empty.
        if (content && content->isEmpty() && type.mime != QLatin1String("text/plain"))
            content.reset();
        if (!content)
            continue;
        // Text that is one whole web address goes back to the caller as an address; a sentence
        // that merely contains one becomes a text card.
        const QUrl url(*content, QUrl::StrictMode);
        if (url.scheme().startsWith(QLatin1String("http")) && isWebAddress(url))
            return {nullptr, url};
        return {CardBuilders::createCardFromText(
                    *content, CardBuilders::generateTimestampFilename(CardType::text, type.extension, now)),
                std::nullopt};
    }
    return {};
}

// Gives every item as a snapshot of its own, in the same order, so result i belongs to item i. A
// file item has no payload, so it is wrapped as clipboard data with a single file URL.
std::vector<PasteboardSnapshot> itemSnapshots(const std::vector<Item>& items)
{
    std::vector<PasteboardSnapshot> out;
    out.reserve(items.size());
    for (const Item& item : items) {
        if (item.filePath) {
            QMimeData one;
            one.setUrls({QUrl::fromLocalFile(*item.filePath)});
            out.push_back(PasteboardSnapshot::take(one));
        } else {
            out.push_back(item.payload);
        }
    }
    return out;
}

} // namespace quorvane::DropIntake
