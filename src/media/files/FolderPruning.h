#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace quorvane::FolderPruning {

struct Entry {
    QString path;
    std::optional<QDateTime> modified; // none counts as the most distant past
    std::optional<qint64> size;        // none counts as 0 bytes
};

// The entries to delete, oldest first, until what is left holds at most
// `maxBytes` bytes and `maxCount` entries. Entries of the same date leave in
// the order given.
std::vector<QString> oldestBeyondLimits(std::vector<Entry> entries, qint64 maxBytes, qint64 maxCount);

} // namespace quorvane::FolderPruning
