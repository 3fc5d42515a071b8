/*
 * Shows one screen's overlay and reports a left click on it. pointerMoved() reads the pointer
 * through the supplied callback, compares it with the frame and stores whether it is inside;
 * paintEvent() picks the tinted or dark look from that flag alone. The frame and the pointer must
 * share the same global coordinates, and the owner has to call pointerMoved() as the pointer
 * moves, since mouse moves are not handled here.
 */
#include "views/capture/FullScreenSelectionView.h"

#include "platform/capture/CaptureGeometry.h"

#include <QMouseEvent>
#include <QPainter>

namespace quorvane {

FullScreenSelectionView::FullScreenSelectionView(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
}

void FullScreenSelectionView::setScreenFrame(const QRectF& frame)
{
    m_frame = frame;
    pointerMoved(); // a pointer resting here lights the screen at once
}

void FullScreenSelectionView::setFrozenPicture(const QImage& picture)
{
    m_frozen = picture;
    update();
}

void FullScreenSelectionView::pointerMoved()
{
    // Without a source the last state stays.
    if (!m_pointer)
        return;
    // Left and top edges inside, right and bottom outside: on the boundary
    // of two screens only the one starting there lights up.
    const bool inside = CaptureGeometry::screenIndexAt({CaptureScreen{m_frame, 1.0, QPoint()}}, m_pointer()).has_value();
    if (inside != m_inside) {
        m_inside = inside;
        update();
    }
}

void FullScreenSelectionView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit selected();
}

void FullScreenSelectionView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor blue(0, 122, 255);
    if (!m_frozen.isNull()) {
        painter.drawImage(QRectF(rect()), m_frozen);
    } else {
        // Source mode writes the transparency itself; blending a transparent colour over old
        // pixels would change nothing.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (m_inside) {
        QColor tint = blue;
        tint.setAlphaF(0.2);
        painter.fillRect(rect(), tint);
        // A 6-point line centred on the edge: half of it shows.
        painter.setPen(QPen(blue, 6));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()));
    } else {
        // Drawn over the picture or the cleared window, so either shows through.
        painter.fillRect(rect(), QColor(0, 0, 0, 77));
    }

    const QString instruction = tr("Click to capture this screen. Press Esc to cancel.");
    QFont font = this->font();
    font.setPointSizeF(14);
    font.setWeight(QFont::Medium);
    const QSizeF text = QFontMetricsF(font).size(Qt::TextSingleLine, instruction);
    // Centred across, 40 from the top, with 16 of padding left and right and 10 above and below: a
    // text 300 wide gets a box of 332.
    const QRectF box(width() / 2.0 - text.width() / 2 - 16, 40, text.width() + 32, text.height() + 20);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 153));
    painter.drawRoundedRect(box, 8, 8);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, instruction);
}

} // namespace quorvane
