#include "media/store/ManagedMediaStore.h"

#include "platform/files/AppPaths.h"
#include "platform/files/AtomicFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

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

Result<FolderPath> ensureBaseFolder()
{
    const std::optional<FolderPath> folder = FolderPath::from(baseFolder());
    if (!folder)
        return failure(QStringLiteral("the media folder is unknown"));
    if (!QDir().mkpath(folder->path()))
        return failure(QStringLiteral("could not create the folder %1").arg(folder->path()));
    return *folder;
}

// The entry `path` names when it sits directly in the folder, as "<canonical
// folder>/<name>" with the name itself unresolved; empty otherwise.
QString entryInFolder(const QString& path)
{
    const QString folder = QFileInfo(baseFolder()).canonicalFilePath();
    const QFileInfo entry(path);
    const QString name = entry.fileName();
    if (folder.isEmpty() || !AtomicFileWrite::isPlainFileName(name))
        return {};
    if (QFileInfo(entry.absolutePath()).canonicalFilePath() != folder)
        return {};
    return folder + u'/' + name;
}

// Removes a media file lying directly in the folder. Links are left alone
// (neither they nor their targets were written by us), and so are
// sub-folders: the store keeps its own data there.
void removeEntry(const QString& path)
{
    const QString entry = entryInFolder(path);
    if (entry.isEmpty())
        return;
    const QByteArray native = QFile::encodeName(entry);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        return;
    if (S_ISREG(info.st_mode))
        ::unlink(native.constData());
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

namespace {

// The folder a new media file goes into, once its extension is known safe.
Result<FolderPath> folderForNewFile(const QString& extension)
{
    if (!isSafeExtension(extension))
        return failure(QStringLiteral("the file extension \"%1\" is not allowed").arg(extension));
    return ensureBaseFolder();
}

} // namespace

Result<QString> storeMediaData(const QByteArray& data, const QString& preferredExtension, const QUuid& cardId,
                               const std::optional<QString>& replacing)
{
    const QString extension = preferredExtension.trimmed();
    const Result<FolderPath> folder = folderForNewFile(extension);
    if (!folder.ok())
        return folder.error();
    const QString name = fileName(cardId, extension);
    const QString destination = folder->filePath(name);

    const Result<void> written = AtomicFileWrite::writeFile(*folder, name, data);
    if (!written.ok())
        return written.error();

    // Only now that the new file is in place may the one it replaces go.
    if (replacing && !replacing->isEmpty()) {
        const QString replaced = entryInFolder(*replacing);
        if (!replaced.isEmpty() && replaced != entryInFolder(destination))
            removeEntry(replaced);
    }
    return destination;
}

Result<std::shared_ptr<AtomicFileWrite::Prepared>> prepareMediaData(
    const std::function<Result<void>(QIODevice& out)>& fill, const QString& preferredExtension, const QUuid& cardId)
{
    const QString extension = preferredExtension.trimmed();
    const Result<FolderPath> folder = folderForNewFile(extension);
    if (!folder.ok())
        return folder.error();
    return AtomicFileWrite::prepareFile(*folder, fileName(cardId, extension), fill);
}

void deleteManagedFileIfNeeded(const std::optional<QString>& path)
{
    if (path && !path->isEmpty())
        removeEntry(*path);
}

bool isManagedFileName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral(
        "\\A[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}(\\.[^/.\\n\\r]+)?\\z"));
    return pattern.match(name).hasMatch();
}

namespace {

// Unlinks the regular files directly in `folder` whose names `doomed` picks.
QStringList removeRegularFiles(const QString& folder, const std::function<bool(const QString&)>& doomed)
{
    QStringList removed;
    if (folder.isEmpty())
        return removed;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!doomed(name))
            continue;
        const QByteArray native = QFile::encodeName(dir.filePath(name));
        struct stat info {};
        if (::lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (::unlink(native.constData()) == 0)
            removed << name;
    }
    return removed;
}

} // namespace

QStringList removeFilesNotIn(const QString& folder, const QSet<QString>& namesInUse)
{
    return removeRegularFiles(folder, [&namesInUse](const QString& name) {
        return !namesInUse.contains(name) && isManagedFileName(name);
    });
}

QStringList removeLeftoverTemporaries(const QString& folder)
{
    return removeRegularFiles(folder, [](const QString& name) {
        const QString target = AtomicFileWrite::temporaryTarget(name);
        return !target.isEmpty() && isManagedFileName(target);
    });
}

} // namespace quorvane::ManagedMediaStore
