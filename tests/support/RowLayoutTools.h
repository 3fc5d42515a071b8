/*
 * Lays the chosen cards side by side and reports each move as a before and after position, the
 * form in which a layout change is handed back to the caller. The cards themselves are changed at
 * once, and arranged counts the runs that moved something.
 */
#pragma once

// A stand-in for the canvas layout tools whose arrange visibly moves cards:
// the targets in one row from their top-left corner, in the order given. The
// other operations change nothing.

#include "models/QorCard.h"
#include "viewmodels/canvas/CanvasLayoutTools.h"

#include <algorithm>

namespace quorvane::test {

class RowLayoutTools final : public CanvasLayoutTools {
public:
    std::optional<CanvasLayoutChange> arrange(const std::vector<std::shared_ptr<QorCard>>& cards,
                                              const QSet<QUuid>& selectedIDs, CanvasArrange::Mode,
                                              CanvasArrange::Direction, QuorvaneViewModel*) override
    {
        std::vector<std::shared_ptr<QorCard>> targets;
        for (const auto& card : cards) {
            // An empty selection means all cards, not none.
            if (selectedIDs.isEmpty() || selectedIDs.contains(card->id()))
                targets.push_back(card);
        }
        if (targets.empty())
            return std::nullopt;
        // Counted only past the check for no targets.
        ++arranged;
        double left = targets.front()->positionX();
        double top = targets.front()->positionY();
        for (const auto& card : targets) {
            left = std::min(left, card->positionX());
            top = std::min(top, card->positionY());
        }
        CanvasLayoutChange change;
        change.field = CanvasLayoutChange::Field::position;
        for (const auto& card : targets) {
            // Taken before the setters below, which overwrite the only record of the old position.
            const QPointF before(card->positionX(), card->positionY());
            card->setPositionX(left);
            card->setPositionY(top);
            change.entries.push_back({card->id(), before, QPointF(left, top)});
            // The next card starts at this one's right edge, with no gap. Cards at (50, 10), 100
            // wide, and (20, 40) go to (20, 10) and (120, 10).
            left += card->width();
        }
        return change;
    }
    std::optional<CanvasLayoutChange> normalize(const std::vector<std::shared_ptr<QorCard>>&, const QSet<QUuid>&,
                                                std::optional<QUuid>, CanvasNormalize::Basis, CanvasNormalize::Mode,
                                                QuorvaneViewModel*) override
    {
        return std::nullopt;
    }
    std::optional<CanvasLayoutChange> align(const QSet<QUuid>&, QuorvaneViewModel*, CanvasAlign::Mode) override
    {
        return std::nullopt;
    }

    int arranged = 0;
};

} // namespace quorvane::test
