#pragma once

#include <QEvent>
#include <QPoint>
#include <QWidget>

#include <optional>

class QMouseEvent;

namespace quorvane {

// Sent to a window whose move a press handed to the window manager, which
// may tell the window where it went only once the move is over.
QEvent::Type windowMoveStartedEvent();

// Moves a widget's window while the left button is held: the window
// manager's own move where it carries it out, else a manual move. A click
// already let go when its press is handled moves nothing.
class WindowDragGesture {
public:
    // A left press in `widget`, which takes the pointer for a manual move.
    void press(QWidget* widget, const QMouseEvent* event);
    // Whether the motion belonged to a drag begun here.
    bool move(QWidget* widget, const QMouseEvent* event);
    // Whether a drag begun here ended.
    bool release(QWidget* widget);
    bool isActive() const { return m_manualGrab.has_value(); }

private:
    std::optional<QPoint> m_manualGrab; // pointer offset inside the window
    bool m_grabbed = false;
};

// A region in which pressing the left button and dragging moves the window.
class WindowDragArea : public QWidget {
    Q_OBJECT

public:
    explicit WindowDragArea(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    WindowDragGesture m_gesture;
};

} // namespace quorvane
