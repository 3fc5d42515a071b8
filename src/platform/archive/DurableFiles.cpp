/*
 * Thin wrappers over POSIX file calls that report errors as Result text and keep descriptors in an
 * owning type. Renames are followed by flushes of the folders involved, because a rename is only
 * certain to survive a power loss once its folder entries are on disk. Removing a tree is best
 * effort and reports nothing, so a caller that must know has to look for the path itself.
 */
#include "platform/archive/DurableFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace quorvane::DurableFiles {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    // release() empties the source before reset() closes the old descriptor and takes the new one,
    // so a descriptor has one owner and is closed once.
    if (this != &other)
        reset(other.release());
    return *this;
}

int Descriptor::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void Descriptor::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QByteArray native(const QString& path) { return QFile::encodeName(path); }

Result<void> syncFolder(const QString& folder)
{
    // A folder can only be opened for reading, and fsync() accepts such a descriptor.
    Descriptor dir(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return failure(QStringLiteral("cannot open the folder \"%1\": %2").arg(folder, errnoText(errno)));
    if (::fsync(dir.get()) != 0)
        return failure(QStringLiteral("cannot flush the folder \"%1\": %2").arg(folder, errnoText(errno)));
    return success();
}

Result<void> syncFile(const QString& path)
{
    Descriptor file(::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid())
        return failure(QStringLiteral("cannot open \"%1\": %2").arg(path, errnoText(errno)));
    if (::fsync(file.get()) != 0)
        return failure(QStringLiteral("cannot flush \"%1\" to disk: %2").arg(path, errnoText(errno)));
    return success();
}

// Both paths must lie on one file system, as rename() does not copy. A failure can also come from
// a flush after the move took place, so it does not prove that the file is still at its old path.
Result<void> durableRename(const QString& from, const QString& to)
{
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        return failure(QStringLiteral("cannot move \"%1\" to \"%2\": %3").arg(from, to, errnoText(errno)));
    const QString toFolder = QFileInfo(to).absolutePath();
    const QString fromFolder = QFileInfo(from).absolutePath();
    // The destination is flushed first, so the new entry is on disk before the loss of the old one
    // is forced there.
    if (auto synced = syncFolder(toFolder); !synced.ok())
        return synced;
    if (fromFolder != toFolder)
        return syncFolder(fromFolder);
    return success();
}

Result<Descriptor> openRegularFileForReading(const QString& path)
{
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer; the
    // type check below then refuses it, and devices such as /dev/zero.
    Descriptor fd(::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (!fd.valid())
        return failure(QStringLiteral("cannot open \"%1\": %2").arg(path, errnoText(errno)));
    struct stat info {};
    // Asks about the opened descriptor, not the path, so the answer holds for the very file that
    // will be read even if the name is replaced meanwhile.
    if (::fstat(fd.get(), &info) != 0)
        return failure(QStringLiteral("cannot read \"%1\": %2").arg(path, errnoText(errno)));
    if (!S_ISREG(info.st_mode))
        return failure(QStringLiteral("\"%1\" is not a regular file").arg(path));
    // Non-blocking mode was wanted for the open alone; the caller gets a descriptor with ordinary
    // blocking reads.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

namespace {
// nftw() passes no caller data to its callback, so the stop flag travels here; one per thread
// keeps simultaneous removals apart.
thread_local const std::atomic_bool* t_stopRemoving = nullptr;

int removeEntryForTree(const char* path, const struct stat*, int, struct FTW*)
{
    if (t_stopRemoving && t_stopRemoving->load())
        return 1; // ends the walk
    (void)::remove(path);
    // Zero even when remove() failed, so one stubborn entry does not end the walk.
    return 0;
}
} // namespace

void removeTree(const QString& path, const std::atomic_bool* stop)
{
    struct stat info {};
    if (::lstat(native(path).constData(), &info) != 0)
        return;
    // A file or link is unlinked directly, without consulting the stop flag; a link's target is
    // untouched.
    if (!S_ISDIR(info.st_mode)) {
        (void)::unlink(native(path).constData());
        return;
    }
    // Depth first, never crossing into a linked folder.
    t_stopRemoving = stop;
    (void)::nftw(native(path).constData(), removeEntryForTree, 32, FTW_DEPTH | FTW_PHYS);
    // Cleared so that no pointer to the caller's flag outlives the call.
    t_stopRemoving = nullptr;
}

// Counts the space open to unprivileged users: 1000 available blocks of 4096 bytes give 4096000.
// No value means the size is unknown, not that the disk is full.
std::optional<qint64> freeBytes(const QString& path)
{
    struct statvfs info {};
    if (::statvfs(native(path).constData(), &info) != 0)
        return std::nullopt;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

} // namespace quorvane::DurableFiles
