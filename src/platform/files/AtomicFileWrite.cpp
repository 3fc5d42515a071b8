#include "platform/files/AtomicFileWrite.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::AtomicFileWrite {

namespace {

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Closes a descriptor when it goes out of scope.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QString temporaryName(const QString& fileName)
{
    // Not hidden: a copy left by a crash is swept up by the folders' pruning.
    return fileName + QStringLiteral(".tmp-")
        + QString::number(QRandomGenerator::global()->generate64(), 36);
}

} // namespace

bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(QChar(u'\0')) && name != QLatin1String(".")
        && name != QLatin1String("..");
}

Result<void> writeFile(const FolderPath& folder, const QString& fileName,
                       const std::function<Result<void>(QIODevice& out)>& fill, Sync sync)
{
    const QString target = folder.filePath(fileName);
    if (!isPlainFileName(fileName))
        return failure(QStringLiteral("could not write %1: not a plain file name").arg(target));

    FileDescriptor dir;
    dir.fd = ::open(QFile::encodeName(folder.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd < 0)
        return failure(QStringLiteral("could not open the folder %1: %2").arg(folder.path(), errnoText(errno)));

    // A fresh name, created exclusively and never through a link.
    QString temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = temporaryName(fileName);
        fd = ::openat(dir.fd, QFile::encodeName(temporary).constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return failure(QStringLiteral("could not write %1: %2").arg(target, errnoText(errno)));
    const QByteArray nativeTemporary = QFile::encodeName(temporary);
    const auto discard = [&] { ::unlinkat(dir.fd, nativeTemporary.constData(), 0); };

    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        discard();
        return failure(QStringLiteral("could not write %1: %2").arg(target, file.errorString()));
    }
    Result<void> filled = fill(file);
    if (filled.ok() && !file.flush())
        filled = failure(QStringLiteral("could not write %1: %2").arg(target, file.errorString()));
    if (filled.ok() && sync == Sync::toDisk && ::fsync(file.handle()) != 0)
        filled = failure(QStringLiteral("could not write %1: %2").arg(target, errnoText(errno)));
    file.close();
    if (!filled.ok()) {
        discard();
        return filled;
    }
    if (::renameat(dir.fd, nativeTemporary.constData(), dir.fd, QFile::encodeName(fileName).constData()) != 0) {
        const int error = errno;
        discard();
        return failure(QStringLiteral("could not write %1: %2").arg(target, errnoText(error)));
    }
    // The new name lives in the folder: without this a crash can keep the
    // synced bytes under the old name or none.
    if (sync == Sync::toDisk && ::fsync(dir.fd) != 0)
        return failure(QStringLiteral("could not write %1 to disk: %2").arg(target, errnoText(errno)));
    return success();
}

Result<void> writeFile(const FolderPath& folder, const QString& fileName, const QByteArray& bytes, Sync sync)
{
    return writeFile(
        folder, fileName,
        [&](QIODevice& out) -> Result<void> {
            if (out.write(bytes) != bytes.size())
                return failure(QStringLiteral("could not write %1: %2").arg(folder.filePath(fileName), out.errorString()));
            return success();
        },
        sync);
}

} // namespace quorvane::AtomicFileWrite
