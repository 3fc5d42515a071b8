/*
 * Sorts the mouse and wheel events of a widget and its child widgets before they see them:
 * returning true from the filter swallows an event, false lets it through. Presses and wheel turns
 * that belong elsewhere are sent on synchronously as copies, with positions mapped to the
 * receiver. A manual window move spans several events through m_manualGrab: a press sets it, moves
 * with the left button held use it, and a release or double click clears it.
 */
#include "views/bridges/MediaInteractionFilter.h"

#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

namespace quorvane {

MediaInteractionFilter::MediaInteractionFilter(QWidget* target, Options options)
    : QObject(target), m_target(target), m_options(std::move(options))
{
    watch(target);
}

// Recurses so that input landing on a nested child is seen too. Qt only reorders a filter
// installed twice on one object, so a child met again does not get its events filtered twice.
void MediaInteractionFilter::watch(QObject* object)
{
    object->installEventFilter(this);
    for (QObject* child : object->children())
        if (child->isWidgetType())
            watch(child);
}

bool MediaInteractionFilter::inControlArea(const QPoint& point) const
{
    if (!m_target)
        return false;
    const QRect bounds = m_target->rect();
    // With the default options a 640 x 360 target has its band at y 300 to 359 and its corner at x
    // 460 to 639, y 0 to 39.
    const QRect band(0, bounds.height() - m_options.bottomControlBand, bounds.width(), m_options.bottomControlBand);
    const QRect corner(bounds.width() - m_options.topRightControls.width(), 0, m_options.topRightControls.width(),
                       m_options.topRightControls.height());
    return band.contains(point) || corner.contains(point);
}

bool MediaInteractionFilter::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !m_target)
        return false;
    switch (event->type()) {
    case QEvent::ChildAdded: {
        // A web view makes its focus proxy (the widget that really gets the
        // input) after it was shown: filter that one too.
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType())
            watch(child);
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return mousePress(widget, static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
        if (m_manualGrab && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) {
            // The grab is the pointer's offset from the frame's corner: a frame at (100, 100)
            // pressed at (150, 120) gives (50, 20), so a pointer at (170, 130) puts the frame at
            // (120, 110).
            m_target->window()->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - *m_manualGrab);
            return true;
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (m_manualGrab) {
            m_manualGrab.reset();
            return true;
        }
        return false;
    case QEvent::Wheel:
        return wheel(widget, static_cast<QWheelEvent*>(event));
    default:
        return false;
    }
}

bool MediaInteractionFilter::mousePress(QWidget* widget, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return false; // the right button belongs to the card around the player
    // The event may have hit a child with its own origin; the control areas are measured in the
    // target, so the point goes through global coordinates.
    const QPoint point = m_target->mapFromGlobal(event->globalPosition().toPoint());
    if (m_options.allowsControls && inControlArea(point))
        return false; // the player's own controls
    if (!m_options.isPreview) {
        // Part of the card: the click goes to the cell around the player.
        if (QWidget* parent = m_target->parentWidget()) {
            QMouseEvent copy(event->type(), parent->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                             event->button(), event->buttons(), event->modifiers());
            QApplication::sendEvent(parent, &copy);
        }
        return true;
    }
    Q_UNUSED(widget);
    QWidget* window = m_target->window();
    if (event->type() == QEvent::MouseButtonDblClick) {
        // The double click's first press may have left a grab behind; without this the next motion
        // would drag the window.
        m_manualGrab.reset();
        NotificationCenter& center = m_options.notifications ? *m_options.notifications : NotificationCenter::shared();
        center.postObject(NotificationNames::previewDoubleClick, QVariant::fromValue<QObject*>(window), window);
        return true;
    }
    if (m_options.isMaximizedPreview && m_options.isMaximizedPreview())
        return true;
    QWindow* handle = window->windowHandle();
    // The manual move is only the fallback, for a window without a native handle or a platform
    // that refuses the system move.
    if (!handle || !handle->startSystemMove())
        m_manualGrab = event->globalPosition().toPoint() - window->frameGeometry().topLeft();
    return true;
}

bool MediaInteractionFilter::wheel(QWidget* widget, QWheelEvent* event)
{
    Q_UNUSED(widget);
    // The grid scrolls when the wheel turns over a video; the player never does.
    for (QWidget* ancestor = m_target->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        // The nearest scroll area wins and the search ends there. The copy goes to its viewport,
        // where a scroll area takes its wheel input.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor)) {
            QWheelEvent copy(area->viewport()->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                             event->pixelDelta(), event->angleDelta(), event->buttons(), event->modifiers(),
                             event->phase(), event->inverted());
            QApplication::sendEvent(area->viewport(), &copy);
            return true;
        }
    }
    // Swallowed even with no scroll area around the target, so the player does not react to the
    // wheel.
    return true;
}

} // namespace quorvane
