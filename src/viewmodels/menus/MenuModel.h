#pragma once

#include <QKeySequence>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace quorvane {

// One entry of a context menu, described without widgets so that which
// entries show, and whether they are enabled, is tested without a display.
// The QMenu adapter turns it into actions; `icon` is a key of the icon map.
struct MenuEntry {
    enum class Kind {
        action,      // title, icon, shortcut, `action`
        submenu,     // title, icon and `children`
        separator,
        segmented,   // `segments`, `selectedSegment`, `onSegment`; the menu stays open
        colorGrid,   // `chips`, `selectedChip`, `onChip`; the whole menu closes after a pick
    };

    Kind kind = Kind::action;
    QString title;
    QString icon;
    // Another application's icon as its desktop entry names it (a theme
    // icon name or a file path); used when `icon` is empty.
    QString desktopIcon;
    QKeySequence shortcut;
    bool enabled = true;
    bool destructive = false; // drawn in red ("Delete")
    bool checked = false;     // shown in the on state
    std::function<void()> action;
    std::vector<MenuEntry> children;

    QStringList segments;
    int selectedSegment = 0;
    int width = 0;
    std::function<void(int index)> onSegment;

    QStringList chips; // colour texts; "__clear__" stands for no colour
    std::optional<QString> selectedChip;
    std::function<void(std::optional<QString> color)> onChip;

    static MenuEntry item(QString title, QString icon, std::function<void()> action, QKeySequence key = {})
    {
        MenuEntry entry;
        entry.title = std::move(title);
        entry.icon = std::move(icon);
        entry.action = std::move(action);
        entry.shortcut = std::move(key);
        return entry;
    }
    static MenuEntry submenu(QString title, QString icon, std::vector<MenuEntry> children)
    {
        MenuEntry entry;
        entry.kind = Kind::submenu;
        entry.title = std::move(title);
        entry.icon = std::move(icon);
        entry.children = std::move(children);
        return entry;
    }
    static MenuEntry separator()
    {
        MenuEntry entry;
        entry.kind = Kind::separator;
        return entry;
    }
};

using MenuEntries = std::vector<MenuEntry>;

// Appends a section: nothing for an empty one; otherwise one separator
// first when the menu already holds entries.
void addSection(MenuEntries& menu, MenuEntries section);

} // namespace quorvane
