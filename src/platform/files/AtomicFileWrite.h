#pragma once

#include "platform/Result.h"
#include "platform/files/FolderPath.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

namespace quorvane::AtomicFileWrite {

enum class Sync {
    toDisk,   // the bytes reach the disk before the rename (stored media)
    noSync,   // a copy lost in a crash is simply made again (caches)
};

// Writes `fileName` (one name, no folders) in the folder through a temporary
// file there, renamed over the target: readers never see a half-written file
// and the old file stays intact until the new bytes are complete. A failure
// of `fill` is returned as it stands and leaves the target untouched.
//
// Links in the folder are never followed: the temporary file is created
// exclusively with O_NOFOLLOW, and the rename replaces a link at the target
// name itself, never the file it points to.
Result<void> writeFile(const FolderPath& folder, const QString& fileName,
                       const std::function<Result<void>(QIODevice& out)>& fill, Sync sync = Sync::toDisk);
Result<void> writeFile(const FolderPath& folder, const QString& fileName, const QByteArray& bytes,
                       Sync sync = Sync::toDisk);

// Whether `name` is a single entry name: not empty, no "/", not "." or "..".
bool isPlainFileName(const QString& name);

} // namespace quorvane::AtomicFileWrite
