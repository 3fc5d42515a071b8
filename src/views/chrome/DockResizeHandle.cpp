/*
 * Turns a left-button drag on the dock's inner edge into requests for a new dock thickness, and
 * fades a gradient bar in and out under the pointer. A press raises the host's two resizing flags
 * and records the global pointer position and the starting thickness; moves send that thickness
 * plus the whole distance so far; the release applies what is still pending, lowers the flags and
 * saves. Hovering sets a flag and starts a timer, whose ticks change the opacity that painting
 * reads.
 */
#include "views/chrome/DockResizeHandle.h"

#include "platform/time/Scheduler.h"
#include "views/chrome/PanelTheme.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace quorvane {

namespace {

// Seconds between fade ticks. Against fadeSeconds of 0.15 one tick changes the opacity by about
// 0.11, so a full fade takes about nine ticks.
constexpr double fadeTick = 1.0 / 60;
constexpr qreal barLength = 400;
constexpr qreal barWidth = 4;

} // namespace

DockResizeHandle::Placement DockResizeHandle::placement(WindowAnchor anchor)
{
    switch (anchor) {
    case WindowAnchor::Top:
        return {Qt::Horizontal, Edge::bottom, {0, 6}};
    case WindowAnchor::Bottom:
        return {Qt::Horizontal, Edge::top, {0, -6}};
    case WindowAnchor::Left:
        return {Qt::Vertical, Edge::trailing, {6, 0}};
    case WindowAnchor::Right:
        return {Qt::Vertical, Edge::leading, {-6, 0}};
    }
    // Reached only by a value outside the four enumerators, which is then placed like Right.
    return {Qt::Vertical, Edge::leading, {-6, 0}};
}

// Each case is signed so that moving towards the screen's interior counts as positive: on a
// trailing edge a pointer going from x = 300 to 340 gives 40, on a leading edge one going from
// 1600 to 1570 gives 30.
double DockResizeHandle::dragChange(Edge edge, QPointF start, QPointF current)
{
    // Qt's y grows downwards: pulling a bottom dock's handle up (smaller y)
    // makes it thicker.
    switch (edge) {
    case Edge::top:
        return start.y() - current.y();
    case Edge::bottom:
        return current.y() - start.y();
    case Edge::leading:
        return start.x() - current.x();
    case Edge::trailing:
        return current.x() - start.x();
    }
    return 0;
}

DockResizeHandle::DockResizeHandle(Qt::Orientation orientation, Edge edge, DockResizeHost* host, Scheduler* scheduler,
                                   QWidget* parent)
    : QWidget(parent), m_orientation(orientation), m_edge(edge), m_host(host),
      m_fade(std::make_unique<ScheduledTimer>(scheduler))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setObjectName(QStringLiteral("dockResizeHandle"));
    // The initialisers only store the two values; the cursor, size limits and size policy are set
    // here.
    setPlacement(orientation, edge);
}

// Defined here because the header only forward-declares ScheduledTimer, and destroying the
// unique_ptr needs the complete type.
DockResizeHandle::~DockResizeHandle() = default;

