#pragma once

#include "platform/Result.h"

#include <QString>

// A consistent copy of a live store, taken through SQLite's backup API from a
// read-only connection: committed WAL content is included, work in progress
// of other connections is not, and no file of the live store is copied raw.
namespace quorvane::StoreSnapshot {

// Writes the copy to `destination`, which must not exist yet.
Result<void> copyStore(const QString& storePath, const QString& destination);

// `PRAGMA quick_check` on a store file, opened read-only.
Result<void> quickCheck(const QString& storePath);

} // namespace quorvane::StoreSnapshot
