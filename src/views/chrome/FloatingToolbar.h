#pragma once

#include "views/chrome/ChromeTypes.h"
#include "platform/time/Scheduler.h"
#include "views/chrome/PanelFrame.h"
#include "views/chrome/SpringCurve.h"

#include <QWidget>

#include <algorithm>
#include <functional>
#include <vector>

class QBoxLayout;

namespace quorvane {

class Clock;
class ToolbarButton;
class ToolbarRevealEffect;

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
        WindowAnchor anchor = WindowAnchor::Right;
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
    static QString collapseSymbol(WindowAnchor anchor, bool collapsed);

    FloatingToolbar(ToolbarHost* host, Actions actions, QWidget* parent = nullptr);
    ~FloatingToolbar() override;

    void setState(const State& state);
    State state() const { return m_state; }

    static PanelFrameStyle frameStyle(bool dark);
    // Where the bar sits inside the widget; the rest is shadow.
    QRect barRect() const;
    QMargins shadowMargins() const { return frameStyle(false).shadowMargins(); }
    // The bar's own pixels, for a shape mask without a compositor.
    QRegion barRegion() const;
    QList<ToolbarButton*> buttons() const { return m_buttons; }

    // The entrance: from 90 % of its size and clear to full size and opaque
    // about its centre, on a spring (response 0.3 s, damping 0.7). The window
    // manager plays it when the toolbar comes on screen; hiding is at once.
    static constexpr SpringCurve revealSpring{0.3, 0.7};
    static double revealScale(double progress) { return 0.9 + 0.1 * progress; }
    static double revealOpacity(double progress) { return std::clamp(progress, 0.0, 1.0); }
    void playReveal();
    // Jumps to the end state (also when hidden midway).
    void finishReveal();
    bool isRevealing() const { return m_revealTimer != 0; }
    // The spring's position now: 1 at rest.
    double revealProgress() const { return m_revealProgress; }
    // Timing of the entrance; none: the shared scheduler and clock.
    void setRevealTiming(Scheduler* scheduler, Clock* clock);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void revealTick();
    std::function<void()> actionFor(Item item) const;

    ToolbarHost* m_host;
    Actions m_actions;
    State m_state;
    QBoxLayout* m_layout;
    QList<ToolbarButton*> m_buttons;
    Scheduler* m_scheduler = nullptr;
    Clock* m_clock = nullptr;
    ToolbarRevealEffect* m_revealEffect = nullptr; // owned by the widget once set
    TimerId m_revealTimer = 0;
    double m_revealStart = 0.0;
    double m_revealProgress = 1.0;
};

} // namespace quorvane
