/*
 * Turns folder questions into alert descriptions and the answers into optional results, where no
 * value means the first button was not pressed. The rename and delete questions take the runner's
 * modal path and the depth notice its direct one; no folder is changed here.
 */
#include "viewmodels/folders/FolderDialogs.h"

#include "viewmodels/folders/ModalAlertRunner.h"

namespace quorvane::FolderDialogs {

std::optional<QString> askFolderName(ModalAlertRunner& alerts, const QString& currentName)
{
    return alerts.presentRenamePrompt(QStringLiteral("Rename Folder"),
                                      QStringLiteral("Enter a new name for \"%1\".").arg(currentName), currentName);
}

std::optional<DeleteFolderChoice> askDeleteFolder(ModalAlertRunner& alerts, const QString& folderName)
{
    AlertDescription alert;
    alert.style = AlertDescription::Style::warning;
    alert.messageText = QStringLiteral("Delete Folder");
    alert.informativeText = QStringLiteral("Delete \"%1\"?").arg(folderName);
    alert.buttons = {QStringLiteral("Delete"), QStringLiteral("Cancel")};
    alert.checkBoxes = {{QStringLiteral("Delete cards too"), false}, {QStringLiteral("Delete subfolders too"), false}};
    const AlertResponse response = alerts.presentModalAlert(alert);
    // Cancel, a dismissed alert and one the runner refused all end here. The check box states are
    // read only after this test, because a refused alert returns none of them.
    if (!response.isButton(0))
        return std::nullopt;
    return DeleteFolderChoice{response.checkBoxStates.at(0), response.checkBoxStates.at(1)};
}

void presentMaxFolderDepthAlert(ModalAlertRunner& alerts)
{
    AlertDescription alert;
    alert.style = AlertDescription::Style::warning;
    alert.messageText = QStringLiteral("Cannot Create Subfolder");
    alert.informativeText = QStringLiteral("Folders can only be nested up to 6 levels deep.");
    alert.buttons = {QStringLiteral("OK")};
    alerts.presentDirect(alert);
}

} // namespace quorvane::FolderDialogs
