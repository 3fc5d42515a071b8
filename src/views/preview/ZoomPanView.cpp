/*
 * Turns raw mouse, wheel, pinch and key input into view changes and window actions. Input arrives
 * by two routes: the application-wide event filter sees keys and modifier presses for the whole
 * window first and may consume them, and what it lets through reaches the ordinary handlers if it
 * lands on this widget. A left press picks one mode by setting a flag or an anchor, moves act on
 * that state, and the release clears the flags. New values are stored here first and then emitted,
 * so the next event builds on them even before the host answers.
 */
#include "views/preview/ZoomPanView.h"

#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "viewmodels/preview/ZoomPanMath.h"
#include "platform/x11/GestureKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>

namespace quorvane {

namespace {
// Sizes in pixels of the areas cut out of the hit mask, and the smallest side a resize drag can
// give the window.
constexpr int bottomStripHeight = 60;
constexpr int topRightAreaWidth = 180;
constexpr int topRightAreaHeight = 40;
constexpr int minimumWindowSide = 200;
} // namespace

ZoomPanView::ZoomPanView(NotificationCenter& notifications, Defaults& defaults, QWidget* parent)
    : QWidget(parent), m_notifications(notifications), m_defaults(defaults)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    // Keys and Alt-presses anywhere in the window pass through here first;
    // events of other windows are handed on untouched.
    qApp->installEventFilter(this);
}

// The override cursor belongs to the application, not to this widget, so a view destroyed in
// mid-pan has to take its closed hand back or it would stay on screen.
ZoomPanView::~ZoomPanView()
{
    popCursor();
}

// Emits nothing, so a host can call it from a slot of the change signals without starting a loop.
void ZoomPanView::setValues(double scale, QPointF offset, double rotation, double opacity)
{
    m_scale = scale;
    m_offset = offset;
    m_opacity = opacity;
    if (!m_isRotating)
        m_rotation = rotation;
}

void ZoomPanView::setTextMode(bool textMode)
{
    m_textMode = textMode;
    updateHitArea();
}

void ZoomPanView::setTyping(bool typing)
{
    // Focus is dropped just on the change into typing; repeated calls with true leave the focus
    // alone.
    if (typing && !m_typing && hasFocus())
        clearFocus(); // the text field takes the keyboard
    m_typing = typing;
    if (m_typing)
        popCursor();
    updateHitArea();
}

void ZoomPanView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateHitArea();
}

void ZoomPanView::setWholeHitArea(bool whole)
{
    m_wholeHitArea = whole;
    updateHitArea();
}

void ZoomPanView::updateHitArea()
{
    // Clicks in the strips where the host draws its own controls reach them.
    setAttribute(Qt::WA_TransparentForMouseEvents, m_typing || m_textMode);
    if (m_wholeHitArea) {
        clearMask();
        return;
    }
    // In an 800 by 600 view this removes the rows from y = 540 down and the corner from x = 620, y
    // = 0 to 40. The mask depends on the size, hence the call from resizeEvent.
    QRegion region(rect());
    region -= QRect(0, height() - bottomStripHeight, width(), bottomStripHeight);
    region -= QRect(width() - topRightAreaWidth, 0, topRightAreaWidth, topRightAreaHeight);
    setMask(region);
}

void ZoomPanView::popCursor()
{
    // Qt keeps override cursors on a stack, so each restore must match one push. The flag makes
    // repeated calls harmless to cursors pushed elsewhere.
    if (!m_pushedCursor)
        return;
    m_pushedCursor = false;
    QGuiApplication::restoreOverrideCursor();
}

QPointF ZoomPanView::centre() const
{
    return QPointF(width() / 2.0, height() / 2.0);
}

void ZoomPanView::applyZoom(const ZoomPanMath::Zoom& zoom)
{
    m_scale = zoom.scale;
    m_offset = zoom.offset;
    emit zoomChanged(m_scale, m_offset);
}

void ZoomPanView::wheelEvent(QWheelEvent* event)
{
    // Ignoring the event lets Qt offer it to the parent widget.
    if (m_typing) {
        event->ignore();
        return;
    }
    event->accept();
    if (event->modifiers() & Qt::MetaModifier) {
        if (m_annotationActive)
            return;
        // 120 per notch; smooth wheels send fractions of it.
        const double dy = event->angleDelta().y() / 120.0;
        const double dx = event->angleDelta().x() / 120.0;
        // Horizontal movement counts when there is no vertical one. One notch is 120 / 120 = 1 and
        // changes the opacity by 0.02.
        const double delta = dy != 0 ? dy : dx;
        m_opacity = ZoomPanMath::clampOpacity(m_opacity + delta * 0.02);
        emit opacityChanged(m_opacity);
        return;
    }
    const double units = ZoomPanMath::wheelUnits(event->angleDelta().y(), event->pixelDelta().y());
    // The sensitivity is read for each event, so a changed setting applies from the next notch on.
    // An empty result from wheelZoom leaves the view as it is and emits nothing.
    const double step = ZoomPanMath::wheelStep(m_defaults.doubleValue(SettingsKeys::zoomSensitivity));
    if (const auto zoom = ZoomPanMath::wheelZoom(m_scale, m_offset, units, step, event->position(), centre()))
        applyZoom(*zoom);
}

