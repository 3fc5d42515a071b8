#pragma once

#include "app/SidebarGrid.h"

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QMenu;
class QPropertyAnimation;

namespace quorvane {

class QuorvaneViewModel;
class ShellWindows;

// The content of the main window inside the root view: the sidebar card
// grid, in floating mode an 18-point drag strip along the top that shows
// while the pointer is over the window, and over the grid the board-file
// drop overlay while a board file is dragged over the sidebar.
class MainLayout final : public QWidget {
    Q_OBJECT

public:
    static constexpr int dragStripHeight = 18;
    static constexpr int fadeMs = 200;

    MainLayout(QuorvaneViewModel& board, ShellWindows& windows, const SidebarGridFactory& gridFactory,
               QWidget* parent = nullptr);

    QWidget* grid() const { return m_grid; }
    QWidget* dragStrip() const { return m_strip; }
    QWidget* dropOverlay() const { return m_overlay; }
    bool isHovering() const { return m_hovering; }
    // Fills the menu a right click on the window shows.
    void setContextMenuFiller(std::function<void(QMenu&)> filler) { m_fillContextMenu = std::move(filler); }
    const std::function<void(QMenu&)>& contextMenuFiller() const { return m_fillContextMenu; }
    // Shows that menu at a global point; false without a filler.
    bool showContextMenu(QPoint globalPos);
    // The strip's current opacity (0 hidden, 1 shown).
    double stripOpacity() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void syncWithWindows();
    void setHovering(bool hovering);
    void layoutChildren();

    QuorvaneViewModel& m_board;
    ShellWindows& m_windows;
    QWidget* m_grid = nullptr;
    QWidget* m_strip = nullptr;
    QWidget* m_overlay = nullptr;
    QGraphicsOpacityEffect* m_stripOpacity = nullptr;
    QPropertyAnimation* m_stripFade = nullptr;
    bool m_hovering = false;
    std::function<void(QMenu&)> m_fillContextMenu;
};

} // namespace quorvane
