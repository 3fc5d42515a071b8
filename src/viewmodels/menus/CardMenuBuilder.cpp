/*
 * Builds the sidebar's right-click menus and prepares the context for the menu of one canvas card.
 * Both public sidebar functions go through sidebarMenu, whose two flags decide on the note entry
 * and the background variant. State is read only while the menu is being built, so a menu has to
 * be built again to show a changed anchor or dock mode. The callbacks are copied into the entries
 * and run later, when an entry is triggered. The canvas card menu only fills in a MenuContext and
 * leaves the entries to CanvasMenus.
 */
#include "viewmodels/menus/CardMenuBuilder.h"

#include "models/QorCard.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/menus/CanvasMenuSections.h"

namespace quorvane::CardMenuBuilder {

namespace {

using Anchor = SidebarMenuState::Anchor;

// Copies the callback, so the entry does not depend on the SidebarMenuActions it came from.
// Calling an empty std::function throws std::bad_function_call; the check inside the wrapper turns
// that case into a click without effect.
std::function<void()> orNothing(const std::function<void()>& action)
{
    return [action] {
        if (action)
            action();
    };
}

// Keys the main window's key handling answers (Ctrl+D, Ctrl+B).
QKeySequence windowKey(Qt::Key key, Qt::KeyboardModifiers extra = {})
{
    return QKeySequence(QKeyCombination(Qt::ControlModifier | extra, key));
}

MenuEntries sidebarMenu(const SidebarMenuState& state, const SidebarMenuActions& actions, bool includeNewNote,
                        bool background)
{
    // Capturing the state by reference is fine here because the lambda runs only during the build
    // and is not stored in an entry.
    const auto boundKey = [&state](const char* command) {
        return state.commandKey ? state.commandKey(QString::fromLatin1(command)) : QKeySequence();
    };
    MenuEntries menu;
    menu.push_back(MenuEntry::item(QStringLiteral("Add Files"), QStringLiteral("plus"), orNothing(actions.addFiles),
                                   boundKey("addFiles")));
    menu.push_back(MenuEntry::item(QStringLiteral("Paste from Clipboard"), QStringLiteral("arrow.up.document"),
                                   orNothing(actions.pasteFromClipboard), boundKey("paste")));
    // The separator belongs to the condition: without New Note, the one added below would
    // otherwise follow it directly.
    if (includeNewNote) {
        menu.push_back(MenuEntry::separator());
        menu.push_back(MenuEntry::item(QStringLiteral("New Note"), QStringLiteral("square.and.pencil"),
                                       orNothing(actions.newNote)));
    }
    menu.push_back(MenuEntry::separator());
    menu.push_back(MenuEntry::item(background ? QStringLiteral("Toggle Canvas Mode") : QStringLiteral("Canvas Mode"),
                                   QStringLiteral("square.grid.2x2"), orNothing(actions.toggleCanvasMode),
                                   boundKey("toggleCanvasMode")));
    // Title and icon name the mode the click leads to, not the current one: a docked sidebar
    // offers "Switch to Floating".
    menu.push_back(MenuEntry::item(state.docked ? QStringLiteral("Switch to Floating") : QStringLiteral("Switch to Dock"),
                                   state.docked ? QStringLiteral("macwindow") : QStringLiteral("sidebar.left"),
                                   orNothing(actions.toggleSidebarMode), windowKey(Qt::Key_D)));
    // Anchor and collapse entries appear only while docked; a floating sidebar gets Reset Position
    // in their place.
    if (state.docked) {
        struct AnchorRow {
            Anchor anchor;
            const char* title;
            const char* icon;
            const char* command;
        };
        const AnchorRow rows[] = {
            {Anchor::top, "Top", "rectangle.topthird.inset.filled", "positionTop"},
            {Anchor::bottom, "Bottom", "rectangle.bottomthird.inset.filled", "positionBottom"},
            {Anchor::left, "Left", "sidebar.left", "positionLeft"},
            {Anchor::right, "Right", "sidebar.right", "positionRight"},
        };
        MenuEntries anchors;
        // A local copy lets each row's lambda hold the callback by value; a reference to `actions`
        // could dangle by the time the row is clicked.
        const auto setAnchor = actions.setAnchor;
        for (const AnchorRow& row : rows) {
            const bool current = row.anchor == state.anchor;
            const Anchor anchor = row.anchor;
            // The two menus mark the current anchor differently. With the anchor at left, the
            // context menu swaps the Left row's icon for "checkmark" and leaves `checked` false,
            // while the background menu keeps "sidebar.left" and sets `checked`.
            MenuEntry entry = MenuEntry::item(
                QString::fromLatin1(row.title),
                current && !background ? QStringLiteral("checkmark") : QString::fromLatin1(row.icon),
                [setAnchor, anchor] {
                    if (setAnchor)
                        setAnchor(anchor);
                },
                background ? QKeySequence() : boundKey(row.command));
            entry.checked = current && background;
            anchors.push_back(std::move(entry));
        }
        menu.push_back(MenuEntry::submenu(QStringLiteral("Display Position"), QStringLiteral("location.circle"),
                                          std::move(anchors)));
        menu.push_back(MenuEntry::item(state.dockCollapsed ? QStringLiteral("Expand Sidebar")
                                                           : QStringLiteral("Collapse Sidebar"),
                                       collapseChevron(state.anchor, state.dockCollapsed),
                                       orNothing(actions.toggleDockCollapse), windowKey(Qt::Key_B)));
    } else {
        menu.push_back(MenuEntry::item(QStringLiteral("Reset Position"), QStringLiteral("arrow.counterclockwise"),
                                       orNothing(actions.resetWindowPosition)));
    }
    menu.push_back(MenuEntry::separator());
    menu.push_back(MenuEntry::item(QStringLiteral("Settings"), QStringLiteral("gear"), orNothing(actions.showSettings),
                                   boundKey("settings")));
    menu.push_back(MenuEntry::item(QStringLiteral("Quit"), QStringLiteral("power"), orNothing(actions.quit),
                                   boundKey("quit")));
    return menu;
}

} // namespace

// The chevron points the way the sidebar's edge will move: towards the anchored side to collapse,
// away from it to expand. For the right anchor that is "chevron.right" while expanded and
// "chevron.left" once collapsed.
QString collapseChevron(Anchor anchor, bool collapsed)
{
    switch (anchor) {
    case Anchor::top: return collapsed ? QStringLiteral("chevron.down") : QStringLiteral("chevron.up");
    case Anchor::bottom: return collapsed ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
    case Anchor::left: return collapsed ? QStringLiteral("chevron.right") : QStringLiteral("chevron.left");
    case Anchor::right: return collapsed ? QStringLiteral("chevron.left") : QStringLiteral("chevron.right");
    }
    // Reached only by a value outside the four enumerators. The switch has no default, so
    // compilers can warn when a new anchor is not handled.
    return QStringLiteral("chevron.right");
}

MenuEntries sidebarContextMenu(const SidebarMenuState& state, const SidebarMenuActions& actions, bool includeNewNote)
{
    return sidebarMenu(state, actions, includeNewNote, false);
}

MenuEntries sidebarBackgroundMenu(const SidebarMenuState& state, const SidebarMenuActions& actions)
{
    return sidebarMenu(state, actions, false, true);
}

// `base` is taken by value, so the overwrites below do not touch the caller's context. A null card
// yields an empty menu before its id is read.
MenuEntries canvasCardMenu(const std::shared_ptr<QorCard>& card, QuorvaneViewModel& viewModel, double viewportWidth,
                           MenuContext base)
{
    if (!card)
        return {};
    base.cards = viewModel.canvasCards();
    // The menu acts on the clicked card alone, whatever selection `base` carried. Both selection
    // fields must name the same card.
    base.selectedIDs = {card->id()};
    base.firstSelectedID = card->id();
    base.viewModel = &viewModel;
    base.viewportWidth = viewportWidth;
    return CanvasMenus::cardMenu(base);
}

} // namespace quorvane::CardMenuBuilder
