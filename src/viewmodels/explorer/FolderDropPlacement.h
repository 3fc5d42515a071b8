#pragma once

#include <QHashFunctions>

namespace quorvane {

// Where a dragged folder lands relative to the target folder: among its
// siblings just before it, as its child, or just after it.
enum class FolderDropPlacement { before, into, after };

inline size_t qHash(FolderDropPlacement placement, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(placement), seed);
}

} // namespace quorvane
