#pragma once

#include "views/chrome/ChromeTypes.h"
#include "views/chrome/PanelFrame.h"

#include <QWidget>

#include <functional>
#include <vector>

class QBoxLayout;

namespace quorvane {

class ToolbarButton;

// The bar of application-wide actions beside the main sidebar window. The
// window manager owns the panel it lives in: it passes the state below on
// every placement, sizes the panel to sizeHint() and places barRect() next
// to the main window. The bar reports hovering through the host and never
// shows or hides itself.
class FloatingToolbar : public QWidget {
    Q_OBJECT
public:
    struct State {
        bool isPreviewVisible = false;
        bool isGhostMode = false;
        bool isDockMode = true; // else floating
        ScreenEdge anchor = ScreenEdge::right;
        bool isDockCollapsed = false;
        ToolbarOrientation orientation = ToolbarOrientation::vertical;
        bool operator==(const State&) const = default;
    };

    struct Actions {
        std::function<void()> addFiles;
        std::function<void()> pasteFromClipboard;
        std::function<void()> toggleCanvasMode;
        std::function<void()> toggleGhostMode;
        std::function<void()> toggleSidebarMode; // dock <-> floating
        std::function<void()> presentPositionMenu;
        std::function<void()> showSettings;
        std::function<void()> toggleDockCollapse;
    };

    enum class ItemColor { standard, gray, red };
    enum class Item { addFiles, paste, canvas, ghost, sidebarMode, position, settings, collapse };
    struct ItemLook {
        Item item;
        QString symbol;
        bool enabled = true;
        ItemColor color = ItemColor::standard;
        bool dismissesToolbar = true;
    };

    // The buttons for a state, in order: six while floating, eight docked.
    static std::vector<ItemLook> items(const State& state);
    static QString collapseSymbol(ScreenEdge anchor, bool collapsed);

    FloatingToolbar(ToolbarHost* host, Actions actions, QWidget* parent = nullptr);

    void setState(const State& state);
    State state() const { return m_state; }
    // A new appearance: recolour from scratch, hover fills start over.
    void refreshTheme();

    static PanelFrameStyle frameStyle(bool dark);
    // Where the bar sits inside the widget; the rest is shadow.
    QRect barRect() const;
    QMargins shadowMargins() const { return frameStyle(false).shadowMargins(); }
    // The bar's own pixels, for a shape mask without a compositor.
    QRegion barRegion() const;
    QList<ToolbarButton*> buttons() const { return m_buttons; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void rebuild();
    std::function<void()> actionFor(Item item) const;

    ToolbarHost* m_host;
    Actions m_actions;
    State m_state;
    QBoxLayout* m_layout;
    QList<ToolbarButton*> m_buttons;
};

} // namespace quorvane
