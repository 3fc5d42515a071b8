#include "media/thumbnails/ThumbnailDisk.h"

#include "platform/files/AtomicFileWrite.h"
#include "media/files/FolderPruning.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace quorvane::ThumbnailDisk {

Result<void> saveImageToDisk(const QImage& image, const FolderPath& folder, const QString& fileName, bool useJPEG,
                             int jpegQuality)
{
    if (image.isNull())
        return failure(QStringLiteral("there is no image to write"));
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, useJPEG ? "jpeg" : "png");
        if (useJPEG)
            writer.setQuality(std::clamp(jpegQuality, 0, 100));
        const QImage toWrite = (useJPEG && image.hasAlphaChannel()) ? image.convertToFormat(QImage::Format_RGB32) : image;
        if (!writer.write(toWrite))
            return failure(writer.errorString());
    }
    // A thumbnail lost in a crash is made again: no flush to the disk for
    // each of the thousands a pass writes.
    return AtomicFileWrite::writeFile(folder, fileName, bytes, AtomicFileWrite::Sync::noSync);
}

QImage readThumbnail(const FolderPath& folder, const QString& baseName)
{
    const QString stem = folder.filePath(baseName);
    // Opened here rather than named to the reader: a reader given a missing
    // file tries the name with every image suffix it knows, a dozen failed
    // opens for each of the 5,000 misses of a board's launch. The extension
    // names the decoder; content decides only when that one cannot read it.
    for (const auto& [extension, format] : {std::pair{".png", "png"}, std::pair{".jpg", "jpeg"}}) {
        QFile file(stem + QLatin1String(extension));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QImage image = QImageReader(&file, format).read();
        if (image.isNull() && file.seek(0)) {
            // Written by something else under the wrong name.
            QImageReader byContent(&file);
            byContent.setDecideFormatFromContent(true);
            image = byContent.read();
        }
        if (!image.isNull())
            return image;
    }
    return {};
}

QSet<QString> existingThumbnailBaseNames(const FolderPath& folder)
{
    QSet<QString> names;
    const QDir dir(folder.path());
    if (!dir.exists())
        return names;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& info : entries) {
        const QString suffix = info.suffix().toLower();
        if (suffix == QLatin1String("png") || suffix == QLatin1String("jpg"))
            names.insert(info.completeBaseName());
    }
    return names;
}

void pruneDiskCacheIfNeeded(const FolderPath& folder, int maxDiskFiles, const QSet<QString>& keep)
{
    const QDir dir(folder.path());
    if (!dir.exists())
        return;
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    if (entries.size() <= maxDiskFiles)
        return;
    std::vector<FolderPruning::Entry> others;
    std::vector<FolderPruning::Entry> kept;
    others.reserve(size_t(entries.size()));
    for (const QFileInfo& info : entries) {
        const QDateTime modified = info.lastModified();
        // No date: as old as can be, so it goes first.
        FolderPruning::Entry entry{info.filePath(), modified.isValid() ? std::optional(modified) : std::nullopt,
                                   std::nullopt};
        const QString suffix = info.suffix().toLower();
        const bool thumbnail = suffix == QLatin1String("png") || suffix == QLatin1String("jpg");
        (thumbnail && keep.contains(info.completeBaseName()) ? kept : others).push_back(std::move(entry));
    }
    const qint64 noByteLimit = std::numeric_limits<qint64>::max();
    const qint64 keptCount = qint64(kept.size());
    const qint64 roomForOthers = std::max<qint64>(0, maxDiskFiles - keptCount);
    for (const QString& path : FolderPruning::oldestBeyondLimits(std::move(others), noByteLimit, roomForOthers))
        QFile::remove(path);
    for (const QString& path : FolderPruning::oldestBeyondLimits(std::move(kept), noByteLimit, maxDiskFiles))
        QFile::remove(path);
}

void deleteFilesWithPrefixes(const FolderPath& folder, const QSet<QString>& prefixes)
{
    if (prefixes.isEmpty())
        return;
    const QDir dir(folder.path());
    if (!dir.exists())
        return;
    const QStringList names = dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : names) {
        const bool matches = std::any_of(prefixes.cbegin(), prefixes.cend(),
                                         [&name](const QString& prefix) { return name.startsWith(prefix); });
        if (matches)
            QFile::remove(dir.filePath(name));
    }
}

void removeAllFiles(const FolderPath& folder)
{
    const QDir dir(folder.path());
    if (!dir.exists())
        return;
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& info : entries) {
        // A link is removed as a link; its target, wherever it is, stays.
        if (info.isDir() && !info.isSymLink())
            QDir(info.filePath()).removeRecursively();
        else
            QFile::remove(info.filePath());
    }
}

} // namespace quorvane::ThumbnailDisk
