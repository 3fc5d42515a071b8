#pragma once

#include "platform/Result.h"

#include <QString>

#include <atomic>
#include <optional>

#include <sys/types.h>

// Small POSIX helpers the board file code shares: writes that reach the disk
// and survive a crash at any point, and opens that never follow links or
// block on special files.
namespace quorvane::DurableFiles {

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : m_fd(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

QString errnoText(int error);
QByteArray native(const QString& path);

// fsync of the folder itself, so that renames and new names in it persist.
Result<void> syncFolder(const QString& folder);
Result<void> syncFile(const QString& path);

// Renames `from` over `to` and makes both folders' entries durable.
Result<void> durableRename(const QString& from, const QString& to);

// Opens a file for reading without blocking on a FIFO or a device and
// without following a link; refused unless it is a regular file.
Result<Descriptor> openRegularFileForReading(const QString& path);

// Removes a file or a whole folder; links are removed, never followed.
// With `stop` set meanwhile, it ends between two entries and leaves the rest.
void removeTree(const QString& path, const std::atomic_bool* stop = nullptr);

// Bytes free for this user on the file system holding `path`; none when unknown.
std::optional<qint64> freeBytes(const QString& path);

} // namespace quorvane::DurableFiles
