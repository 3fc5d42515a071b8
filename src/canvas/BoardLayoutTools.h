#pragma once

#include "viewmodels/canvas/CanvasLayoutTools.h"

#include <QLocale>

#include <functional>

namespace quorvane {

class Clock;
class Defaults;

// The board's align, arrange and normalize commands over the pure layouts:
// pick the target cards, write their new positions or sizes, restart the
// autosave once and return the change as the command's undo entry. The gap
// and the settings are read on every call.
class BoardLayoutTools final : public CanvasLayoutTools {
public:
    // The width arrange lays rows and strips into: the active window's.
    using WidthProvider = std::function<double()>;
    static constexpr double fallbackAvailableWidth = 1200.0;

    // `availableWidth` may be empty, or give a width that is not positive
    // and finite: 1200 is used then. Names and paths compare
    // case-insensitively in `locale`.
    BoardLayoutTools(Defaults& defaults, Clock& clock, WidthProvider availableWidth = {},
                     QLocale locale = QLocale());

    std::optional<CanvasLayoutChange> arrange(const std::vector<std::shared_ptr<QorCard>>& cards,
                                              const QSet<QUuid>& selectedIDs, CanvasArrange::Mode mode,
                                              CanvasArrange::Direction direction,
                                              QuorvaneViewModel* viewModel) override;

    std::optional<CanvasLayoutChange> normalize(const std::vector<std::shared_ptr<QorCard>>& cards,
                                                const QSet<QUuid>& selectedIDs, std::optional<QUuid> firstSelectedID,
                                                CanvasNormalize::Basis basis, CanvasNormalize::Mode mode,
                                                QuorvaneViewModel* viewModel) override;

    // A stack also brings the cards to the front, largest at the back, by
    // drawing-order dates 1 ms apart from now; undo leaves that order.
    std::optional<CanvasLayoutChange> align(const QSet<QUuid>& selectedIDs, QuorvaneViewModel* viewModel,
                                            CanvasAlign::Mode mode) override;

private:
    double availableWidth() const;

    Defaults& m_defaults;
    Clock& m_clock;
    WidthProvider m_availableWidth;
    QLocale m_locale;
};

} // namespace quorvane
