#pragma once

#include "viewmodels/folders/AlertPresenter.h"

#include <functional>
#include <optional>

namespace quorvane {

// The one road every modal alert of the board takes. It keeps alerts from
// nesting: an alert asked for while another runs is refused (answered as
// dismissed) instead of opening a second modal loop on top of the first.
class ModalAlertRunner {
public:
    explicit ModalAlertRunner(AlertPresenter& presenter) : m_presenter(&presenter) {}

    // Centred, kept in front, re-activating the application while it runs.
    AlertResponse presentModalAlert(const AlertDescription& alert,
                                    const std::function<void()>& onDisplay = {});

    // Shown as it is, without centring or keeping in front.
    AlertResponse presentDirect(const AlertDescription& alert);

    // The reusable one-field prompt: "Save" and "Cancel"; the field's text,
    // untrimmed, when "Save" was pressed, else none.
    std::optional<QString> presentRenamePrompt(const QString& title, const QString& informativeText,
                                               const QString& initialValue);

    bool isPresenting() const { return m_presenting; }

    AlertPresenter& presenter() const { return *m_presenter; }
    void setPresenter(AlertPresenter& presenter) { m_presenter = &presenter; }

private:
    AlertResponse run(const AlertDescription& alert, const AlertPlacement& placement,
                      const std::function<void()>& onDisplay);

    AlertPresenter* m_presenter;
    bool m_presenting = false;
};

} // namespace quorvane
