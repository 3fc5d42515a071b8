/*
 * Sends every alert through run, which lets one show at a time and adjusts both the question and
 * the answer around the presenter call. The public methods differ in placement and in the alert
 * they build; the rename prompt is a text field alert on the modal path.
 */
#include "viewmodels/folders/ModalAlertRunner.h"

#include "platform/Log.h"

#include <QScopedValueRollback>

namespace quorvane {

AlertResponse ModalAlertRunner::presentModalAlert(const AlertDescription& alert,
                                                  const std::function<void()>& onDisplay)
{
    return run(alert, AlertPlacement{.centred = true, .keepInFront = true}, onDisplay);
}

AlertResponse ModalAlertRunner::presentDirect(const AlertDescription& alert)
{
    return run(alert, AlertPlacement{}, {});
}

std::optional<QString> ModalAlertRunner::presentRenamePrompt(const QString& title,
                                                            const QString& informativeText,
                                                            const QString& initialValue)
{
    AlertDescription alert;
    alert.style = AlertDescription::Style::informational;
    alert.messageText = title;
    alert.informativeText = informativeText;
    alert.buttons = {QStringLiteral("Save"), QStringLiteral("Cancel")};
    alert.textField = initialValue;
    const AlertResponse response = presentModalAlert(alert);
    if (!response.isButton(0))
        return std::nullopt;
    return response.text;
}

AlertResponse ModalAlertRunner::run(const AlertDescription& alert, const AlertPlacement& placement,
                                    const std::function<void()>& onDisplay)
{
    // A request made while an alert is open gets a default response: button -1 and no check box
    // states. Callers must therefore test the button before indexing the states.
    if (m_presenting) {
        logFailure(QStringLiteral("show the alert \"%1\"").arg(alert.messageText),
                   QStringLiteral("another alert is still open"));
        return AlertResponse{};
    }
    // Restores the flag on every way out, including an exception from the presenter, so later
    // alerts are not blocked.
    const QScopedValueRollback<bool> presenting(m_presenting, true);
    AlertDescription shown = alert;
    if (shown.buttons.isEmpty())
        shown.buttons = {QStringLiteral("OK")};
    AlertResponse response = m_presenter->runModal(shown, placement, onDisplay);
    // Presenters answer for every check box, so callers can index safely.
    response.checkBoxStates.resize(shown.checkBoxes.size(), false);
    // An index past the last button counts as dismissed: with two buttons, 2 becomes -1.
    if (response.buttonIndex >= shown.buttons.size())
        response.buttonIndex = -1;
    return response;
}

} // namespace quorvane
