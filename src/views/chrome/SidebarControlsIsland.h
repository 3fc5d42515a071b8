#pragma once

#include "views/chrome/ChromeTypes.h"
#include "views/chrome/PanelFrame.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;

namespace quorvane {

class SidebarExplorerButton;
class SidebarIconButton;

// The small bar beside the toolbar that opens the sidebar's side panels and
// the search panel: the explorer button, then Sort, Filter and Search. The
// window manager sizes it to sizeHint(), places barRect(), and passes the
// state on every placement; hovering it counts as hovering the toolbar.
class SidebarControlsIsland : public QWidget {
    Q_OBJECT
public:
    struct State {
        ToolbarOrientation orientation = ToolbarOrientation::horizontal;
        WindowAnchor anchor = WindowAnchor::Right;
        QString explorerTitle;
        QString explorerSymbol = QStringLiteral("tray.full");
        QColor explorerTint;
        // A folder's own colour; invalid elsewhere and for a folder without one.
        QColor explorerFolderColor;
        bool hasActiveSidebarFilters = false;
        std::optional<SidebarPanelKind> activePanel;
        bool isSearchPresented = false;
        bool hasSearchQuery = false;
        bool operator==(const State&) const = default;
    };

    struct Actions {
        // Opens the kind, switches to it, or closes it when it is the open one.
        std::function<void(SidebarPanelKind)> toggleSidebarPanel;
        // Closes the open side panel.
        std::function<void()> closeSidebarPanel;
        std::function<void()> presentSearch;
        // Applies the typed draft and closes the search panel.
        std::function<void()> commitAndDismissSearch;
    };

    SidebarControlsIsland(ToolbarHost* host, Actions actions, QWidget* parent = nullptr);

    // Moving the dock to another edge closes an open side panel (not at the
    // first state the island is given).
    void setState(const State& state);
    State state() const { return m_state; }
    // A new appearance: the symbols take the theme's text colour again.
    void refreshTheme() { apply(); }

    static PanelFrameStyle frameStyle(bool dark);
    QRect barRect() const;
    QMargins shadowMargins() const { return frameStyle(false).shadowMargins(); }
    QRegion barRegion() const;

    SidebarExplorerButton* explorerButton() const { return m_explorer; }
    SidebarIconButton* sortButton() const { return m_sort; }
    SidebarIconButton* filterButton() const { return m_filter; }
    SidebarIconButton* searchButton() const { return m_search; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void apply();
    QColor accentColor() const;

    ToolbarHost* m_host;
    Actions m_actions;
    State m_state;
    bool m_hasState = false;
    QBoxLayout* m_layout;
    SidebarExplorerButton* m_explorer;
    SidebarIconButton* m_sort;
    SidebarIconButton* m_filter;
    SidebarIconButton* m_search;
};

} // namespace quorvane
