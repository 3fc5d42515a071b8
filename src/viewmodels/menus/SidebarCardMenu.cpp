/*
 * Builds the menu of a sidebar card from a configuration of flags, titles and callbacks, along
 * with the menu for trashed cards. Entries that do not apply are mostly disabled rather than left
 * out, so the layout stays stable; Save As is the exception. insertPresentationEntry edits a menu
 * that is already built and relies on its last entry being the one to stay last.
 */
#include "viewmodels/menus/SidebarCardMenu.h"

#include <algorithm>

namespace quorvane::SidebarCardMenu {

namespace {

// Holds its own copy of the callback, so the entry outlives the configuration, and an empty
// callback does nothing instead of throwing.
std::function<void()> guardedAction(const std::function<void()>& action)
{
    return [action] {
        if (action)
            action();
    };
}

MenuEntry sidebarItem(const char* title, const char* icon, const std::function<void()>& action, bool enabled = true)
{
    MenuEntry entry = MenuEntry::item(QString::fromLatin1(title), QString::fromLatin1(icon), guardedAction(action));
    entry.enabled = enabled;
    return entry;
}

} // namespace

MenuEntries build(const SidebarCardMenuConfiguration& config)
{
    MenuEntries menu;
    menu.push_back(sidebarItem("Open with Default App", "arrow.up.forward.app", config.onOpenDefaultApp,
                               config.hasContextFileURL));

    MenuEntries apps;
    // A disabled placeholder keeps the submenu from opening empty.
    if (config.openWithApps.empty()) {
        MenuEntry none = MenuEntry::item(QStringLiteral("No Compatible Apps"), {}, {});
        none.enabled = false;
        apps.push_back(std::move(none));
    }
    for (const SidebarCardMenuConfiguration::OpenWithApp& app : config.openWithApps) {
        // Handler and app id are copied into the lambda, since `config` and the loop's `app` may
        // be gone when the entry is clicked.
        const auto open = config.onOpenWithApp;
        MenuEntry entry = MenuEntry::item(app.name, {}, [open, id = app.id] {
            if (open)
                open(id);
        });
        entry.desktopIcon = app.icon;
        apps.push_back(std::move(entry));
    }
    MenuEntry openWith = MenuEntry::submenu(QStringLiteral("Open with"), QStringLiteral("square.grid.2x2"), std::move(apps));
    openWith.enabled = config.hasContextFileURL;
    menu.push_back(std::move(openWith));

    menu.push_back(sidebarItem("Show in Folder", "folder", config.onRevealInFinder, config.canRevealInFinder));
    MenuEntry share = MenuEntry::submenu(QStringLiteral("Share"), QStringLiteral("square.and.arrow.up"),
                                         {sidebarItem("Email", "envelope", config.onShareByEmail),
                                          sidebarItem("Copy", "doc.on.doc", config.onShareCopy)});
    share.enabled = config.canShare;
    menu.push_back(std::move(share));
    menu.push_back(MenuEntry::separator());
    menu.push_back(MenuEntry::item(config.pinTitle, config.pinImageName, guardedAction(config.onPinToTop)));
    menu.push_back(MenuEntry::separator());
    menu.push_back(sidebarItem("Rename", "pencil", config.onRename, config.canRename));
    menu.push_back(sidebarItem("Copy", "doc.on.doc", config.onCopy));
    menu.push_back(sidebarItem("Duplicate", "plus.square.on.square", config.onDuplicate));
    if (config.supportsSaveAs)
        menu.push_back(sidebarItem("Save As...", "square.and.arrow.down", config.onSaveAs));
    menu.push_back(sidebarItem("Move to Folder", "folder.badge.gearshape", config.onMoveToFolder));
    MenuEntry remove = sidebarItem("Delete", "trash", config.onDelete);
    remove.destructive = true;
    menu.push_back(std::move(remove));
    return menu;
}

void insertPresentationEntry(MenuEntries& menu, bool enabled, std::function<void()> action)
{
    MenuEntry presentation = MenuEntry::item(QStringLiteral("Presentation Mode"),
                                             QStringLiteral("play.rectangle.on.rectangle"), guardedAction(action));
    presentation.enabled = enabled;
    // Index of the last entry, which Delete holds in a menu from build(). Taking at least 1 before
    // subtracting keeps an empty menu from wrapping the unsigned size; both entries then go in at
    // 0.
    const auto at = static_cast<std::ptrdiff_t>(std::max<size_t>(menu.size(), 1) - 1);
    menu.insert(menu.begin() + at, std::move(presentation));
    // Inserting at the same index pushes Presentation Mode down by one. With 13 entries, `at` is
    // 12: the separator ends at 12, Presentation Mode at 13 and the old last entry at 14. begin()
    // is read again because the first insert may reallocate.
    menu.insert(menu.begin() + at, MenuEntry::separator());
}

MenuEntries trashMenu(std::function<void()> onRestore)
{
    return {MenuEntry::item(QStringLiteral("Restore"), QStringLiteral("arrow.uturn.backward"),
                            guardedAction(onRestore))};
}

std::pair<QString, QString> pinConfiguration(const std::vector<bool>& pinnedTargets)
{
    // std::all_of is true for an empty range, so the explicit check makes no targets give "Pin". A
    // mixed set such as {true, false} also gives "Pin"; only {true, true} and the like give
    // "Unpin".
    const bool allPinned = !pinnedTargets.empty()
        && std::all_of(pinnedTargets.begin(), pinnedTargets.end(), [](bool pinned) { return pinned; });
    if (allPinned)
        return {QStringLiteral("Unpin"), QStringLiteral("pin.slash")};
    return {QStringLiteral("Pin"), QStringLiteral("pin")};
}

} // namespace quorvane::SidebarCardMenu
