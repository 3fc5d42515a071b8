/*
 * Picks which entries to give up when a folder outgrows its limits; it returns their paths and
 * deletes nothing itself.
 */
#include "media/files/FolderPruning.h"

#include <algorithm>

namespace quorvane::FolderPruning {

std::vector<QString> oldestBeyondLimits(std::vector<Entry> entries, qint64 maxBytes, qint64 maxCount)
{
    qint64 totalBytes = 0;
    for (const Entry& entry : entries)
        totalBytes += entry.size.value_or(0);
    qint64 count = static_cast<qint64>(entries.size());
    const auto overLimit = [&] { return totalBytes > maxBytes || count > maxCount; };
    if (!overLimit())
        return {};

    // Undated entries sort first and count as equal to each other, as a strict ordering requires.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& lhs, const Entry& rhs) {
        if (!rhs.modified)
            return false;
        if (!lhs.modified)
            return true;
        return *lhs.modified < *rhs.modified;
    });

    std::vector<QString> doomed;
    // With 100 bytes allowed, sizes 60, 50 and 30 lose only the 60: the total drops from 140 to
    // 80.
    for (const Entry& entry : entries) {
        if (!overLimit())
            break;
        doomed.push_back(entry.path);
        --count;
        totalBytes -= entry.size.value_or(0);
    }
    return doomed;
}

} // namespace quorvane::FolderPruning
