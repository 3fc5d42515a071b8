#pragma once

#include <QPoint>
#include <QWidget>

#include <optional>

namespace quorvane {

// A region in which pressing the left button and dragging moves the window:
// the window manager's own move where it carries it out, else a manual move.
// A click already let go when its press is handled moves nothing.
class WindowDragArea : public QWidget {
    Q_OBJECT

public:
    explicit WindowDragArea(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<QPoint> m_manualGrab; // pointer offset inside the window
    bool m_grabbed = false;
};

} // namespace quorvane
