/*
 * Finds which listed window lies under the pointer and paints it highlighted over a dimmed screen.
 * A new list, a reported pointer move, a mouse move and a press all lead to hoverAt, which turns
 * the screen-local point into a native pixel, looks it up in the list and asks for repaints of the
 * old and new frames. The window it stores is what paintEvent draws and what a click reports.
 */
#include "views/capture/WindowSelectionView.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace quorvane {

namespace {

const QColor windowHighlightBlue(0, 122, 255);

} // namespace

WindowSelectionView::WindowSelectionView(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is held, and hovering would
    // highlight nothing.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

QList<CapturableWindow> WindowSelectionView::offeredWindows(const QList<CapturableWindow>& windows,
                                                            const QList<CaptureScreen>& screens)
{
    QList<CapturableWindow> offered;
    for (const CapturableWindow& window : windows) {
        const QSizeF points = CaptureGeometry::pointSize(screens, window.frame);
        // Both sides must exceed the limit: a strip of 400 by 50 points is left out, one of 400 by
        // 51 is kept.
        if (points.width() > smallestOfferedPoints && points.height() > smallestOfferedPoints)
            offered << window;
    }
    return offered;
}

std::optional<CapturableWindow> WindowSelectionView::windowAt(const QList<CapturableWindow>& windows, QPoint native)
{
    for (const CapturableWindow& window : windows)
        if (window.frame.contains(native))
            return window;
    return std::nullopt;
}

void WindowSelectionView::setWindows(const QList<CapturableWindow>& windows, const CaptureScreen& screen)
{
    m_windows = windows;
    m_screen = screen;
    // The window under a resting pointer is highlighted at once.
    pointerMoved();
}

QRectF WindowSelectionView::localFrame(const CapturableWindow& window) const
{
    // A ratio of zero or less counts as 1, so the divisions hold. With a native origin of 1920 and
    // a ratio of 2, a frame starting at native x 2020 starts at local x 50.
    const double ratio = m_screen.devicePixelRatio > 0 ? m_screen.devicePixelRatio : 1.0;
    const QPointF origin = QPointF(window.frame.topLeft() - m_screen.nativeOrigin) / ratio;
    return QRectF(origin, QSizeF(window.frame.size()) / ratio);
}

void WindowSelectionView::hoverAt(QPointF local)
{
    const double ratio = m_screen.devicePixelRatio > 0 ? m_screen.devicePixelRatio : 1.0;
    // Rounds down rather than toward zero, so a point just left of the screen does not land on its
    // first pixel: -0.4 becomes -1, not 0.
    const QPoint native = m_screen.nativeOrigin
        + QPoint(int(std::floor(local.x() * ratio)), int(std::floor(local.y() * ratio)));
    std::optional<CapturableWindow> hovered;
    // A pointer outside this overlay highlights nothing here, even if a window reaches across to
    // the other screen.
    if (rect().contains(local.toPoint()))
        hovered = windowAt(m_windows, native);
    // Windows are compared by id, so moving within one window repaints nothing.
    const bool changed = hovered.has_value() != m_hovered.has_value() || (hovered && hovered->id != m_hovered->id);
    if (!changed)
        return;
    // The old frame must be marked for repaint before m_hovered is replaced, or its highlight
    // would stay on screen.
    if (m_hovered)
        update(localFrame(*m_hovered).toAlignedRect().adjusted(-2, -2, 2, 2));
    m_hovered = hovered;
    if (m_hovered)
        update(localFrame(*m_hovered).toAlignedRect().adjusted(-2, -2, 2, 2));
}

void WindowSelectionView::setFrozenPicture(const QImage& picture)
{
    m_frozen = picture;
    update();
}

void WindowSelectionView::pointerMoved()
{
    if (m_pointer)
        hoverAt(m_pointer());
}

void WindowSelectionView::mouseMoveEvent(QMouseEvent* event)
{
    hoverAt(m_pointer ? m_pointer() : event->position());
}

void WindowSelectionView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The hover is worked out again at the press, so the click counts for the window now under the
    // pointer even if no move came before it.
    hoverAt(m_pointer ? m_pointer() : event->position());
    if (m_hovered)
        emit windowSelected(*m_hovered);
    else
        emit cancelled();
}

void WindowSelectionView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    if (!m_frozen.isNull()) {
        painter.drawImage(QRectF(rect()), m_frozen);
        painter.fillRect(event->rect(), QColor(0, 0, 0, 77));
    } else {
        // Source mode writes the veil's own alpha instead of blending it, so repeated repaints do
        // not darken it further. Blending is restored afterwards for the highlight and the text
        // box.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(event->rect(), QColor(0, 0, 0, 77));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (m_hovered) {
        const QRectF frame = localFrame(*m_hovered);
        QColor fill = windowHighlightBlue;
        fill.setAlphaF(0.3);
        painter.fillRect(frame, fill);
        // A 3-point border inside the window's edge.
        painter.setPen(QPen(windowHighlightBlue, 3));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so an inset of half its width keeps the whole border
        // within the frame.
        painter.drawRect(frame.adjusted(1.5, 1.5, -1.5, -1.5));
    }

    const QString instruction = tr("Click on a window to capture. Press Esc to cancel.");
    QFont font = this->font();
    font.setPointSizeF(14);
    font.setWeight(QFont::Medium);
    const QSizeF text = QFontMetricsF(font).size(Qt::TextSingleLine, instruction);
    const QRectF box(width() / 2.0 - text.width() / 2 - 16, 40, text.width() + 32, text.height() + 20);
    // Repaints that miss the box skip the text. Anything painted after this point would be skipped
    // with it.
    if (!event->rect().intersects(box.toAlignedRect()))
        return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 153));
    painter.drawRoundedRect(box, 8, 8);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, instruction);
}

} // namespace quorvane
