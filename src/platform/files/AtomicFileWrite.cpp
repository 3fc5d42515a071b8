/*
 * Replaces a file by filling a temporary one beside it and renaming that over the target.
 * prepareFile opens the folder, runs the caller's fill on the new file and returns a Prepared
 * holding the folder descriptor and both names; commit() does the rename, and writeFile runs the
 * two in a row. Creation, rename and removal all go through the one descriptor, so they act in the
 * same folder even if its path is moved in between. Until commit() is called, the Prepared owns
 * the temporary file and its destructor deletes it.
 */
#include "platform/files/AtomicFileWrite.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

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

// A zero character is refused because the system calls take C strings: the name would be cut there
// and another file opened.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(QChar(u'\0')) && name != QLatin1String(".")
        && name != QLatin1String("..");
}

// Must stay in step with temporaryName. "photo.png.tmp-3k9" gives "photo.png", while ".tmp-3k9"
// gives an empty string because the target part needs at least one character.
QString temporaryTarget(const QString& name)
{
    // The random part is a 64-bit number in base 36: at most 13 digits.
    static const QRegularExpression pattern(QStringLiteral("\\A(.+)\\.tmp-[0-9a-z]{1,13}\\z"));
    const QRegularExpressionMatch match = pattern.match(name);
    // The pattern's first group would accept a "/", so the whole name is tested as well.
    if (!match.hasMatch() || !isPlainFileName(name))
        return {};
    return match.captured(1);
}

Prepared::~Prepared()
{
    // A negative descriptor means the folder was not opened, so there is neither a file to remove
    // nor a descriptor to close.
    if (m_dirFd < 0)
        return;
    if (!m_done)
        ::unlinkat(m_dirFd, m_temporary.constData(), 0);
    ::close(m_dirFd);
}

// A failed rename removes the temporary file and leaves the target alone. A failed folder sync is
// reported after the rename, so by then the new file already stands under the target name.
Result<void> Prepared::commit()
{
    if (m_done || m_dirFd < 0)
        return failure(QStringLiteral("could not write %1: it was already put in place").arg(m_target));
    // Set before the rename, so that after either outcome a second commit() is refused and the
    // destructor does not unlink the name again.
    m_done = true;
    if (::renameat(m_dirFd, m_temporary.constData(), m_dirFd, m_fileName.constData()) != 0) {
        // Saved first, since unlinkat may overwrite errno.
        const int error = errno;
        ::unlinkat(m_dirFd, m_temporary.constData(), 0);
        return failure(QStringLiteral("could not write %1: %2").arg(m_target, errnoText(error)));
    }
    // The new name lives in the folder: without this a crash can keep the
    // synced bytes under the old name or none.
    if (m_sync == Sync::toDisk && ::fsync(m_dirFd) != 0)
        return failure(QStringLiteral("could not write %1 to disk: %2").arg(m_target, errnoText(errno)));
    return success();
}

Result<std::shared_ptr<Prepared>> prepareFile(const FolderPath& folder, const QString& fileName,
                                              const std::function<Result<void>(QIODevice& out)>& fill, Sync sync)
{
    const QString target = folder.filePath(fileName);
    if (!isPlainFileName(fileName))
        return failure(QStringLiteral("could not write %1: not a plain file name").arg(target));

    // The constructor is private and open only to the friend prepareFile, so std::make_shared
    // could not call it.
    std::shared_ptr<Prepared> prepared(new Prepared);
    prepared->m_target = target;
    prepared->m_fileName = QFile::encodeName(fileName);
    prepared->m_sync = sync;
    prepared->m_dirFd = ::open(QFile::encodeName(folder.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (prepared->m_dirFd < 0)
        return failure(QStringLiteral("could not open the folder %1: %2").arg(folder.path(), errnoText(errno)));

    // A fresh name, created exclusively and never through a link.
    int fd = -1;
    // Only a name clash (EEXIST) is worth another random name; other errors end the loop at once,
    // and eight clashes in a row count as failure.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        prepared->m_temporary = QFile::encodeName(temporaryName(fileName));
        // The process umask narrows the mode 0666.
        fd = ::openat(prepared->m_dirFd, prepared->m_temporary.constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int error = errno;
        // m_temporary already holds the last name tried, which after a clash is someone else's
        // file; the destructor would otherwise unlink it.
        prepared->m_done = true; // nothing of ours to remove
        return failure(QStringLiteral("could not write %1: %2").arg(target, errnoText(error)));
    }

    // From here on, a failure drops `prepared`, which removes the temporary file.
    QFile file;
    // Once the open succeeds, AutoCloseHandle makes `file` the owner of the descriptor; until then
    // it has to be closed by hand.
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failure(QStringLiteral("could not write %1: %2").arg(target, file.errorString()));
    }
    Result<void> filled = fill(file);
    // QFile buffers writes, so they must be flushed to the system before fsync can put them on
    // disk. The first error is kept and skips the later steps.
    if (filled.ok() && !file.flush())
        filled = failure(QStringLiteral("could not write %1: %2").arg(target, file.errorString()));
    if (filled.ok() && sync == Sync::toDisk && ::fsync(file.handle()) != 0)
        filled = failure(QStringLiteral("could not write %1: %2").arg(target, errnoText(errno)));
    file.close();
    if (!filled.ok())
        return filled.error();
    return prepared;
}

Result<void> writeFile(const FolderPath& folder, const QString& fileName,
                       const std::function<Result<void>(QIODevice& out)>& fill, Sync sync)
{
    auto prepared = prepareFile(folder, fileName, fill, sync);
    if (!prepared.ok())
        return prepared.error();
    return prepared.value()->commit();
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
