/*
 * Turns right-button events of watched widgets into either a drag or a menu, and draws the camera
 * cursor. The area gets no mouse input itself: its event filter picks out the right button's
 * events and passes them to a small state machine in global coordinates. A press records the
 * start, movement past the threshold switches to dragging, and the release ends the drag or opens
 * the menu, then resets the state.
 */
#include "views/bridges/RightClickDragArea.h"

#include "views/bridges/ClosureMenuItem.h"

#include <QCursor>
#include <QLineF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quorvane {

RightClickDragArea::RightClickDragArea(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RightClickDragArea"));
    // Only the right button is ours: everything reaches the widgets beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (parent)
        watch(parent);
}

void RightClickDragArea::watch(QWidget* target)
{
    target->installEventFilter(this);
    // With this policy Qt delivers right presses and releases as plain mouse events and makes no
    // context menu of them, neither here nor in a parent.
    target->setContextMenuPolicy(Qt::PreventContextMenu);
}

bool RightClickDragArea::eventFilter(QObject* watched, QEvent* event)
{
    Q_UNUSED(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A move event reports no button of its own, so the buttons held during it are looked at
        // instead.
        const bool right = mouse->button() == Qt::RightButton
            || (event->type() == QEvent::MouseMove && (mouse->buttons() & Qt::RightButton));
        if (!right)
            return false;
        return handle(event, mouse->globalPosition().toPoint());
    }
    default:
        return false;
    }
}

bool RightClickDragArea::handle(QEvent* event, const QPoint& globalPosition)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_start = globalPosition;
        m_last = globalPosition;
        m_dragging = false;
        return true;
    case QEvent::MouseMove:
        if (!m_dragging) {
            // From (10, 10), a pointer at (12, 12) is 2.83 away and still a click; (13, 12) is
            // 3.61 away and starts the drag. Without a recorded press, movement is swallowed but
            // starts nothing.
            if (!m_start || QLineF(*m_start, globalPosition).length() <= dragThreshold)
                return true;
            m_dragging = true;
        }
        if (m_handlers.onDrag)
            m_handlers.onDrag(QSizeF(globalPosition.x() - m_last.x(), globalPosition.y() - m_last.y()));
        // Until the drag starts m_last stays at the press, so the first report includes the
        // distance spent on the threshold and the reports add up to the whole movement.
        m_last = globalPosition;
        return true;
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            if (m_handlers.onEnd)
                m_handlers.onEnd();
        } else if (m_handlers.menuBuilder) {
            if (QMenu* menu = m_handlers.menuBuilder()) {
                m_lastMenu = menu;
                popUpOnce(menu, globalPosition);
            }
        }
        m_start.reset();
        m_dragging = false;
        return true;
    default:
        return false;
    }
}

QCursor cameraCursor()
{
    constexpr int size = 22;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    if (!painter.isActive())
        return QCursor(Qt::ArrowCursor);
    painter.setRenderHint(QPainter::Antialiasing);
    // A body with a viewfinder hump and a lens, outlined so it shows on any background.
    QPainterPath body;
    body.addRoundedRect(QRectF(1.5, 6.5, 19, 13), 3, 3);
    body.addRect(QRectF(7.5, 3.5, 7, 4));
    // Merges the overlapping hump and body into one outline, so no white line is drawn between
    // them.
    body = body.simplified();
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(Qt::black);
    painter.drawPath(body);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    // (11, 13) is the middle of the body; the smaller black disc drawn next leaves a white ring
    // 1.6 wide.
    painter.drawEllipse(QPointF(11, 13), 4.2, 4.2);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QPointF(11, 13), 2.6, 2.6);
    painter.end();
    return QCursor(pixmap, size / 2, size / 2);
}

} // namespace quorvane
