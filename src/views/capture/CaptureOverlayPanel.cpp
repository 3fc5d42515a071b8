#include "views/capture/CaptureOverlayPanel.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace quorvane {

CaptureOverlayPanel::CaptureOverlayPanel(Kind kind, QWidget* parent)
    : QWidget(parent,
              kind == Kind::overlay
                  ? Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
                  : Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_kind(kind)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    // Moves that miss the content must still reach it (see forwardToContent).
    setMouseTracking(kind == Kind::overlay);
    setWindowTitle(kind == Kind::overlay ? QStringLiteral("Quorvane Capture Overlay")
                                         : QStringLiteral("Quorvane Capture"));
}

void CaptureOverlayPanel::setContent(QWidget* view)
{
    if (m_content == view)
        return;
    delete m_content;
    m_content = view;
    if (!view)
        return;
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
    setFocusProxy(view);
}

void CaptureOverlayPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

void CaptureOverlayPanel::mousePressEvent(QMouseEvent* event)
{
    if (!forwardToContent(event))
        QWidget::mousePressEvent(event);
}

void CaptureOverlayPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (!forwardToContent(event))
        QWidget::mouseMoveEvent(event);
}

void CaptureOverlayPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (!forwardToContent(event))
        QWidget::mouseReleaseEvent(event);
}

void CaptureOverlayPanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!forwardToContent(event))
        QWidget::mouseDoubleClickEvent(event);
}

bool CaptureOverlayPanel::forwardToContent(QMouseEvent* event)
{
    // The content fills the panel, so an event lands here only when Qt has
    // rounded the pointer past the content: on a screen of ratio 2 the last
    // native column and row lie at x.5 points, which round to the panel's
    // width and height. The content gets it back on its last pixel, with the
    // exact point, so the screen's edge can be hovered, clicked and dragged from.
    // An event the content leaves unused comes back up here: not again.
    if (m_kind != Kind::overlay || !m_content || m_forwarding)
        return false;
    const double pixel = 1.0 / std::max(1.0, devicePixelRatioF());
    const QPointF local = m_content->mapFrom(this, event->position());
    const QPointF inside(std::clamp(local.x(), 0.0, std::max(0.0, m_content->width() - pixel)),
                         std::clamp(local.y(), 0.0, std::max(0.0, m_content->height() - pixel)));
    QMouseEvent forwarded(event->type(), inside, m_content->mapToGlobal(inside), event->button(), event->buttons(),
                          event->modifiers(), event->pointingDevice());
    m_forwarding = true;
    QCoreApplication::sendEvent(m_content, &forwarded);
    m_forwarding = false;
    event->setAccepted(forwarded.isAccepted());
    return true;
}

CaptureOverlayPanel::KeyAction CaptureOverlayPanel::actionForKey(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        return KeyAction::escape;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KeyAction::enter;
    case Qt::Key_1:
        return KeyAction::number1;
    case Qt::Key_2:
        return KeyAction::number2;
    case Qt::Key_3:
        return KeyAction::number3;
    default:
        return KeyAction::none;
    }
}

void CaptureOverlayPanel::keyPressEvent(QKeyEvent* event)
{
    // A callback may close the panel: copy it before calling.
    switch (actionForKey(event->key())) {
    case KeyAction::none:
        QWidget::keyPressEvent(event);
        return;
    case KeyAction::escape:
        if (auto run = onEscape)
            run();
        break;
    case KeyAction::enter:
        if (auto run = onEnter)
            run();
        break;
    case KeyAction::number1:
    case KeyAction::number2:
    case KeyAction::number3:
        if (auto run = onNumberKey)
            run(event->key() - Qt::Key_0);
        break;
    }
    event->accept();
}

QCursor captureCameraCursor()
{
    // Drawn once; white with a dark outline so it shows on any screen.
    static const QPixmap camera = [] {
        QPixmap pixmap(24, 24);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath body;
        body.addRoundedRect(QRectF(2.5, 7.5, 19, 13), 2.5, 2.5);
        body.addRect(QRectF(8.5, 4.5, 7, 3.5));
        body = body.simplified();
        painter.setPen(QPen(QColor(0, 0, 0, 200), 2));
        painter.setBrush(Qt::white);
        painter.drawPath(body);
        painter.setPen(QPen(QColor(40, 40, 40), 1.6));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(12, 14), 3.8, 3.8);
        return pixmap;
    }();
    return QCursor(camera, 12, 14);
}

} // namespace quorvane