bool ZoomPanView::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && !m_typing) {
            applyZoom(ZoomPanMath::pinchZoom(m_scale, m_offset, gesture->value(), gesture->position(), centre()));
            return true;
        }
    }
    return QWidget::event(event);
}

void ZoomPanView::mousePressEvent(QMouseEvent* event)
{
    // During a resize the filter consumes the left button's events, but a press of another button
    // still arrives here and must not start a pan.
    if (m_typing || m_isOptionResizing) {
        event->ignore();
        return;
    }
    const QPointF p = event->position();
    // The middle button pans too, as in other image viewers here.
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        // Checking buttons() as well as the flag matters: if the first pan button is no longer
        // held, its release was missed and the new button takes over.
        if (m_isPanning && event->button() != m_panButton && (event->buttons() & m_panButton))
            return; // the other pan button is down and keeps the drag
        m_isPanning = true;
        m_panButton = event->button();
        m_lastPanPosition = event->globalPosition();
        if (!m_pushedCursor) {
            QGuiApplication::setOverrideCursor(Qt::ClosedHandCursor);
            m_pushedCursor = true;
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // Annotation is tested before the modifiers, so a Ctrl or Meta press draws too while it is
    // active.
    if (m_annotationActive) {
        m_isDrawing = true;
        emit strokeAction(StrokeAction::start, p);
        return;
    }
    if (event->modifiers() & Qt::MetaModifier) {
        m_lastOpacityPosition = event->globalPosition();
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        m_isRotating = true;
        // Angles are taken around the widget's centre. As y grows downwards, dragging from the
        // right of the centre (0) to below it (pi/2) adds a quarter turn clockwise.
        m_rotationStartAngle = std::atan2(p.y() - height() / 2.0, p.x() - width() / 2.0);
        m_rotationStartValue = m_rotation;
        return;
    }
    if (!m_allowsWindowChanges || (m_windowLocked && m_windowLocked()))
        return;
    // The window moves once the pointer does: a move started on the press
    // outlives a tap whose release came first, and the window manager then
    // drags the window until the next click.
    m_movePending = true;
    m_moveStartGlobal = event->globalPosition().toPoint();
}

void ZoomPanView::startWindowMove(QPoint globalPosition)
{
    // Cleared before asking, so that later move events do not request a second system move.
    m_movePending = false;
    QWidget* top = window();
    QWindow* handle = top ? top->windowHandle() : nullptr;
    if (handle && !handle->startSystemMove()) {
        // No window manager to ask: move it ourselves.
        m_isMovingManually = true;
        m_moveStartWindowPos = top->pos();
        // The window shifts by the pointer's distance from the press, not from the last event.
        // Pressed at (500, 400) with the window at (100, 100), a pointer at (512, 400) puts it at
        // (112, 100).
        top->move(m_moveStartWindowPos + (globalPosition - m_moveStartGlobal));
    }
}

void ZoomPanView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !m_typing && !m_annotationActive &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        m_notifications.post(NotificationNames::previewDoubleClick, window());
        return;
    }
    // Qt sends a double-click in place of the second press. Passing it on keeps a quick second
    // stroke, pan or modifier drag from losing its start.
    mousePressEvent(event);
}

