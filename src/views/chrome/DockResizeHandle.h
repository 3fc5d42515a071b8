#pragma once

#include "views/chrome/ChromeTypes.h"

#include <QPointF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class ScheduledTimer;
class Scheduler;

// What the resize handle asks of the window manager.
class DockResizeHost {
public:
    virtual ~DockResizeHost() = default;
    virtual bool isResizing() const = 0;
    virtual void setIsResizing(bool resizing) = 0;
    virtual void setIsMainWindowResizing(bool resizing) = 0;
    // The main window's size, none without one.
    virtual std::optional<QSizeF> mainWindowSize() const = 0;
    // Keeps only the latest request and applies it at most once per event-loop
    // turn, clamped to the dock's limits.
    virtual void scheduleDockSizeUpdate(double size) = 0;
    // The request not applied yet, cleared.
    virtual std::optional<double> takePendingDockSize() = 0;
    virtual void setDockSize(double size) = 0;
    virtual void saveWindowState() = 0;
};

// The strip on the docked window's inner edge that makes the dock thicker
// or thinner. Every request is measured from where the drag began, so
// overshooting a limit and coming back leaves no offset. A gradient bar
// marks it while hovered.
class DockResizeHandle : public QWidget {
    Q_OBJECT
public:
    // The side of the dock window the handle lies on.
    enum class Edge { top, leading, bottom, trailing };

    struct Placement {
        Qt::Orientation orientation; // Horizontal: a strip running left to right
        Edge edge;
        QPoint shift; // towards the screen's interior
    };

    static constexpr int thickness = 15;
    static constexpr double fadeSeconds = 0.15;

    static Placement placement(WindowAnchor anchor);
    // The thickness change for a pointer moved from `start` to `current`
    // (global coordinates, y down): positive makes the dock thicker.
    static double dragChange(Edge edge, QPointF start, QPointF current);

    // `host` may be null (nothing is resized then); `scheduler` null means the shared one.
    DockResizeHandle(Qt::Orientation orientation, Edge edge, DockResizeHost* host, Scheduler* scheduler = nullptr,
                     QWidget* parent = nullptr);
    ~DockResizeHandle() override;

    void setPlacement(Qt::Orientation orientation, Edge edge);
    Qt::Orientation orientation() const { return m_orientation; }
    Edge edge() const { return m_edge; }
    void setHost(DockResizeHost* host) { m_host = host; }
    // A right click on the handle shows the sidebar's menu at a global point;
    // none: the click goes on to the window.
    void setContextMenuHandler(std::function<void(QPoint)> show) { m_showMenu = std::move(show); }

    bool isHovered() const { return m_hovered; }
    bool isDragging() const { return m_dragStartSize.has_value(); }
    // 0 hidden … 1 fully shown; fades over fadeSeconds.
    double highlightOpacity() const { return m_highlight; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void setHovered(bool hovered);
    void stepFade();

    Qt::Orientation m_orientation;
    Edge m_edge;
    DockResizeHost* m_host;
    std::unique_ptr<ScheduledTimer> m_fade;
    bool m_hovered = false;
    double m_highlight = 0;
    std::optional<double> m_dragStartSize;
    std::optional<QPointF> m_startPointer;
    std::function<void(QPoint)> m_showMenu;
};

} // namespace quorvane
