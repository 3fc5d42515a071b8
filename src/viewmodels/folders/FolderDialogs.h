#pragma once

#include <QString>

#include <optional>

namespace quorvane {

class ModalAlertRunner;

// The questions the folder operations ask the user.
namespace FolderDialogs {

// "Rename Folder": the entered text (untrimmed) or none when cancelled.
std::optional<QString> askFolderName(ModalAlertRunner& alerts, const QString& currentName);

struct DeleteFolderChoice {
    bool deleteCards = false;
    bool deleteDescendants = false;
};

// "Delete Folder" with its two check boxes; none unless "Delete" was pressed.
std::optional<DeleteFolderChoice> askDeleteFolder(ModalAlertRunner& alerts, const QString& folderName);

// "Cannot Create Subfolder", shown directly.
void presentMaxFolderDepthAlert(ModalAlertRunner& alerts);

} // namespace FolderDialogs

} // namespace quorvane
