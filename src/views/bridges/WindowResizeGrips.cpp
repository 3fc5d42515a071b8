/*
 * Lays eight invisible child widgets over a window's edges and corners and turns presses on them
 * into resizes. A press records the pointer and the window's geometry, then calls the begin
 * action; if motion with the button held still arrives, the grip grabs the mouse and computes each
 * new frame from that recorded start. An event filter on the window puts the grips back in place
 * and on top when the window is resized or gains a child.
 */
#include "views/bridges/WindowResizeGrips.h"

#include "platform/x11/X11PointerWatcher.h"

#include <QEvent>
#include <QMouseEvent>

#include <algorithm>

namespace quorvane {

namespace {

// Clockwise from the top left corner; the constructor makes one grip per entry, so the count must
// match the size of m_grips.
constexpr std::array<Qt::Edges, 8> kEdges = {
    Qt::TopEdge | Qt::LeftEdge,  Qt::Edges(Qt::TopEdge),    Qt::TopEdge | Qt::RightEdge,
    Qt::Edges(Qt::RightEdge),    Qt::BottomEdge | Qt::RightEdge, Qt::Edges(Qt::BottomEdge),
    Qt::BottomEdge | Qt::LeftEdge, Qt::Edges(Qt::LeftEdge),
};

Qt::CursorShape cursorFor(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        // Top left and bottom right share the diagonal that falls to the right; the other two
        // corners take the rising one.
        const bool falling = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

} // namespace

class WindowResizeGrips::Grip final : public QWidget {
public:
    Grip(Qt::Edges edges, WindowResizeGrips* owner, QWidget* parent) : QWidget(parent), m_edges(edges), m_owner(owner)
    {
        setObjectName(QStringLiteral("WindowResizeGrip"));
        setCursor(cursorFor(edges));
        // Invisible: the content shows through.
        setAttribute(Qt::WA_NoSystemBackground);
    }
    Qt::Edges edges() const { return m_edges; }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        // Both values are recorded before begin is called, since nothing tells the grip whether
        // the system resize was carried out: it only finds out by motion arriving.
        m_pressGlobal = event->globalPosition().toPoint();
        m_startFrame = window()->geometry();
        // A click already let go asks for nothing: the window manager would
        // resize after the release with no button held.
        const auto held = X11PointerWatcher::buttonsHeldNow();
        if (m_owner->m_actions.begin && (!held || held->testFlag(Qt::LeftButton)))
            m_owner->m_actions.begin(m_edges);
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // m_pressGlobal can outlive the press when the window manager takes the pointer and the
        // release never arrives here; checking the held button keeps mere hovering from resizing.
        if (!m_pressGlobal || !(event->buttons() & Qt::LeftButton)) {
            event->ignore();
            return;
        }
        // The window manager left the resize to us, and the pointer runs
        // ahead of the edge: it is ours until the release.
        if (!m_grabbed) {
            grabMouse();
            m_grabbed = true;
        }
        // Measured from the press and applied to the starting frame, not added step by step, so
        // sizes changed by the constraint do not build up an error.
        const QPoint delta = event->globalPosition().toPoint() - *m_pressGlobal;
        window()->setGeometry(resized(m_startFrame, m_edges, delta, m_owner->m_actions.constrain));
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        m_pressGlobal.reset();
        if (m_grabbed) {
            releaseMouse();
            m_grabbed = false;
        }
        event->accept();
    }

private:
    Qt::Edges m_edges;
    WindowResizeGrips* m_owner;
    std::optional<QPoint> m_pressGlobal;
    QRect m_startFrame;
    bool m_grabbed = false;
};

WindowResizeGrips::WindowResizeGrips(QWidget* window, Actions actions)
    : QObject(window), m_window(window), m_actions(std::move(actions))
{
    for (std::size_t i = 0; i < kEdges.size(); ++i)
        m_grips[i] = new Grip(kEdges[i], this, window);
    // Installed once all grips exist, so their own ChildAdded events do not each run place(); the
    // call below lays them out once.
    window->installEventFilter(this);
    place();
}

// The grips are children of the window but keep a plain pointer to this object, so they must not
// outlive it. Those the window has already destroyed read as null here, and deleting null does
// nothing.
WindowResizeGrips::~WindowResizeGrips()
{
    for (const QPointer<Grip>& grip : m_grips)
        delete grip.data();
}

QWidget* WindowResizeGrips::grip(Qt::Edges edges) const
{
    for (const QPointer<Grip>& grip : m_grips) {
        if (grip && grip->edges() == edges)
            return grip;
    }
    return nullptr;
}

QRect WindowResizeGrips::resized(const QRect& start, Qt::Edges edges, QPoint delta,
                                 const std::function<QSize(QSize)>& constrain)
{
    int left = start.left();
    int top = start.top();
    // One past the last pixel, unlike QRect::right(), so that right - left is the width.
    int right = start.left() + start.width();
    int bottom = start.top() + start.height();
    if (edges & Qt::LeftEdge)
        left += delta.x();
    if (edges & Qt::RightEdge)
        right += delta.x();
    if (edges & Qt::TopEdge)
        top += delta.y();
    if (edges & Qt::BottomEdge)
        bottom += delta.y();
    // Dragging an edge past the opposite one gives a negative length; it is held at 1 before the
    // constraint sees it.
    QSize size(std::max(right - left, 1), std::max(bottom - top, 1));
    if (constrain)
        size = constrain(size);
    // The edge opposite the grip stays where it was.
    const int x = (edges & Qt::LeftEdge) ? right - size.width() : start.left();
    // The position comes from the constrained size. For a left edge, a frame at x 100 and 400 wide
    // dragged by 50 asks for 350; if the constraint gives 380, x becomes 500 - 380 = 120 and the
    // right side stays at 500.
    const int y = (edges & Qt::TopEdge) ? bottom - size.height() : start.top();
    return QRect(QPoint(x, y), size);
}

bool WindowResizeGrips::eventFilter(QObject* watched, QEvent* event)
{
    // A resize event arrives after the geometry has changed, so place() reads the new size. The
    // event is never swallowed: the window still handles it.
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
        place();
    return false;
}

void WindowResizeGrips::place()
{
    if (!m_window)
        return;
    const int w = m_window->width();
    const int h = m_window->height();
    const int t = thickness;
    const int c = cornerLength;
    // The edge strips run between the corner squares without overlapping them: in an 800 x 600
    // window the top strip covers x 14 to 785 and is 6 high, and the bottom right corner starts at
    // (786, 586).
    for (const QPointer<Grip>& grip : m_grips) {
        if (!grip)
            continue;
        const Qt::Edges e = grip->edges();
        QRect r;
        if (e == (Qt::TopEdge | Qt::LeftEdge))
            r = QRect(0, 0, c, c);
        else if (e == (Qt::TopEdge | Qt::RightEdge))
            r = QRect(w - c, 0, c, c);
        else if (e == (Qt::BottomEdge | Qt::RightEdge))
            r = QRect(w - c, h - c, c, c);
        else if (e == (Qt::BottomEdge | Qt::LeftEdge))
            r = QRect(0, h - c, c, c);
        else if (e == Qt::TopEdge)
            r = QRect(c, 0, w - 2 * c, t);
        else if (e == Qt::BottomEdge)
            r = QRect(c, h - t, w - 2 * c, t);
        else if (e == Qt::LeftEdge)
            r = QRect(0, c, t, h - 2 * c);
        else
            r = QRect(w - t, c, t, h - 2 * c);
        grip->setGeometry(r);
        grip->show();
        // Above the content, which may be replaced later.
        grip->raise();
    }
}

} // namespace quorvane
