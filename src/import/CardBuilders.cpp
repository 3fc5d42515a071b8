/*
 * Builds unsaved cards from files, bytes or text, each with its size, source and metadata filled
 * in. Cards from image and video files have empty content and point to a copy in the media folder;
 * cards from text or raw image bytes carry the data in their content. Anything that can fail, such
 * as copying, decoding or encoding, happens before the card is created, so a null result leaves no
 * half-filled card. decodeDataURL and generateTimestampFilename stand apart and only prepare bytes
 * and names.
 */
#include "import/CardBuilders.h"

#include "import/FileImportLoading.h"
#include "import/ImageDensity.h"
#include "media/images/ImageDecoding.h"
#include "media/intake/MediaProbe.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "models/CardMetadataSnapshot.h"
#include "models/QorCard.h"
#include "platform/archive/DurableFiles.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QUuid>

#include <cmath>

namespace quorvane::CardBuilders {

namespace {

// The word becomes part of generated file names, and text cards are called "document" there. The
// last return covers a value outside the enumerators.
QString kindWord(CardType type)
{
    switch (type) {
    case CardType::image:
        return QStringLiteral("image");
    case CardType::text:
        return QStringLiteral("document");
    case CardType::comment:
        return QStringLiteral("comment");
    case CardType::video:
        return QStringLiteral("video");
    case CardType::group:
        return QStringLiteral("group");
    case CardType::palette:
        return QStringLiteral("palette");
    }
    return QStringLiteral("image");
}

// Formats stored as received, told apart by their first bytes only.
bool keepsBytes(const QByteArray& b)
{
    // Each minimum length asks for at least one byte beyond the marker, so a bare signature is not
    // accepted. In a RIFF file the four bytes after "RIFF" hold a length, which is why "WEBP" is
    // looked for at offset 8.
    return (b.size() >= 5 && b.startsWith("GIF8")) || (b.size() >= 13 && b.startsWith("RIFF") && b.mid(8, 4) == "WEBP")
        || (b.size() >= 9 && b.startsWith("\x89PNG\r\n\x1a\n")) || (b.size() >= 4 && b.startsWith("\xff\xd8\xff"));
}

// A local source is recorded as a path and a web source as an encoded address. Any other scheme
// leaves the card without a source.
void recordSource(QorCard& card, const std::optional<QUrl>& source)
{
    if (!source)
        return;
    if (source->isLocalFile()) {
        card.setOriginalLocalFilePath(source->toLocalFile());
        return;
    }
    const QString scheme = source->scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        card.setSourceURLString(source->toString(QUrl::FullyEncoded));
}

} // namespace

QString generateTimestampFilename(CardType type, const QString& extension, const QDateTime& now)
{
    // The time goes down to seconds only, so two calls in the same second with the same type and
    // extension return the same name.
    return QStringLiteral("quorvane_") + kindWord(type) + QLatin1Char('_')
        + now.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QLatin1Char('.') + extension;
}

std::shared_ptr<QorCard> createCardFromFile(const QString& path, const QString& mediaFolder)
{
    // The same rule as pastes and the add-files dialog: a file nothing can
    // show makes no card.
    QString text;
    // kindOf also fills `text`, which the text branch below stores without reading the file again.
    const FileImportLoading::FileKind kind = FileImportLoading::kindOf(path, &text);
    if (kind == FileImportLoading::FileKind::refused)
        return nullptr;
    const QFileInfo info(path);
    if (kind == FileImportLoading::FileKind::video) {
        // A fresh UUID is passed for every copy, so adding the same file twice does not reuse an
        // identifier.
        auto copy = FileImportLoading::copyIntoMediaFolder(path, mediaFolder, QUuid::createUuid());
        if (!copy.ok())
            return nullptr;
        // Sized as a paste or the add-files dialog sizes it.
        const FileImportLoading::VideoCardSize size = FileImportLoading::videoCardSize(path);
        // Content stays empty because the video lives in the media folder: sourceFilePath names
        // the copy, originalLocalFilePath the file it came from.
        auto card = QorCard::create(CardType::video, QByteArray());
        card->setSourceFileName(info.fileName());
        card->setSourceFilePath(copy.value());
        card->setOriginalLocalFilePath(info.absoluteFilePath());
        card->setWidth(size.width);
        card->setHeight(size.height);
        card->setOriginalWidth(size.width);
        card->setOriginalHeight(size.height);
        if (size.isFallback) {
            card->setOriginalIsFallback(true);
            card->setFallbackWidth(size.width);
            card->setFallbackHeight(size.height);
        }
        card->applyMetadataSnapshot(CardMetadataSnapshot::fromFile(path, QSizeF(size.width, size.height)));
        return card;
    }
    // Text is not copied into the media folder. The card holds the UTF-8 text itself, and both
    // paths name the user's own file.
    if (kind == FileImportLoading::FileKind::text) {
        auto card = QorCard::create(CardType::text, text.toUtf8());
        card->setSourceFileName(info.fileName());
        card->setSourceFilePath(info.absoluteFilePath());
        card->setOriginalLocalFilePath(info.absoluteFilePath());
        card->setWidth(250);
        card->setHeight(300);
        card->applyMetadataSnapshot(CardMetadataSnapshot::fromFile(path));
        return card;
    }
    // Refused, video and text files have returned by now; what remains is handled as an image.
    auto copy = FileImportLoading::copyIntoMediaFolder(path, mediaFolder, QUuid::createUuid());
    if (!copy.ok())
        return nullptr;
    auto card = QorCard::create(CardType::image, QByteArray());
    card->setSourceFileName(info.fileName());
    card->setSourceFilePath(copy.value());
    card->setOriginalLocalFilePath(info.absoluteFilePath());
    const auto measured = MediaProbe::imageInfo(path);
    // An image that cannot be measured still gets a card, at 150 x 150. The metadata below
    // receives no size in that case, so the made-up one is not recorded as the picture's
    // dimensions.
    const QSizeF size = measured ? QSizeF(measured->pixelSize) : QSizeF(150, 150);
    card->setWidth(size.width());
    card->setHeight(size.height());
    card->setOriginalWidth(size.width());
    card->setOriginalHeight(size.height());
    card->setIsAnimatedImage(measured && measured->isAnimated);
    card->applyMetadataSnapshot(CardMetadataSnapshot::fromFile(
        path, measured ? std::optional<QSizeF>(QSizeF(measured->pixelSize)) : std::nullopt));
    return card;
}

std::shared_ptr<QorCard> createImageCard(const QByteArray& bytes, const std::optional<QString>& fileName,
                                         const std::optional<QUrl>& sourceURL)
{
    QByteArray content = bytes;
    QSizeF size;
    bool animated = false;
    QString extension;
    if (keepsBytes(bytes)) {
        // These bytes are not decoded here; failing to find a size is what rejects data that
        // merely starts like an image.
        size = ImageDensity::sizeInPoints(bytes);
        if (!size.isValid() || size.isEmpty())
            return nullptr;
        animated = ThumbnailCache::isAnimatedImageData(bytes);
    } else {
        const QImage image = ImageDecoding::decode(bytes);
        if (image.isNull())
            return nullptr;
        // `content` began as the received bytes; it is emptied to become the target of the PNG
        // encoding.
        content.clear();
        QBuffer buffer(&content);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return nullptr;
        // Measured on the received bytes, not on the new PNG, so the density stored in the
        // original decides the size. Without a usable result the pixel size stands in.
        size = ImageDensity::sizeInPoints(bytes);
        if (!size.isValid() || size.isEmpty())
            size = QSizeF(image.size());
        extension = QStringLiteral("png");
    }
    auto card = QorCard::create(CardType::image, content);
    card->setSourceFileName(fileName);
    recordSource(*card, sourceURL);
    card->setWidth(size.width());
    card->setHeight(size.height());
    card->setOriginalWidth(size.width());
    card->setOriginalHeight(size.height());
    card->setIsAnimatedImage(animated);
    const QString name = fileName.value_or(QString()).trimmed();
    // With a local source the file itself supplies the metadata; otherwise it is put together from
    // what is known here.
    if (sourceURL && sourceURL->isLocalFile()) {
        card->applyMetadataSnapshot(CardMetadataSnapshot::fromFile(sourceURL->toLocalFile(), size, name));
    } else {
        // `extension` is set only for re-encoded images, whose name may still end in the old
        // format. Kept bytes take the suffix of the name, so "photo.jpeg" gives "JPEG".
        const QString ext = extension.isEmpty() ? QFileInfo(name).suffix().toUpper()
                                                : CardMetadataSnapshot::normalizeExtension(extension, name);
        // The byte count is that of the stored content, so a re-encoded image reports the size of
        // its PNG.
        card->applyMetadataSnapshot(CardMetadataSnapshot::fromValues(
            name, ext, QSizeF(std::round(size.width()), std::round(size.height())), content.size(), std::nullopt,
            std::nullopt));
    }
    return card;
}

std::shared_ptr<QorCard> createCardFromText(const QString& text, const std::optional<QString>& fileName)
{
    auto card = QorCard::create(CardType::text, text.toUtf8());
    card->setSourceFileName(fileName);
    card->setWidth(200);
    card->setHeight(100);
    const QString name = fileName.value_or(QString()).trimmed();
    // The size is counted in UTF-8 bytes, not characters: a lone "é" counts as 2.
    card->applyMetadataSnapshot(CardMetadataSnapshot::fromValues(name, QFileInfo(name).suffix().toUpper(), std::nullopt,
                                                                 card->content().size(), std::nullopt, std::nullopt));
    return card;
}

std::optional<QByteArray> decodeDataURL(const QString& address)
{
    if (!address.startsWith(QLatin1String("data:")))
        return std::nullopt;
    // Only the first comma separates header from payload; later ones belong to the data.
    const qsizetype comma = address.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    // Skips the 5 characters of "data:", so the header is everything between them and the comma.
    const QString header = address.mid(5, comma - 5);
    const QByteArray payload = address.mid(comma + 1).toLatin1();
    if (header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) {
        // Percent-decoding comes first because base64 characters such as "=" may arrive escaped:
        // "QUI%3D" becomes "QUI=" and then the bytes "AB". The abort option makes a stray
        // character fail the whole decoding instead of being passed over.
        auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromPercentEncoding(payload),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return *decoded;
    }
    // An empty payload gives an empty byte array, which callers can tell from the missing value
    // returned for a malformed address.
    return QByteArray::fromPercentEncoding(payload);
}

} // namespace quorvane::CardBuilders
