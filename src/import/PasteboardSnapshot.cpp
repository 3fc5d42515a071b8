/*
 * Copies the wanted formats out of a QMimeData object and answers questions about them from that
 * copy. take() fills the format list and perhaps an image; the accessors then search the list by
 * type name and parse the bytes on each call, without caching a result. The card reference
 * functions are static and independent of a snapshot: one writes the JSON form that the other
 * accepts.
 */
#include "import/PasteboardSnapshot.h"

#include "media/intake/StrictText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QUrl>

namespace quorvane {

namespace {

const QStringList& uriListTypes()
{
    static const QStringList types{QStringLiteral("text/uri-list"), QStringLiteral("x-special/gnome-copied-files"),
                                   QStringLiteral("application/x-kde4-urilist")};
    return types;
}

// Local paths only: "file://host/x" would name another machine's file.
std::optional<QString> localPath(const QUrl& url)
{
    if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // Decoding turns "%20" back into a space, so the result is a plain path and no longer a piece
    // of a URL.
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return path;
}

QList<QUrl> parseUriLines(const QByteArray& bytes)
{
    QList<QUrl> out;
    for (QByteArray line : bytes.split('\n')) {
        // Trimming removes the carriage return of CRLF line ends. The words "copy" and "cut" are
        // skipped below because the GNOME format starts with such an operation line.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#') || line == "copy" || line == "cut")
            continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (url.isValid())
            out << url;
    }
    return out;
}

} // namespace

const QStringList& PasteboardSnapshot::imageTypes()
{
    static const QStringList types{QStringLiteral("image/tiff"), QStringLiteral("image/png"),
                                   QStringLiteral("image/jpeg"), QStringLiteral("image/webp"),
                                   QStringLiteral("image/gif"), QStringLiteral("image/svg+xml"),
                                   QStringLiteral("image/heif"), QStringLiteral("image/bmp"),
                                   QStringLiteral("image/vnd.microsoft.icon")};
    return types;
}

PasteboardSnapshot PasteboardSnapshot::take(const QMimeData& data)
{
    PasteboardSnapshot snapshot;
    // The order here becomes the order of the stored formats.
    QStringList wanted{cardRefsType, canvasLayoutType, imagesType};
    wanted << uriListTypes() << imageTypes() << QStringLiteral("text/plain;charset=utf-8")
           << QStringLiteral("text/plain") << QStringLiteral("text/html") << QStringLiteral("text/x-moz-url");
    const QStringList offered = data.formats();
    for (const QString& format : wanted) {
        if (!offered.contains(format))
            continue;
        const QByteArray bytes = data.data(format);
        // The length is known only after the data was fetched, so an oversized format still costs
        // its transfer; has() then answers false for it.
        if (bytes.size() <= kMaxFormatBytes)
            snapshot.m_formats.emplace_back(format, bytes);
    }
    // The test looks at what was offered, not at what was kept: a PNG left out for its length does
    // not bring the decoded image in.
    if (data.hasImage() && !offered.contains(QStringLiteral("image/png")))
        snapshot.m_image = qvariant_cast<QImage>(data.imageData());
    return snapshot;
}

bool PasteboardSnapshot::has(const QString& format) const
{
    for (const auto& entry : m_formats) {
        if (entry.first == format)
            return true;
    }
    return false;
}

// A missing format and a present but empty one both give empty bytes; has() tells them apart.
QByteArray PasteboardSnapshot::bytes(const QString& format) const
{
    for (const auto& entry : m_formats) {
        if (entry.first == format)
            return entry.second;
    }
    return {};
}

QList<QUrl> PasteboardSnapshot::urls() const { return parseUriLines(bytes(QStringLiteral("text/uri-list"))); }

QStringList PasteboardSnapshot::localFilePaths() const
{
    QStringList paths;
    for (const QString& type : uriListTypes()) {
        for (const QUrl& url : parseUriLines(bytes(type))) {
            // The repeat check spans all the list types, so a file named by two of them keeps its
            // first place.
            if (const auto path = localPath(url); path && !paths.contains(*path))
                paths << *path;
        }
    }
    return paths;
}

std::optional<QString> PasteboardSnapshot::text() const
{
    for (const QString& type : {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")}) {
        if (!has(type))
            continue;
        // A failed decode does not end the search: the plain type still gets its turn.
        auto decoded = StrictText::decode(bytes(type));
        if (decoded.ok())
            return decoded.value();
    }
    return std::nullopt;
}

std::optional<QList<QUuid>> PasteboardSnapshot::decodeCardRefs(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue member = document.object().value(QStringLiteral("cardIDs"));
    if (!member.isArray())
        return std::nullopt;
    QList<QUuid> ids;
    for (const QJsonValue& value : member.toArray()) {
        if (!value.isString())
            return std::nullopt;
        const QUuid id = QUuid::fromString(value.toString());
        // fromString also takes the braced form of 38 characters; the length check admits just the
        // bare form that encodeCardRefs writes. One bad entry rejects the whole list, while an
        // empty array gives an empty list rather than none.
        if (id.isNull() || value.toString().size() != 36)
            return std::nullopt;
        ids << id;
    }
    return ids;
}

QByteArray PasteboardSnapshot::encodeCardRefs(const QList<QUuid>& ids)
{
    QJsonArray array;
    for (const QUuid& id : ids)
        array.append(id.toString(QUuid::WithoutBraces).toUpper());
    return QJsonDocument(QJsonObject{{QStringLiteral("cardIDs"), array}}).toJson(QJsonDocument::Compact);
}

} // namespace quorvane
