#pragma once

#include "viewmodels/menus/MenuModel.h"

#include <QPointer>
#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace quorvane {

class CanvasLayoutTools;
class Defaults;
class QorCard;
class QuorvaneViewModel;

// What a canvas menu is built from. Actions copy it, so they act on the
// context of the moment the menu was built and reach the live cards.
struct MenuContext {
    using CardList = std::vector<std::shared_ptr<QorCard>>;

    CardList cards;          // canvas cards; empty for the empty-canvas menu
    QSet<QUuid> selectedIDs; // what the menu acts on
    std::optional<QUuid> firstSelectedID;
    QPointer<QuorvaneViewModel> viewModel;
    double viewportWidth = 0;

    // Neighbours the board does not hand out itself.
    Defaults* defaults = nullptr;            // arrange direction and normalize basis
    CanvasLayoutTools* layoutTools = nullptr; // Align, Arrange, Normalize
    bool isGhostMode = false;
    std::function<void()> toggleGhostMode;
    std::function<void(const CardList&)> copyCards; // the clipboard writer

    // Members of `cards` whose id is selected, in the order of `cards`.
    CardList selectedCards() const;
};

// The four sections of the canvas menus. Each returns entries, possibly
// none; callers join them with addSection().
namespace MenuHierarchySection {
MenuEntries build(const MenuContext& context);
}
namespace MenuArrangeSection {
MenuEntries build(const MenuContext& context);
}
namespace MenuTransformSection {
MenuEntries build(const MenuContext& context);
// The sixteen group colour chips, "__clear__" last.
const QStringList& groupColorChips();
}
namespace MenuDataSection {
MenuEntries build(const MenuContext& context, std::function<void()> onPaste = {},
                  std::function<void()> onAddFiles = {});
}

// The menus built from the sections.
namespace CanvasMenus {
// A right click on one card: Hierarchy, then Transform and Data unless it is locked.
MenuEntries cardMenu(const MenuContext& context);
// A right click on the selection.
MenuEntries selectionMenu(const MenuContext& context);
// A right click on the background; paste and add-files place at the click.
MenuEntries backgroundMenu(const MenuContext& context, std::function<void()> onPaste,
                           std::function<void()> onAddFiles);
}

} // namespace quorvane
