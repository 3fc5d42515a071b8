/*
 * Removes preview files from the disk folder, either those of given cards or the oldest ones
 * beyond the limits. The three operations share one listing of the folder and work on file names
 * and attributes, without opening the images. Deleting by card relies on names that start with the
 * upper-case card id, as cacheKey builds them.
 */
#include "media/textpreview/TextPreviewCache.h"

#include "media/files/FolderPruning.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace quorvane {

namespace {

// Plain files (and dangling links) of the folder, hidden ones skipped.
QStringList listFolder(const QString& directoryPath, bool* ok)
{
    const QDir dir(directoryPath);
    *ok = dir.exists();
    if (!*ok)
        return {};
    return dir.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

void TextPreviewCache::deleteDiskFiles(const QString& prefix) const
{
    // Every name starts with an empty prefix, so without this check an empty one would clear the
    // folder.
    if (prefix.isEmpty() || !m_folder)
        return;
    bool ok = false;
    const QStringList names = listFolder(m_folder->path(), &ok);
    const QDir dir(m_folder->path());
    for (const QString& name : names) {
        if (name.startsWith(prefix))
            QFile::remove(dir.filePath(name));
    }
}

void TextPreviewCache::deleteDiskFiles(const QSet<QUuid>& cardIDs) const
{
    if (cardIDs.isEmpty() || !m_folder)
        return;
    QSet<QString> prefixes;
    for (const QUuid& id : cardIDs)
        prefixes.insert(id.toString(QUuid::WithoutBraces).toUpper());
    // Ids written this way all have the same length, 36 characters, so one set lookup on the start
    // of each name is enough, however many cards are given.
    const qsizetype prefixLength = prefixes.constBegin()->size();
    bool ok = false;
    const QStringList names = listFolder(m_folder->path(), &ok);
    const QDir dir(m_folder->path());
    for (const QString& name : names) {
        if (prefixes.contains(name.left(prefixLength)))
            QFile::remove(dir.filePath(name));
    }
}

// Names are not filtered: any file the listing returns counts towards the limits and can be
// deleted.
void TextPreviewCache::pruneDiskCacheIfNeeded(const FolderPath& folder, qint64 maxDiskBytes, int maxDiskFiles)
{
    bool ok = false;
    const QStringList names = listFolder(folder.path(), &ok);
    if (!ok)
        return;
    const QDir dir(folder.path());
    std::vector<FolderPruning::Entry> entries;
    entries.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        struct stat info {};
        // A file whose attributes cannot be read (gone meanwhile, a dangling
        // link) is neither counted nor deleted in this pass.
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        // Seconds and nanoseconds are joined into milliseconds: 5 s and 250,000,000 ns give 5250.
        const qint64 msecs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
        entries.push_back(FolderPruning::Entry{path, QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC),
                                               static_cast<qint64>(info.st_size)});
    }
    for (const QString& path : FolderPruning::oldestBeyondLimits(std::move(entries), maxDiskBytes, maxDiskFiles))
        QFile::remove(path);
}

} // namespace quorvane
