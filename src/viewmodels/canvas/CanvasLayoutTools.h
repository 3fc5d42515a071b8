#pragma once

#include "viewmodels/canvas/CanvasLayoutChange.h"
#include "viewmodels/canvas/CanvasLayoutModes.h"

#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace quorvane {

class QorCard;
class QuorvaneViewModel;

// The three canvas layout operations the keyboard menus run. Each changes the
// target cards and restarts the board's autosave, and returns what it
// changed as the command's one undo entry; none when it did nothing (no
// targets), so no entry is recorded. Cards with a non-finite position or
// size are never targets. The canvas geometry layer implements it; tests
// give a recording double.
class CanvasLayoutTools {
public:
    virtual ~CanvasLayoutTools() = default;

    // Targets: the cards of `cards` whose identifiers are in `selectedIDs`
    // (all of `cards` when the set is empty).
    virtual std::optional<CanvasLayoutChange> arrange(const std::vector<std::shared_ptr<QorCard>>& cards,
                                                     const QSet<QUuid>& selectedIDs, CanvasArrange::Mode mode,
                                                     CanvasArrange::Direction direction,
                                                     QuorvaneViewModel* viewModel) = 0;

    virtual std::optional<CanvasLayoutChange> normalize(const std::vector<std::shared_ptr<QorCard>>& cards,
                                                       const QSet<QUuid>& selectedIDs,
                                                       std::optional<QUuid> firstSelectedID,
                                                       CanvasNormalize::Basis basis, CanvasNormalize::Mode mode,
                                                       QuorvaneViewModel* viewModel) = 0;

    // Looks the identifiers up among the board's loaded cards itself, in
    // store order (the order rows and ties follow); needs two of them.
    virtual std::optional<CanvasLayoutChange> align(const QSet<QUuid>& selectedIDs, QuorvaneViewModel* viewModel,
                                                    CanvasAlign::Mode mode) = 0;
};

} // namespace quorvane
