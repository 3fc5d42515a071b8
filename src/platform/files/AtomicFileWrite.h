#pragma once

#include "platform/Result.h"
#include "platform/files/FolderPath.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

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

// The first half of writeFile: the bytes written (and synced) under a
// temporary name in the folder, put in place by commit(). Lets a worker do the
// long part while the caller decides later, on its own thread, whether the
// file replaces the target; one dropped uncommitted is removed.
class Prepared {
public:
    ~Prepared();
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    // The rename over the target (and the folder's sync); once.
    Result<void> commit();
    QString targetPath() const { return m_target; }

private:
    friend Result<std::shared_ptr<Prepared>> prepareFile(const FolderPath&, const QString&,
                                                         const std::function<Result<void>(QIODevice&)>&, Sync);
    Prepared() = default;
    int m_dirFd = -1;
    QByteArray m_temporary;
    QByteArray m_fileName;
    QString m_target;
    Sync m_sync = Sync::toDisk;
    bool m_done = false;
};

Result<std::shared_ptr<Prepared>> prepareFile(const FolderPath& folder, const QString& fileName,
                                              const std::function<Result<void>(QIODevice& out)>& fill,
                                              Sync sync = Sync::toDisk);

// Whether `name` is a single entry name: not empty, no "/", not "." or "..".
bool isPlainFileName(const QString& name);

// The target name when `name` is one of the temporary files a write makes
// ("<target>.tmp-<random>"); empty for every other name. A process killed
// mid-write leaves such a file behind.
QString temporaryTarget(const QString& name);

} // namespace quorvane::AtomicFileWrite