void DockResizeHandle::setPlacement(Qt::Orientation orientation, Edge edge)
{
    m_orientation = orientation;
    m_edge = edge;
    setCursor(orientation == Qt::Horizontal ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    // Both branches write the minimum and maximum of both axes, so a change of orientation leaves
    // no limit of the old one behind.
    if (orientation == Qt::Horizontal) {
        setMinimumSize(0, thickness);
        setMaximumSize(QWIDGETSIZE_MAX, thickness);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setMinimumSize(thickness, 0);
        setMaximumSize(thickness, QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    updateGeometry();
    update();
}

QSize DockResizeHandle::sizeHint() const
{
    return m_orientation == Qt::Horizontal ? QSize(int(barLength), thickness) : QSize(thickness, int(barLength));
}

void DockResizeHandle::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    // The fade goes on from the current opacity, so a pointer that leaves halfway through turns it
    // round without a jump.
    m_fade->startRepeating(fadeTick, [this] { stepFade(); });
}

void DockResizeHandle::stepFade()
{
    const double target = m_hovered ? 1.0 : 0.0;
    const double step = fadeTick / fadeSeconds;
    // The clamp makes the last step land exactly on the target. Without it the equality test below
    // could miss, and the timer would keep running.
    m_highlight = m_hovered ? std::min(target, m_highlight + step) : std::max(target, m_highlight - step);
    if (m_highlight == target)
        m_fade->cancel();
    update();
}

void DockResizeHandle::paintEvent(QPaintEvent*)
{
    if (m_highlight <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_highlight);
    const QPointF centre = QRectF(rect()).center();
    const bool horizontal = m_orientation == Qt::Horizontal;
    // The bar keeps its length on a shorter strip and is clipped: 300 pixels wide, it starts at x
    // = -50 and loses 50 pixels at either end.
    const QRectF bar = horizontal ? QRectF(centre.x() - barLength / 2, centre.y() - barWidth / 2, barLength, barWidth)
                                  : QRectF(centre.x() - barWidth / 2, centre.y() - barLength / 2, barWidth, barLength);
    const QColor tint = PanelTheme::usesDarkPanelTheme() ? QColor::fromRgbF(1, 1, 1, 0.6f) : QColor::fromRgbF(0, 0, 0, 0.4f);
    QColor clear = tint;
    clear.setAlpha(0);
    QLinearGradient gradient(horizontal ? bar.topLeft() : bar.topLeft(), horizontal ? bar.topRight() : bar.bottomLeft());
    // With a bar of 400 the stops give 60 pixels of fade at each end and 280 of full tint between
    // them.
    gradient.setColorAt(0, clear);
    gradient.setColorAt(0.15, tint);
    gradient.setColorAt(0.85, tint);
    gradient.setColorAt(1, clear);
    painter.fillRect(bar, gradient);
}

void DockResizeHandle::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void DockResizeHandle::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void DockResizeHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_host) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The flags are raised only if no resize is under way yet; the start values below are taken in
    // either case.
    if (!m_host->isResizing()) {
        m_host->setIsResizing(true);
        m_host->setIsMainWindowResizing(true);
    }
    // Global coordinates, because the handle moves along with the edge it drags and local ones
    // would shift under the pointer.
    m_startPointer = event->globalPosition();
    const std::optional<QSizeF> size = m_host->mainWindowSize();
    // A strip running left to right changes the height, an upright one the width. Without a main
    // window the start is 0, which still counts as a drag since the optional holds a value.
    m_dragStartSize = size ? (m_orientation == Qt::Horizontal ? size->height() : size->width()) : 0.0;
    event->accept();
}

void DockResizeHandle::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_showMenu) {
        event->ignore();
        return;
    }
    m_showMenu(event->globalPos());
    event->accept();
}

void DockResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    // A drag that did not start on the handle is not ours.
    if (!m_startPointer || !m_dragStartSize || !m_host) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // With a start of 300 on a leading edge, a pointer moved from x = 1500 to 1460 asks for 340,
    // however many moves came between.
    m_host->scheduleDockSizeUpdate(*m_dragStartSize + dragChange(m_edge, *m_startPointer, event->globalPosition()));
    event->accept();
}

void DockResizeHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_startPointer || !m_dragStartSize) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Cleared before the host is checked, so the drag ends even if the host was taken away while
    // it ran.
    m_dragStartSize.reset();
    m_startPointer.reset();
    if (!m_host)
        return;
    // The last move may still be waiting for the host's next turn. It is applied before the flags
    // drop and the state is saved, so that the final size is in place by then.
    if (const std::optional<double> pending = m_host->takePendingDockSize())
        m_host->setDockSize(*pending);
    m_host->setIsResizing(false);
    m_host->setIsMainWindowResizing(false);
    m_host->saveWindowState();
    event->accept();
}

} // namespace quorvane
