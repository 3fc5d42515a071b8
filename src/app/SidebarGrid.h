#pragma once

#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvane {

class QorCard;
class QuorvaneViewModel;
class ShellWindows;

// What the main layout gives the sidebar card grid, and the grid's one
// entry point: the card views build the real grid; the layout only makes it
// through this factory.
struct SidebarGridInputs {
    QuorvaneViewModel* board = nullptr;
    ShellWindows* windows = nullptr;
    // Opens a card in the shared preview (not in edit mode, recording access).
    std::function<void(const std::shared_ptr<QorCard>&)> onSelect;
};

using SidebarGridFactory = std::function<QWidget*(const SidebarGridInputs& inputs, QWidget* parent)>;

// The grid the layout shows until the card views' grid is wired in: the
// sidebar cards by name and kind, selectable, opened with a double click.
QWidget* makeStandInSidebarGrid(const SidebarGridInputs& inputs, QWidget* parent);

// The cards the sidebar shows: image, video, text and palette cards, in
// order; comment and group cards are left out.
std::vector<std::shared_ptr<QorCard>> sidebarCardList(const std::vector<std::shared_ptr<QorCard>>& cards);

} // namespace quorvane
