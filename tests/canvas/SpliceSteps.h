#pragma once

#include "canvas/CanvasLayerTree.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quorvane::test {

// What a splice of a list of `count` nodes is given: each old node's new
// position (-1 when it leaves) and the new nodes with their positions.
struct SpliceSteps {
    std::vector<int> next;
    std::vector<size_t> at;
    std::vector<CanvasLayerNode> made;
};

inline SpliceSteps spliceSteps(size_t count, const std::vector<int>& leaving,
                               const std::vector<std::pair<size_t, CanvasLayerNode>>& coming)
{
    SpliceSteps steps;
    steps.next.assign(count, 0);
    for (int i : leaving)
        steps.next[size_t(i)] = -1;
    for (const auto& [position, node] : coming) {
        steps.at.push_back(position);
        steps.made.push_back(node);
    }
    // The staying nodes keep their order around the new ones.
    for (size_t i = 0, j = 0; i < count; ++i) {
        if (steps.next[i] < 0)
            continue;
        while (std::find(steps.at.begin(), steps.at.end(), j) != steps.at.end())
            ++j;
        steps.next[i] = int(j++);
    }
    return steps;
}

} // namespace quorvane::test
