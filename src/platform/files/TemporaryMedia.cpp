/*
 * Gives card media a file on disk whose name is built from the kind, the card id and a digest of
 * the bytes. write prepares the folder, reuses a regular file of that name or writes one through
 * AtomicFileWrite, then has removeStaleCopies delete the card's other copies of the same kind and
 * returns the full path. The overload without a folder only supplies the private temporary one.
 */
#include "platform/files/TemporaryMedia.h"

#include "platform/files/AppPaths.h"
#include "platform/files/AtomicFileWrite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::TemporaryMedia {

namespace {

QString tag(const QByteArray& content)
{
    // Sixteen hex digits are the first 8 of the digest's 32 bytes.
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex().left(16));
}

bool isRegularFile(const QString& path)
{
    // lstat looks at the entry itself, so a link to a regular file does not count as one.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

// The id directly follows "qorcard_" for videos, so their prefix does not match the "qorcard_img_"
// copies of the same card.
QString prefix(Kind kind, const QUuid& cardId)
{
    const QString id = cardId.toString(QUuid::WithoutBraces).toUpper();
    return (kind == Kind::image ? QStringLiteral("qorcard_img_") : QStringLiteral("qorcard_")) + id + u'_';
}

Result<QString> write(const QString& folder, Kind kind, const QUuid& cardId, const QByteArray& content,
                      const QString& extension)
{
    const Result<QString> ready = AppPaths::privateFolder(folder);
    if (!ready.ok())
        return ready.error();
    const std::optional<FolderPath> privateFolder = FolderPath::from(ready.value());
    if (!privateFolder)
        return failure(QStringLiteral("\"%1\" is not an absolute folder path").arg(ready.value()));
    const QString name = prefix(kind, cardId) + tag(content) + u'.' + extension;
    // The extension comes from the caller and could bring a "/" into the name.
    if (!AtomicFileWrite::isPlainFileName(name))
        return failure(QStringLiteral("\"%1\" is not a plain file name").arg(name));
    const QString path = privateFolder->filePath(name);
    // A link of that name is replaced by the file, never written through.
    if (!isRegularFile(path)) {
        const Result<void> written = AtomicFileWrite::writeFile(*privateFolder, name, content,
                                                                AtomicFileWrite::Sync::noSync);
        // Another job may have written the same copy meanwhile.
        if (!written.ok() && !isRegularFile(path))
            return written.error();
    }
    // Runs for a reused copy too, so leftovers from an earlier run still go.
    removeStaleCopies(*privateFolder, kind, cardId, name);
    return path;
}

Result<QString> write(Kind kind, const QUuid& cardId, const QByteArray& content, const QString& extension)
{
    const Result<QString> folder = AppPaths::privateTempFolder();
    if (!folder.ok())
        return folder.error();
    return write(folder.value(), kind, cardId, content, extension);
}

void removeStaleCopies(const FolderPath& folder, Kind kind, const QUuid& cardId, const QString& keep)
{
    const QDir dir(folder.path());
    // QDir::System makes the listing include broken links, which would otherwise be left out.
    const QStringList names =
        dir.entryList(QStringList{prefix(kind, cardId) + QLatin1Char('*')}, QDir::Files | QDir::System | QDir::Hidden, QDir::Unsorted);
    // With "c.png" to keep, "c.png" and "c.png.tmp-4f" both stay. An empty `keep` removes every
    // listed copy, and a failed unlink is ignored.
    for (const QString& name : names) {
        // Removes the entry itself: a link goes, its target stays. The kept
        // copy's temporary files belong to writers still at work.
        if (keep.isEmpty() || !name.startsWith(keep))
            ::unlink(QFile::encodeName(folder.filePath(name)).constData());
    }
}

} // namespace quorvane::TemporaryMedia
