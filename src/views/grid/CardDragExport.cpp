/*
 * Offers dragged cards as files and, inside the program, as a set of card ids. CardDragMimeData
 * announces the file list at once but writes the files only when the list is first asked for, into
 * a fresh folder under the export root, and keeps the result for later requests. Each card passes
 * through exportCard, which builds a clean, unused name and then copies the source file or writes
 * the content. removeLeftoverFolders deletes such folders by their name prefix.
 */
#include "views/grid/CardDragExport.h"

#include "models/QorCard.h"
#include "platform/Log.h"
#include "viewmodels/explorer/ExplorerCardSelectionPayload.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace quorvane::CardDragExport {

namespace {

QString dragExtensionFor(const QorCard& card)
{
    switch (card.type()) {
    case CardType::image:
        return QorCard::imageExtension(card.content());
    case CardType::video:
        return QorCard::videoExtension(card.content());
    default:
        return QStringLiteral("txt");
    }
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed or short
    // write leaves no partial file under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        logFailure(QStringLiteral("export card for dragging"), file.errorString());
        return false;
    }
    return true;
}

} // namespace

// mkdir does not create missing parents, so a tempRoot that does not exist fails all 100 attempts
// and ends in nullopt.
std::optional<QString> makeDragFolder(const QString& tempRoot)
{
    QDir root(tempRoot);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QLatin1String(folderPrefix) + QString::number(QDateTime::currentMSecsSinceEpoch())
            + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        // mkdir fails on an existing entry, so a folder is never shared with another drag.
        if (root.mkdir(name))
            return root.filePath(name);
    }
    logFailure(QStringLiteral("create a drag folder"), tempRoot);
    return std::nullopt;
}

// Example: " ../a/b.txt" becomes " .._a_b.txt", is trimmed, then loses its leading dots and ends
// as "_a_b.txt". The length is measured in UTF-8 bytes: 100 three-byte characters are cut to 66,
// which is 198 bytes. A name such as "..." ends up empty and gives the fallback.
QString sanitizedFileName(const QString& name, const QString& fallback)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            out += QLatin1Char('_');
        else
            out += c;
    }
    out = out.trimmed();
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    // Keep names within the file system's 255-byte limit.
    while (out.toUtf8().size() > 200)
        out.chop(1);
    return out.isEmpty() ? fallback : out;
}

// Names are compared in lower case, since "Photo.png" and "photo.png" are one file on some file
// systems. With the second taken, the first becomes "Photo 2.png". Only the last suffix is split
// off, so "a.tar.gz" becomes "a.tar 2.gz".
QString uniqueName(const QString& name, QSet<QString>& taken)
{
    if (!taken.contains(name.toLower())) {
        taken.insert(name.toLower());
        return name;
    }
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    for (int n = 2;; ++n) {
        const QString candidate = suffix.isEmpty() ? QStringLiteral("%1 %2").arg(stem).arg(n)
                                                   : QStringLiteral("%1 %2.%3").arg(stem).arg(n).arg(suffix);
        if (!taken.contains(candidate.toLower())) {
            taken.insert(candidate.toLower());
            return candidate;
        }
    }
}

std::optional<QString> exportCard(const QorCard& card, const QString& folder, QSet<QString>& taken)
{
    const CardType type = card.type();
    if (type == CardType::group || type == CardType::palette)
        return std::nullopt;
    if ((type == CardType::text || type == CardType::comment) && card.content().isEmpty())
        return std::nullopt;

    // An existing source file is preferred over the stored content, and its suffix over the one
    // derived from the card type. A path whose file is gone falls back to the content.
    const QString sourcePath = card.sourceFilePath().value_or(QString());
    const bool hasSourceFile = !sourcePath.isEmpty() && QFileInfo(sourcePath).isFile();
    QString extension = hasSourceFile ? QFileInfo(sourcePath).suffix() : QString();
    if (extension.isEmpty())
        extension = dragExtensionFor(card);
    // With extension "jpg", a source name "photo" becomes "photo.jpg", while one that already has
    // a suffix keeps it. A blank name is replaced by the card's resolved name.
    QString base = card.sourceFileName().value_or(QString()).trimmed();
    if (base.isEmpty())
        base = card.resolvedName() + QLatin1Char('.') + extension;
    else if (QFileInfo(base).suffix().isEmpty())
        base += QLatin1Char('.') + extension;
    // The name is reserved before anything is written, so a card that then fails still uses it up.
    const QString fileName = uniqueName(sanitizedFileName(base, QStringLiteral("card.") + extension), taken);
    const QString target = QDir(folder).filePath(fileName);

    if (hasSourceFile) {
        // QFile::copy does not overwrite, so it relies on the new folder and the unique name.
        if (!QFile::copy(sourcePath, target)) {
            logFailure(QStringLiteral("export card for dragging"), sourcePath);
            return std::nullopt;
        }
        return target;
    }
    if (card.content().isEmpty())
        return std::nullopt;
    return writeBytes(target, card.content()) ? std::optional<QString>(target) : std::nullopt;
}

