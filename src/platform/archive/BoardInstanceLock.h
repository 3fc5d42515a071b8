#pragma once

#include "platform/Result.h"

#include <QString>

// Several Quorvane processes may share one board store. Each holds a shared
// lock on ".board.lock" in the data folder while its store is open; a board
// swap needs the lock alone, so it is refused while another process has the
// board open, instead of pulling the files from under its connections.

namespace quorvane {

class BoardInstanceLock {
public:
    explicit BoardInstanceLock(QString dataFolder);
    ~BoardInstanceLock();
    BoardInstanceLock(const BoardInstanceLock&) = delete;
    BoardInstanceLock& operator=(const BoardInstanceLock&) = delete;

    // Held for the life of the open store.
    Result<void> acquireShared();
    // For a swap: fails at once when another process holds the lock.
    Result<void> acquireExclusive();
    // Back to shared after the swap.
    void releaseExclusive();

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace quorvane
