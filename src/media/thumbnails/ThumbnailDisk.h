#pragma once

#include "platform/Result.h"
#include "platform/files/FolderPath.h"

#include <QImage>
#include <QSet>
#include <QString>

// The thumbnail folder's files. Every function touches only the file system
// and may run on any thread.
namespace quorvane::ThumbnailDisk {

// Encodes the image (JPEG at quality 0–100, else PNG) and writes it atomically
// as `fileName` in the folder: a temporary file there, renamed over the target.
Result<void> saveImageToDisk(const QImage& image, const FolderPath& folder, const QString& fileName, bool useJPEG,
                             int jpegQuality);

// The first of "<base>.png", "<base>.jpg" in the folder that decodes.
QImage readThumbnail(const FolderPath& folder, const QString& baseName);

// Base names (without extension) of the PNG and JPEG files (extension in any
// case); hidden files are skipped. Empty when the folder cannot be listed.
QSet<QString> existingThumbnailBaseNames(const FolderPath& folder);

// Keeps the newest `maxDiskFiles` files (by modification time; listing order
// among equals), removing the oldest. Thumbnails whose base name is in `keep`
// go only once every other file is gone. Failures are ignored.
void pruneDiskCacheIfNeeded(const FolderPath& folder, int maxDiskFiles, const QSet<QString>& keep = {});

// Removes every file whose name begins with one of the prefixes.
void deleteFilesWithPrefixes(const FolderPath& folder, const QSet<QString>& prefixes);

// Removes every (non-hidden) entry of the folder; keeps the folder.
void removeAllFiles(const FolderPath& folder);

} // namespace quorvane::ThumbnailDisk
