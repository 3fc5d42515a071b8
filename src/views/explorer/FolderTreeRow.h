#pragma once

#include "views/explorer/FolderTreeDisplay.h"
#include "views/panels/SidePanelTheme.h"

#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;
class QMimeData;

namespace quorvane {

class QuorvaneViewModel;
class Scheduler;

// One folder of the explorer tree: chevron, icon, name and card count. A
// click shows the folder, a double click right of the chevron folds it, a
// drag moves it, and folders and sidebar cards dropped on it are filed in it.
class FolderTreeRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 24;
    static constexpr double dragExpirySeconds = 30.0;

    struct Actions {
        std::function<void()> select;
        std::function<void()> toggleCollapse;
        std::function<void()> requestDelete;
        // Shows the folder's images; the menu item is disabled without it.
        std::function<void(const std::vector<QUuid>&)> present;
        // Around the nested drag and menu loops: the host must keep the row alive.
        std::function<void(bool)> busy;
    };

    FolderTreeRow(QuorvaneViewModel& viewModel, Scheduler& scheduler, FolderDisplayFolder item, bool isCollapsed,
                  bool isSelected, int cardCount, Actions actions, QWidget* parent = nullptr);

    qint64 folderID() const;
    bool isDropTargeted() const { return m_isDropTargeted; }
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    void setTheme(const SidePanelTheme& theme);

    // The drag's data: the folder payload and the number as text.
    static std::unique_ptr<QMimeData> folderDragMimeData(qint64 folderID);
    // Marks the drag in the board and clears the mark after the expiry
    // when no drop target took it.
    void beginFolderDrag();
    // The three drop handlers in order; false when none took the drop.
    bool handleDrop(const QMimeData* mime, bool fromThisProcess);
    // Where a double click starts toggling: right of the padding and chevron.
    double excludedLeadingWidth() const { return m_item.depth * 18.0 + 20.0; }
    std::unique_ptr<QMenu> buildContextMenu();

    QSize sizeHint() const override { return {300, rowHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool handleFolderDrop(const QMimeData* mime, bool fromThisProcess);
    bool handleInternalSidebarCardDrop(const QMimeData* mime);
    bool handleCardDrop(const QMimeData* mime, bool fromThisProcess);
    QRectF chevronRect() const;
    void startDrag();

    QuorvaneViewModel& m_viewModel;
    Scheduler& m_scheduler;
    FolderDisplayFolder m_item;
    bool m_isCollapsed;
    bool m_isSelected;
    int m_cardCount;
    Actions m_actions;
    SidePanelTheme m_theme;
    bool m_isDropTargeted = false;
    QPoint m_pressPosition;
    bool m_pressed = false;
};

} // namespace quorvane
