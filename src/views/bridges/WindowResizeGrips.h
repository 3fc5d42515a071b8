#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

namespace quorvane {

// Thin grips along the edges and corners of a frameless window: pressing one
// asks the window manager for its own resize; where it does not carry it out
// the motion keeps reaching the grip, which resizes the window by hand.
class WindowResizeGrips : public QObject {
    Q_OBJECT

public:
    struct Actions {
        // A press on a grip, its button still held at the server: the
        // system resize is asked for here.
        std::function<void(Qt::Edges)> begin;
        // The size the window may take, for the manual resize.
        std::function<QSize(QSize)> constrain;
    };

    WindowResizeGrips(QWidget* window, Actions actions);
    ~WindowResizeGrips() override;

    static constexpr int thickness = 6;
    static constexpr int cornerLength = 14;

    // The grip of an edge or corner (Qt::TopEdge | Qt::LeftEdge ...).
    QWidget* grip(Qt::Edges edges) const;

    // The frame a manual resize from `start` gives for a pointer moved by `delta`.
    static QRect resized(const QRect& start, Qt::Edges edges, QPoint delta, const std::function<QSize(QSize)>& constrain);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Grip;
    void place();

    QPointer<QWidget> m_window;
    Actions m_actions;
    std::array<QPointer<Grip>, 8> m_grips;
};

} // namespace quorvane