void ZoomPanView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_typing || m_isOptionResizing)
        return;
    // The held button is checked too, so a pan whose release was missed stops following the
    // pointer.
    if (m_isPanning && (event->buttons() & m_panButton)) {
        const QPointF now = event->globalPosition();
        m_offset += now - m_lastPanPosition;
        m_lastPanPosition = now;
        emit zoomChanged(m_scale, m_offset);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPointF p = event->position();
    if (m_annotationActive) {
        if (m_isDrawing)
            emit strokeAction(StrokeAction::update, p);
        return;
    }
    if (event->modifiers() & Qt::MetaModifier) {
        const QPointF now = event->globalPosition();
        // Dragging up raises the opacity.
        m_opacity = ZoomPanMath::clampOpacity(m_opacity - (now.y() - m_lastOpacityPosition.y()) * 0.005);
        m_lastOpacityPosition = now;
        emit opacityChanged(m_opacity);
        return;
    }
    // This follows the flag set on the press, so letting go of Ctrl in mid-drag does not end the
    // rotation.
    if (m_isRotating) {
        const double angle = std::atan2(p.y() - height() / 2.0, p.x() - width() / 2.0);
        m_rotation = m_rotationStartValue + (angle - m_rotationStartAngle);
        emit rotationChanged(m_rotation);
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    // With a drag distance of 10, a movement of (6, 4) adds up to 10 and starts the move; (5, 4)
    // is still a click.
    if (m_movePending && (global - m_moveStartGlobal).manhattanLength() >= QApplication::startDragDistance())
        startWindowMove(global);
    else if (m_isMovingManually)
        window()->move(m_moveStartWindowPos + (global - m_moveStartGlobal));
}

void ZoomPanView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        if (m_isPanning && event->button() != m_panButton)
            return; // the button that pans is still down
        m_isPanning = false;
        popCursor(); // whether or not typing began meanwhile
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (m_isDrawing) {
        emit strokeAction(StrokeAction::end, event->position());
        // Cleared after the signal, so a directly connected slot still sees isDrawing() as true
        // for the final point.
        m_isDrawing = false;
    }
    m_isRotating = false;
    m_isOptionResizing = false;
    m_isMovingManually = false;
    m_movePending = false;
}

// Returns true when the key was used, which makes the filter stop it; false lets it travel on to
// its widget.
bool ZoomPanView::handleKey(QKeyEvent* event)
{
    if (m_typing || (m_textInputActive && m_textInputActive()))
        return false;
    // A focused text input keeps its keys.
    if (QWidget* focus = QApplication::focusWidget();
        focus && focus != this && focus->testAttribute(Qt::WA_InputMethodEnabled))
        return false;
    // The keypad flag is masked out because Space below demands exactly no modifiers.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Space && mods == Qt::NoModifier) {
        if (m_onSpaceKey)
            m_onSpaceKey();
        else
            emit fitModeToggleRequested();
        return true;
    }
    const bool commandDelete = event->key() == Qt::Key_Backspace && (mods & Qt::ControlModifier);
    if (commandDelete || event->key() == Qt::Key_Delete) {
        // Without a card there is nothing to delete, and the key stays available to others.
        if (!m_cardID)
            return false;
        m_notifications.postObject(NotificationNames::deleteCard, QVariant::fromValue(*m_cardID));
        return true;
    }
    return false;
}

bool ZoomPanView::handleWindowResize(QEvent* event)
{
    // The cast relies on eventFilter passing in mouse presses, moves and releases and nothing
    // else.
    auto* mouse = static_cast<QMouseEvent*>(event);
    QWidget* top = window();
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton &&
        GestureKeys::startsPreviewResize(mouse->modifiers())) {
        if (m_annotationActive || !m_allowsWindowChanges)
            return false; // the press goes to the annotation; a presentation stays full screen
        m_isOptionResizing = true;
        m_resizeStartGlobal = mouse->globalPosition().toPoint();
        // Every step is computed from this starting frame, so clamping at the minimum does not add
        // up errors: 300 wide dragged by -150 gives 200, and back at -50 gives 250.
        m_resizeStartFrame = top->geometry();
        return true;
    }
    if (!m_isOptionResizing)
        return false;
    if (event->type() == QEvent::MouseMove) {
        if (m_windowLocked && m_windowLocked())
            return false;
        const QPoint moved = mouse->globalPosition().toPoint() - m_resizeStartGlobal;
        // The top-left corner stays; the bottom-right follows the pointer.
        const int w = std::max(minimumWindowSide, m_resizeStartFrame.width() + moved.x());
        const int h = std::max(minimumWindowSide, m_resizeStartFrame.height() + moved.y());
        top->setGeometry(QRect(m_resizeStartFrame.topLeft(), QSize(w, h)));
        return true;
    }
    // The modifier is not checked again, so the drag runs until the left button is up. Consuming
    // the release keeps it from mouseReleaseEvent, so the flag is cleared here.
    if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        m_isOptionResizing = false;
        emit windowFrameResized(top->geometry());
        return true;
    }
    return false;
}

bool ZoomPanView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return false;
    // Qt also delivers input to the QWindow behind the widgets; the cast drops that pass, so one
    // press is not handled twice.
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != window() || !isVisible())
        return false;
    if (type == QEvent::KeyPress) {
        // Handled once, at the widget the key is delivered to first.
        if (target != QApplication::focusWidget() && target != window())
            return false;
        return handleKey(static_cast<QKeyEvent*>(event));
    }
    if (m_typing)
        return false;
    return handleWindowResize(event);
}

} // namespace quorvane
