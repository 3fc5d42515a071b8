#pragma once

#include <QtGlobal>

#include <cstddef>

namespace quorvane {

// How work over many cards is spread over turns of the event loop: the
// image pass and the first build of a large board each take at most
// `milliseconds` a turn once they have seen their slice of cards (the
// pass a quarter of it in the turn of the sync that starts it), and a
// board of `stagedBuildFrom` cards or more makes its first nodes so.
struct CanvasTurnBudget {
    qint64 milliseconds = 8;
    size_t stagedBuildFrom = 20000;
    // From this many nodes, the static layer of the first frame on
    // screen after showing is drawn in the sync before its paint.
    size_t drawFirstFrameAheadFrom = 2000;
};

// From this many nodes or image states, those let go are freed a slice per
// turn in later turns.
inline constexpr size_t canvasLargeDropFrom = 20000;

} // namespace quorvane
