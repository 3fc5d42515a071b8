/*
 * Gives an image or video card a local file URL for its media. An existing source file wins;
 * otherwise the payload goes to TemporaryMedia, with an extension chosen from its first bytes. A
 * failed write is logged and gives none.
 */
#include "models/QorCard.h"

#include "platform/Log.h"
#include "platform/files/TemporaryMedia.h"

#include <QFileInfo>

namespace quorvane {

namespace {

// The existing media file of the card, when its path names a file.
std::optional<QUrl> existingSourceFile(const std::optional<QString>& path)
{
    // A directory, or a path whose file has gone, fails isFile(), and the caller goes on to the
    // temporary copy.
    if (path && !path->isEmpty() && QFileInfo(*path).isFile())
        return QUrl::fromLocalFile(*path);
    return std::nullopt;
}

std::optional<QUrl> temporaryCopy(const Result<QString>& written, const QString& what)
{
    if (!written.ok()) {
        logFailure(what, written.errorString());
        return std::nullopt;
    }
    return QUrl::fromLocalFile(written.value());
}

// The copy in `folder`, or in the user's private temporary folder for none.
Result<QString> writeTemporary(const QString& folder, TemporaryMedia::Kind kind, const QUuid& cardId,
                               const QByteArray& content, const QString& extension)
{
    return folder.isEmpty() ? TemporaryMedia::write(kind, cardId, content, extension)
                            : TemporaryMedia::write(folder, kind, cardId, content, extension);
}

} // namespace

// PNG is also the answer for anything unrecognised, so "png" does not prove what the bytes are.
QString QorCard::imageExtension(const QByteArray& content)
{
    const auto* b = reinterpret_cast<const unsigned char*>(content.constData());
    const qsizetype n = content.size();
    // This test must come before the indexing, as the checks below read up to b[3]; empty content
    // ends here too.
    if (n <= 4)
        return QStringLiteral("png");
    if (b[0] == 0x47 && b[1] == 0x49 && b[2] == 0x46 && b[3] == 0x38)
        return QStringLiteral("gif");
    if (b[0] == 0x42 && b[1] == 0x4D)
        return QStringLiteral("bmp");
    if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return QStringLiteral("jpg");
    // The WEBP mark fills bytes 8 to 11, after RIFF and a four-byte size, so shorter content
    // cannot hold it.
    if (n <= 12)
        return QStringLiteral("png");
    if (content.startsWith("RIFF") && content.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    return QStringLiteral("png");
}

QString QorCard::videoExtension(const QByteArray& content)
{
    const auto* b = reinterpret_cast<const unsigned char*>(content.constData());
    // Guards the read of b[3] below; empty or tiny content counts as mp4.
    if (content.size() <= 4)
        return QStringLiteral("mp4");
    if (b[0] == 0x1A && b[1] == 0x45 && b[2] == 0xDF && b[3] == 0xA3)
        return QStringLiteral("webm");
    return QStringLiteral("mp4");
}

std::optional<QUrl> QorCard::imageURL(const QString& tempFolder) const
{
    if (type() != CardType::image)
        return std::nullopt;
    if (auto file = existingSourceFile(sourceFilePath()))
        return file;
    const QByteArray bytes = contentWithoutHolding();
    return temporaryCopy(writeTemporary(tempFolder, TemporaryMedia::Kind::image, id(), bytes, imageExtension(bytes)),
                         QStringLiteral("write image temp file"));
}

std::optional<QUrl> QorCard::videoURL(const QString& tempFolder) const
{
    if (type() != CardType::video)
        return std::nullopt;
    if (auto file = existingSourceFile(sourceFilePath()))
        return file;
    // Unlike imageURL(), the payload is used only for a card in a context. The check follows the
    // file lookup, so a card in no store still gets the URL of its existing file.
    if (!modelContext())
        return std::nullopt;
    const QByteArray bytes = contentWithoutHolding();
    return temporaryCopy(writeTemporary(tempFolder, TemporaryMedia::Kind::video, id(), bytes, videoExtension(bytes)),
                         QStringLiteral("write video temp file"));
}

} // namespace quorvane
