#pragma once

#include "platform/Result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvane {

// After a launch that never showed its main view, the next launch moves the
// board store aside instead of opening it again: a store that crashes the
// application on load would otherwise crash it forever. The store is moved
// whole (the file with its -wal and -shm companions, which hold committed
// changes) and never deleted; a store that is not ours or was written by a
// newer version is left where it is.
namespace CrashLoopGuard {

struct Outcome {
    // Where the store went ("<store>.crashed-<UTC time>"); none when nothing
    // was moved (no store, or a store that is not ours to move).
    std::optional<QString> movedTo;
    // Why a store that exists was left in place.
    QString leftInPlaceReason;
};

// The name the store is moved to for a launch at `utcNow`.
QString quarantinePath(const QString& storePath, const QDateTime& utcNow);

// Moves `storePath` and its companions aside together. On a failure the
// files already moved are put back, so the store is never split from its
// write-ahead log, and the failure is returned.
Result<Outcome> moveStoreAside(const QString& storePath, const QDateTime& utcNow, quint32 applicationID,
                               int latestVersion);

// The companions SQLite keeps beside a store in WAL mode, in moving order.
QStringList storeFileSuffixes();

} // namespace CrashLoopGuard

} // namespace quorvane
