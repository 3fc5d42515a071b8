/*
 * Frames a side panel's header and content, tells the host when the pointer is over it, and cuts
 * its window to the visible frames where the window is not translucent. Show, hide, move and
 * resize events all lead to shapeWindowSoon, which gathers them into one pass on the next turn of
 * the event loop. The state of that pass lives in dynamic properties of the window, so several
 * frames in one window share it.
 */
#include "views/panels/SidePanelFrame.h"

#include "views/chrome/PanelFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvane {

// Both the header control and the content may be null. Those given become children of the frame,
// which then owns them.
SidePanelFrame::SidePanelFrame(const QString& title, int width, QWidget* headerControl, QWidget* content,
                               HoverReport reportHover, QWidget* parent)
    : QWidget(parent), m_theme(SidePanelTheme::fromPalette(palette())), m_reportHover(std::move(reportHover))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(width);
    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(12, 12, 12, 12);
    body->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("panelTitle"));
    QFont font;
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    m_title->setFont(font);
    header->addWidget(m_title);
    header->addStretch(1);
    if (headerControl)
        header->addWidget(headerControl);
    body->addLayout(header);
    if (content) {
        content->setParent(this);
        body->addWidget(content);
    }
    applyTitleColor();
}

void SidePanelFrame::setDarkTheme(bool dark)
{
    m_theme.dark = dark;
    applyTitleColor();
    update();
}

void SidePanelFrame::applyTitleColor()
{
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, m_theme.dark ? QColor(255, 255, 255, 235) : QColor(0, 0, 0, 230));
    m_title->setPalette(titlePalette);
}

void SidePanelFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards centres the one-pixel border on whole pixels and keeps it inside the
    // widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_theme.sheetBorder(), 1));
    painter.setBrush(fill());
    painter.drawRoundedRect(frame, cornerRadius, cornerRadius);
}

QColor SidePanelFrame::fill() const
{
    // Solid: in a window seen through, the panel let what lies under it
    // (our toolbar beside the band) show faintly. It is the colour the
    // panel shows without a compositor, over its window's own background.
    const QColor sheet = m_theme.dark ? QColor(0, 0, 0, 240) : QColor::fromRgbF(0.965f, 0.965f, 0.965f, 0.94f);
    const QColor backdrop = window()->palette().color(QPalette::Window);
    const double a = sheet.alphaF();
    // Ordinary alpha blending per channel. In the light theme over a white window, each channel
    // becomes 0.965 * 0.94 + 1 * 0.06, about 0.967.
    return QColor::fromRgbF(float(sheet.redF() * a + backdrop.redF() * (1 - a)),
                            float(sheet.greenF() * a + backdrop.greenF() * (1 - a)),
                            float(sheet.blueF() * a + backdrop.blueF() * (1 - a)));
}

QRegion SidePanelFrame::framesRegion(const QWidget* window)
{
    QRegion region;
    if (!window)
        return region;
    for (const SidePanelFrame* frame : window->findChildren<SidePanelFrame*>()) {
        // The search also finds frames in child windows such as dialogs; comparing window() leaves
        // them out. isVisibleTo asks about the frame relative to this window, so it works even
        // while the window itself is hidden.
        if (frame->isVisibleTo(window) && frame->window() == window)
            region += PanelFrame::region(QRect(frame->mapTo(window, QPoint(0, 0)), frame->size()), cornerRadius);
    }
    return region;
}

// The mark is read when shaping is queued and removes no mask already set, so set it before any
// frame in the window is shown, moved or resized.
void SidePanelFrame::keepWindowWhole(QWidget* window)
{
    if (window)
        window->setProperty("sidePanelKeepsWhole", true);
}

void SidePanelFrame::shapeWindowSoon(QWidget* window)
{
    if (!window || !window->isWindow() || window->property("sidePanelShapeQueued").toBool()
        || window->property("sidePanelKeepsWhole").toBool())
        return;
    // Opening a panel can bring resize, move and show events in a row; while this flag is set, the
    // later ones add no further pass.
    window->setProperty("sidePanelShapeQueued", true);
    QPointer<QWidget> target(window);
    QTimer::singleShot(0, window, [target] {
        if (!target)
            return;
        // Cleared before the work, so that a change arriving from here on can queue a new pass.
        target->setProperty("sidePanelShapeQueued", false);
        // Seen through with a compositor: the space around the frames is clear already.
        if (target->testAttribute(Qt::WA_TranslucentBackground))
            return;
        const QRegion region = framesRegion(target);
        if (region.isEmpty())
            target->clearMask();
        else if (target->mask() != region)
            target->setMask(region);
    });
}

// The region is in window coordinates, so a frame that moves without resizing still changes it.
void SidePanelFrame::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    shapeWindowSoon(window());
}

void SidePanelFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    shapeWindowSoon(window());
}

// A panel that opens under a still pointer counts as hovered until it leaves.
void SidePanelFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    shapeWindowSoon(window());
    // An enter event may follow and report true again, so the host has to accept repeated reports.
    if (m_reportHover)
        m_reportHover(true);
}

void SidePanelFrame::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The pass runs after the hide is complete, so this frame no longer counts in the region.
    shapeWindowSoon(window());
    // Ends the hover without relying on a leave event for a panel that vanishes under the pointer.
    if (m_reportHover)
        m_reportHover(false);
}

void SidePanelFrame::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (m_reportHover)
        m_reportHover(true);
}

void SidePanelFrame::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_reportHover)
        m_reportHover(false);
}

} // namespace quorvane
