#pragma once

#include "viewmodels/folders/AlertPresenter.h"

#include <functional>

class QWidget;

namespace quorvane {

// Puts board alerts on screen as a modal dialog: icon, message, informative
// text, check boxes, an optional one-line field and the buttons, the first
// one default and rightmost. Escape or closing the dialog dismisses it.
class MessageBoxAlertPresenter final : public AlertPresenter {
public:
    // parentProvider gives the window to centre on (may return nullptr).
    explicit MessageBoxAlertPresenter(std::function<QWidget*()> parentProvider = {});

    AlertResponse runModal(const AlertDescription& alert, const AlertPlacement& placement,
                           const std::function<void()>& onDisplay) override;

private:
    std::function<QWidget*()> m_parentProvider;
};

} // namespace quorvane
