#pragma once

#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>



namespace quorvane {

// A region that owns the right mouse button: a right click without movement
// opens the menu it builds on demand (at the release), a right-button drag
// of more than 3 points is reported as movement instead. Left clicks,
// hovering and the wheel go to the widgets beneath it (it is transparent
// for them), so it can lie over a grid cell.
class RightClickDragArea : public QWidget {
    Q_OBJECT

public:
    static constexpr double dragThreshold = 3.0;

    struct Handlers {
        std::function<void(QSizeF)> onDrag; // the movement of one drag event
        std::function<void()> onEnd;        // a right-button drag ended
        std::function<QMenu*()> menuBuilder; // none, or returning none: no menu
    };

    explicit RightClickDragArea(QWidget* parent = nullptr);
    void setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }

    // Installs the area on `target`: right-button events of the target are
    // handled here, everything else is left to it.
    void watch(QWidget* target);

    bool isDragging() const { return m_dragging; }
    // The last menu it popped up (it deletes itself when closed).
    QMenu* lastMenu() const { return m_lastMenu; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handle(QEvent* event, const QPoint& globalPosition);

    Handlers m_handlers;
    std::optional<QPoint> m_start;
    QPoint m_last;
    bool m_dragging = false;
    QPointer<QMenu> m_lastMenu;
};

// The capture overlays' cursor: a 22-pixel camera with the hot spot in its
// centre, drawn by us; the arrow when it cannot be drawn.
QCursor cameraCursor();

} // namespace quorvane
