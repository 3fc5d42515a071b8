#pragma once

#include <functional>
#include <optional>

namespace quorvane {

// What to fetch: empty members mean no filter, store order (oldest row
// first, unsaved inserts after) and no limit. `lessThan` must be a strict
// weak ordering.
template <typename T>
struct FetchDescriptor {
    std::function<bool(const T&)> predicate;
    std::function<bool(const T&, const T&)> lessThan;
    std::optional<int> limit;
};

} // namespace quorvane
