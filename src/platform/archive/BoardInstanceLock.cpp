/*
 * Holds a flock() on one hidden file in the data folder, on a descriptor that the first acquire
 * opens and later calls reuse. Shared and exclusive are two modes of that one lock, so each call
 * converts what is held rather than adding a second lock. Closing the descriptor in the destructor
 * gives the lock up.
 */
#include "platform/archive/BoardInstanceLock.h"

#include "platform/archive/DurableFiles.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quorvane {

BoardInstanceLock::BoardInstanceLock(QString dataFolder)
    : m_path(QDir(dataFolder).filePath(QStringLiteral(".board.lock")))
{
}

BoardInstanceLock::~BoardInstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<void> BoardInstanceLock::acquireShared()
{
    if (m_fd < 0) {
        // O_CLOEXEC keeps the descriptor out of programs this process executes, where an inherited
        // copy would keep the lock alive after this object closed its own.
        m_fd = ::open(DurableFiles::native(m_path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return failure(QStringLiteral("cannot open \"%1\": %2").arg(m_path, DurableFiles::errnoText(errno)));
    }
    // Another process swapping the board holds it alone for a moment.
    if (::flock(m_fd, LOCK_SH) != 0)
        return failure(QStringLiteral("cannot lock the board: %1").arg(DurableFiles::errnoText(errno)));
    return success();
}

Result<void> BoardInstanceLock::acquireExclusive()
{
    if (m_fd < 0) {
        if (auto opened = acquireShared(); !opened.ok())
            return opened;
    }
    // LOCK_NB refuses at once, unlike the waiting shared request in acquireShared().
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved because the next flock() may overwrite errno, which selects the message below.
        const int error = errno;
        // A refused conversion may have dropped the shared lock: take it again.
        (void)::flock(m_fd, LOCK_SH);
        errno = error;
        if (errno == EWOULDBLOCK)
            return failure(QStringLiteral("Another Quorvane window has this board open. Quit it, then open the file again."));
        return failure(QStringLiteral("cannot lock the board: %1").arg(DurableFiles::errnoText(errno)));
    }
    return success();
}

void BoardInstanceLock::releaseExclusive()
{
    if (m_fd >= 0)
        (void)::flock(m_fd, LOCK_SH);
}

} // namespace quorvane
