#include "media/store/ManagedMediaStore.h"

#include "media/files/AtomicFileWrite.h"
#include "platform/files/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace quorvane::ManagedMediaStore {

namespace {

QMutex& overrideMutex()
{
    static QMutex mutex;
    return mutex;
}

QString& folderOverride()
{
    static QString folder;
    return folder;
}

Result<QString> ensureBaseFolder()
{
    const QString folder = baseFolder();
    if (folder.isEmpty())
        return failure(QStringLiteral("the media folder is unknown"));
    if (!QDir().mkpath(folder))
        return failure(QStringLiteral("could not create the folder %1").arg(folder));
    return folder;
}

// The extension Foundation would give: the text after the last dot of the
// file name; none for names without a dot or whose only dot leads them.
QString pathExtension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return {};
    return name.mid(dot + 1);
}

QString canonicalFolder()
{
    return QFileInfo(baseFolder()).canonicalFilePath();
}

} // namespace

QString baseFolder()
{
    {
        QMutexLocker lock(&overrideMutex());
        if (!folderOverride().isEmpty())
            return folderOverride();
    }
    return AppPaths::supportFolder();
}

void setBaseFolderForTesting(const QString& folder)
{
    QMutexLocker lock(&overrideMutex());
    folderOverride() = folder;
}

QString fileName(const QUuid& cardId, const QString& extension)
{
    const QString id = cardId.toString(QUuid::WithoutBraces).toUpper();
    return extension.isEmpty() ? id : id + u'.' + extension;
}

bool isSafeExtension(const QString& extension)
{
    return !extension.contains(u'/') && !extension.contains(u'\\') && !extension.contains(QStringLiteral(".."))
        && !extension.contains(QChar(u'\0')) && !extension.contains(u'\n') && !extension.contains(u'\r');
}

bool isInsideFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString folder = canonicalFolder();
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (folder.isEmpty() || canonical.isEmpty())
        return false;
    // Only the media files themselves, directly in the folder: the store keeps
    // its own data in sub-folders there, which a card's path must never reach.
    return canonical.startsWith(folder + u'/') && QFileInfo(canonical).absolutePath() == folder
        && QFileInfo(canonical).isFile();
}

Result<QString> importMediaFile(const QString& sourcePath, const QUuid& cardId)
{
    const Result<QString> folder = ensureBaseFolder();
    if (!folder.ok())
        return folder.error();
    const QString extension = pathExtension(sourcePath);
    if (!isSafeExtension(extension))
        return failure(QStringLiteral("the file extension \"%1\" is not allowed").arg(extension));
    const QString destination = QDir(folder.value()).filePath(fileName(cardId, extension));

    const QFileInfo sourceInfo(sourcePath);
    if (sourceInfo.exists() && sourceInfo.canonicalFilePath() == QFileInfo(destination).canonicalFilePath())
        return destination;

    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("could not read %1: %2").arg(sourcePath, source.errorString()));
    const Result<void> written = AtomicFileWrite::writeFile(destination, [&](QIODevice& out) -> Result<void> {
        constexpr qint64 chunk = 1 << 20;
        while (!source.atEnd()) {
            const QByteArray bytes = source.read(chunk);
            if (bytes.isEmpty() && source.error() != QFileDevice::NoError)
                return failure(QStringLiteral("could not read %1: %2").arg(sourcePath, source.errorString()));
            if (out.write(bytes) != bytes.size())
                return failure(QStringLiteral("could not write %1: %2").arg(destination, out.errorString()));
        }
        return success();
    });
    if (!written.ok())
        return written.error();
    return destination;
}

Result<QString> storeMediaData(const QByteArray& data, const QString& preferredExtension, const QUuid& cardId,
                               const std::optional<QString>& replacing)
{
    const QString extension = preferredExtension.trimmed();
    if (!isSafeExtension(extension))
        return failure(QStringLiteral("the file extension \"%1\" is not allowed").arg(extension));
    const Result<QString> folder = ensureBaseFolder();
    if (!folder.ok())
        return folder.error();
    const QString destination = QDir(folder.value()).filePath(fileName(cardId, extension));

    const Result<void> written = AtomicFileWrite::writeFile(destination, data);
    if (!written.ok())
        return written.error();

    // Only now that the new file is in place may the one it replaces go.
    if (replacing && !replacing->isEmpty() && isInsideFolder(*replacing)) {
        const QString replaced = QFileInfo(*replacing).canonicalFilePath();
        if (replaced != QFileInfo(destination).canonicalFilePath())
            QFile::remove(replaced);
    }
    return destination;
}

void deleteManagedFileIfNeeded(const std::optional<QString>& path)
{
    if (!path || path->isEmpty() || !isInsideFolder(*path))
        return;
    QFile::remove(QFileInfo(*path).canonicalFilePath());
}

} // namespace quorvane::ManagedMediaStore
