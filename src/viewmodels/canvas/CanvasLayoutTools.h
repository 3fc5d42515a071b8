#pragma once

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
// target cards, records one undo entry and restarts the board's autosave.
// The canvas geometry layer implements it; tests give a recording double.
class CanvasLayoutTools {
public:
    virtual ~CanvasLayoutTools() = default;

    // Targets: the cards of `cards` whose identifiers are in `selectedIDs`
    // (all of `cards` when the set is empty).
    virtual void arrange(const std::vector<std::shared_ptr<QorCard>>& cards,
                         const QSet<QUuid>& selectedIDs, CanvasArrange::Mode mode,
                         CanvasArrange::Direction direction, QuorvaneViewModel* viewModel) = 0;

    virtual void normalize(const std::vector<std::shared_ptr<QorCard>>& cards,
                           const QSet<QUuid>& selectedIDs, std::optional<QUuid> firstSelectedID,
                           CanvasNormalize::Basis basis, CanvasNormalize::Mode mode,
                           QuorvaneViewModel* viewModel) = 0;

    // Looks the identifiers up among the view model's canvas cards itself.
    virtual void align(const QSet<QUuid>& selectedIDs, QuorvaneViewModel* viewModel,
                       CanvasAlign::Mode mode) = 0;
};

} // namespace quorvane
