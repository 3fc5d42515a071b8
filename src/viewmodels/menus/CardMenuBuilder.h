#pragma once

#include "viewmodels/menus/MenuModel.h"

#include <functional>
#include <memory>

namespace quorvane {

class QorCard;
class QuorvaneViewModel;
struct MenuContext;

// What the sidebar menus show, read from the window manager each time a menu
// is built.
struct SidebarMenuState {
    enum class Anchor { top, bottom, left, right };
    bool docked = true; // else floating
    Anchor anchor = Anchor::right;
    bool dockCollapsed = false;
    // The key of an application command by its id, from the table that binds
    // it; none shows no key for those entries.
    std::function<QKeySequence(const QString& command)> commandKey;
};

// What the sidebar menus do; an action left empty does nothing.
struct SidebarMenuActions {
    std::function<void()> addFiles;
    std::function<void()> pasteFromClipboard;
    std::function<void()> newNote;
    std::function<void()> toggleCanvasMode;
    std::function<void()> toggleSidebarMode;
    std::function<void(SidebarMenuState::Anchor)> setAnchor;
    std::function<void()> toggleDockCollapse;
    std::function<void()> resetWindowPosition;
    std::function<void()> showSettings;
    std::function<void()> quit;
};

// The right-click menus of the sidebar and of one canvas card.
namespace CardMenuBuilder {

// The sidebar card area's menu; the current anchor shows a check mark symbol.
MenuEntries sidebarContextMenu(const SidebarMenuState& state, const SidebarMenuActions& actions, bool includeNewNote);
// The same commands for the dock's background: "Toggle Canvas Mode", no
// "New Note", the current anchor in the on state, anchors without shortcuts.
MenuEntries sidebarBackgroundMenu(const SidebarMenuState& state, const SidebarMenuActions& actions);

// "chevron.up" and the like for the collapse entry.
QString collapseChevron(SidebarMenuState::Anchor anchor, bool collapsed);

// A right click on one canvas card: its Hierarchy section, then Transform
// and Data unless it is locked. `base` brings the neighbours (layout tools,
// settings, ghost mode, clipboard); its cards and selection are replaced.
MenuEntries canvasCardMenu(const std::shared_ptr<QorCard>& card, QuorvaneViewModel& viewModel,
                           double viewportWidth, MenuContext base);

} // namespace CardMenuBuilder

} // namespace quorvane
