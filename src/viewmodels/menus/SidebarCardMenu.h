#pragma once

#include "viewmodels/menus/MenuModel.h"

#include <functional>
#include <vector>

namespace quorvane {

// Everything the sidebar grid's card menu is built from: what is possible
// for the right-clicked card (or the selection it belongs to) and what each
// entry does. An action left empty does nothing.
struct SidebarCardMenuConfiguration {
    struct OpenWithApp {
        QString id;   // what `onOpenWithApp` receives
        QString name; // the title
        QString icon; // the application's desktop icon (theme name or file path)
    };

    bool supportsSaveAs = false;    // exactly one target
    bool hasContextFileURL = false; // the primary card has a file to open
    bool canRevealInFinder = false;
    bool canShare = false;
    bool canRename = false;
    QString pinTitle = QStringLiteral("Pin");
    QString pinImageName = QStringLiteral("pin");
    std::vector<OpenWithApp> openWithApps;

    std::function<void()> onOpenDefaultApp;
    std::function<void(const QString& appID)> onOpenWithApp;
    std::function<void()> onRevealInFinder;
    std::function<void()> onShareByEmail;
    std::function<void()> onShareCopy;
    std::function<void()> onPinToTop;
    std::function<void()> onRename;
    std::function<void()> onCopy;
    std::function<void()> onDuplicate;
    std::function<void()> onSaveAs;
    std::function<void()> onMoveToFolder;
    std::function<void()> onDelete;
};

namespace SidebarCardMenu {

// The card menu, "Delete" last and drawn in red. Share is a submenu of what
// the desktop offers: e-mail and the clipboard.
MenuEntries build(const SidebarCardMenuConfiguration& configuration);

// Adds "Presentation Mode" and a separator just before the last entry
// ("Delete"), for a right click on two or more cards.
void insertPresentationEntry(MenuEntries& menu, bool enabled, std::function<void()> action);

// The single entry of a card's menu in the Trash view.
MenuEntries trashMenu(std::function<void()> onRestore);

// "Pin" / "Unpin" and their symbols: "Unpin" only when every target is pinned.
std::pair<QString, QString> pinConfiguration(const std::vector<bool>& pinnedTargets);

} // namespace SidebarCardMenu

} // namespace quorvane
