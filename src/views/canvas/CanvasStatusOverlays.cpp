/*
 * Paints the small status widgets laid over the canvas: lock and ghost badges, a larger eye in a
 * rounded box, and a dimming sheet with a busy panel. The two symbol widgets hold plain state that
 * a setter changes before asking for a repaint, and they let the mouse through to the canvas. The
 * importing sheet instead accepts presses, releases and wheel turns. All three start hidden; the
 * badges show and hide themselves from their state, while the other two wait for their owner to
 * show them.
 */
#include "views/canvas/CanvasStatusOverlays.h"

#include "views/chrome/SymbolIcons.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

namespace quorvane {

namespace {

const QColor ghostRed(255, 59, 48);

} // namespace

// ---- Badges --------------------------------------------------------------------

CanvasStatusBadges::CanvasStatusBadges(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Nothing is erased behind the symbols, so the canvas stays visible around them.
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    setGeometry(placement());
}

void CanvasStatusBadges::setState(bool canvasLocked, bool ghostMode, double opacity)
{
    if (canvasLocked == m_locked && ghostMode == m_ghost && opacity == m_opacity)
        return;
    m_locked = canvasLocked;
    m_ghost = ghostMode;
    m_opacity = opacity;
    // placement() reads the flags, so they are stored before the geometry is taken from it.
    setGeometry(placement());
    setVisible(m_locked || m_ghost);
    update();
}

QRect CanvasStatusBadges::placement() const
{
    // Each badge is 24 wide with a gap of 6 between two: one gives 24, both give 2 * 24 + 6 = 54,
    // none gives 0.
    const int count = int(m_locked) + int(m_ghost);
    const int width = count == 0 ? 0 : count * badgeSide + (count - 1) * spacing;
    return QRect(origin, QSize(width, badgeSide));
}

void CanvasStatusBadges::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setOpacity(m_opacity);
    int x = 0;
    if (m_locked) {
        SymbolIcons::paint(p, QRectF(x, 0, badgeSide, badgeSide), QStringLiteral("lock.fill"), symbolSide, Qt::white);
        // The offset moves on only after a drawn lock, so a ghost badge alone starts at 0 and fits
        // the 24 wide widget.
        x += badgeSide + spacing;
    }
    if (m_ghost)
        SymbolIcons::paint(p, QRectF(x, 0, badgeSide, badgeSide), QStringLiteral("eye.slash"), symbolSide, ghostRed);
}

// ---- Ghost indicator -------------------------------------------------------------

CanvasGhostIndicator::CanvasGhostIndicator(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

// Changes the picture only; showing the eye and hiding it again are the caller's part.
void CanvasGhostIndicator::setGhostMode(bool ghostMode)
{
    m_ghost = ghostMode;
    update();
}

QSize CanvasGhostIndicator::sizeHint() const
{
    // 30 + 2 * 20 makes a square of 70.
    return QSize(symbolSide + 2 * padding, symbolSide + 2 * padding);
}

void CanvasGhostIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 15, 15);
    p.fillPath(box, QColor(0, 0, 0, 128));
    SymbolIcons::paint(p, QRectF(rect()), m_ghost ? QStringLiteral("eye.slash") : QStringLiteral("eye"), symbolSide,
                       m_ghost ? ghostRed : QColor(Qt::white));
}

// ---- Importing overlay -------------------------------------------------------------

CanvasImportingOverlay::CanvasImportingOverlay(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("canvasImportingPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    // The selector by name keeps this background off the bar and the label, which as children
    // would otherwise take it too.
    m_panel->setStyleSheet(QStringLiteral("#canvasImportingPanel { background: rgba(0, 0, 0, 153); border-radius: 8px; }"));
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    auto* busy = new QProgressBar(m_panel);
    busy->setRange(0, 0); // the platform's busy indicator
    busy->setTextVisible(false);
    busy->setFixedWidth(120);
    layout->addWidget(busy, 0, Qt::AlignHCenter);
    m_label = new QLabel(tr("Copying images…"), m_panel);
    QFont font = m_label->font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    m_label->setFont(font);
    m_label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    layout->addWidget(m_label, 0, Qt::AlignHCenter);
    hide();
}

QString CanvasImportingOverlay::text() const
{
    return m_label->text();
}

void CanvasImportingOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // An alpha of 51 out of 255 darkens the canvas by a fifth; the panel, a child, is painted on
    // top.
    p.fillRect(rect(), QColor(0, 0, 0, 51));
}

void CanvasImportingOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The panel is in no layout of the sheet, so each resize centres it by hand at the size its
    // contents ask for.
    const QSize panel = m_panel->sizeHint();
    m_panel->setGeometry(QRect(QPoint((width() - panel.width()) / 2, (height() - panel.height()) / 2), panel));
}

// The dimmed canvas under it takes no clicks while images are copied.
void CanvasImportingOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }
void CanvasImportingOverlay::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
// An ignored wheel event would travel on to the parent widget.
void CanvasImportingOverlay::wheelEvent(QWheelEvent* event) { event->accept(); }

} // namespace quorvane