// Answers from the card's fields without touching the disk, so it can run when a drag starts. It
// may promise too much: an image whose source file has vanished passes here and yields no file
// later.
bool carriesFile(const QorCard& card)
{
    switch (card.type()) {
    case CardType::group:
    case CardType::palette:
        return false;
    case CardType::image:
    case CardType::video:
        return !card.content().isEmpty() || !card.sourceFilePath().value_or(QString()).isEmpty();
    default:
        return !card.content().isEmpty();
    }
}

CardDragMimeData::CardDragMimeData(std::vector<std::shared_ptr<QorCard>> cards, const QSet<QUuid>& cardIDs,
                                   std::optional<QString> exportRoot)
    : m_cards(std::move(cards)), m_exportRoot(std::move(exportRoot))
{
    // This flag is true only when there is an export root. retrieveData checks it before calling
    // exportedUrls, which reads the root without a check of its own.
    m_offersFiles = m_exportRoot && std::any_of(m_cards.begin(), m_cards.end(), [](const auto& card) {
                        return card && carriesFile(*card);
                    });
    if (!cardIDs.isEmpty())
        setData(ExplorerCardSelectionPayload::contentType, ExplorerCardSelectionPayload(cardIDs).encoded());
}

QStringList CardDragMimeData::formats() const
{
    QStringList list;
    // The file list is never stored with setData, so it has to be announced here and in hasFormat,
    // or drop targets would not see it.
    if (m_offersFiles)
        list << QStringLiteral("text/uri-list");
    list << QMimeData::formats();
    return list;
}

bool CardDragMimeData::hasFormat(const QString& mimeType) const
{
    if (m_offersFiles && mimeType == QLatin1String("text/uri-list"))
        return true;
    return QMimeData::hasFormat(mimeType);
}

const QList<QUrl>& CardDragMimeData::exportedUrls() const
{
    if (m_exported)
        return m_urls;
    // Set before the work, so a failed export is not tried again; later calls get the same list,
    // even an empty one.
    m_exported = true;
    m_folder = makeDragFolder(*m_exportRoot);
    if (!m_folder)
        return m_urls;
    QSet<QString> taken;
    for (const auto& card : m_cards) {
        if (!card)
            continue;
        if (const auto file = exportCard(*card, *m_folder, taken))
            m_urls << QUrl::fromLocalFile(*file);
    }
    // A folder left empty is of use to nobody.
    if (m_urls.isEmpty() && QDir().rmdir(*m_folder))
        m_folder.reset();
    return m_urls;
}

QVariant CardDragMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (!m_offersFiles || mimeType != QLatin1String("text/uri-list"))
        return QMimeData::retrieveData(mimeType, type);
    const QList<QUrl>& urls = exportedUrls();
    // Raw requests get one encoded URL per line, each ended by CR LF as the uri-list format wants.
    // Other requests, such as those of QMimeData::urls(), get a list of URL values.
    if (type.id() == QMetaType::QByteArray || type.id() == QMetaType::QString) {
        QByteArray lines;
        for (const QUrl& url : urls)
            lines += url.toEncoded() + "\r\n";
        return type.id() == QMetaType::QString ? QVariant(QString::fromUtf8(lines)) : QVariant(lines);
    }
    QList<QVariant> list;
    list.reserve(urls.size());
    for (const QUrl& url : urls)
        list << url;
    return list;
}

std::unique_ptr<QMimeData> makeMimeData(const std::vector<std::shared_ptr<QorCard>>& cards,
                                        const QSet<QUuid>& cardIDs, const std::optional<QString>& exportRoot)
{
    auto data = std::make_unique<CardDragMimeData>(cards, cardIDs, exportRoot);
    // With neither files nor card ids there is nothing to drag, which the caller sees as null.
    if (data->formats().isEmpty())
        return nullptr;
    return data;
}

std::unique_ptr<QMimeData> makeCmdDragMimeData(const QUuid& cardID)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(cmdDragType), cardID.toString(QUuid::WithoutBraces).toUpper().toUtf8());
    return data;
}

// Fits the longer side to 120: 400 x 200 gives 120 x 60, and 200 x 400 gives 60 x 120. The height
// counts as at least 1 to avoid dividing by zero. A zero width or a NaN fails the test for a
// positive aspect and gives a square.
QSizeF cmdDragFrame(QSizeF imageSize)
{
    const double aspect = imageSize.width() / std::max(imageSize.height(), 1.0);
    if (!(aspect > 0) || !std::isfinite(aspect))
        return QSizeF(120, 120);
    if (aspect >= 1)
        return QSizeF(120, 120 / aspect);
    return QSizeF(120 * aspect, 120);
}

// Matching folders go whatever their age, so call this only when no drag still needs its files.
// Symbolic links are left out, and only folders removed completely are counted.
int removeLeftoverFolders(const QString& tempRoot)
{
    int removed = 0;
    const QDir root(tempRoot);
    const QStringList names{QLatin1String(folderPrefix) + QLatin1Char('*'), QLatin1String(copyExportFolder)};
    const auto entries = root.entryInfoList(names, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (QDir(entry.absoluteFilePath()).removeRecursively())
            ++removed;
    }
    return removed;
}

} // namespace quorvane::CardDragExport
