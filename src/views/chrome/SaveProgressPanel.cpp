/*
 * Paints the progress card: frame, bar, title and optional status, centred as one stack. Each
 * change signal of the view model only schedules a repaint, and the paint then reads theme and
 * content afresh, so the panel stores no progress of its own. The widget is larger than the card
 * by the shadow's margins, and cardRect() places the card inside them.
 */
#include "views/chrome/SaveProgressPanel.h"

#include "viewmodels/QuorvaneViewModel.h"
#include "views/chrome/PanelTheme.h"

#include <QPainter>

namespace quorvane {

namespace {

constexpr int progressBarWidth = 240;
constexpr qreal progressBarHeight = 5;
constexpr int contentSpacing = 15;
constexpr int labelSpacing = 4;

QFont progressFont(int pixelSize, bool bold)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace

SaveProgressPanel::SaveProgressPanel(QuorvaneViewModel* viewModel, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(sizeHint());
    // update() only marks the panel; a burst of changes paints once.
    if (m_viewModel)
        connect(m_viewModel, &QuorvaneViewModel::changed, this, qOverload<>(&QWidget::update));
}

// Without a view model the default snapshot is used, which reads as "Processing" at 0.
SaveProgressContent SaveProgressPanel::content() const
{
    return SaveProgressContent::from(m_viewModel ? SaveProgressSnapshot::of(*m_viewModel) : SaveProgressSnapshot{});
}

// The theme changes only the colours; radius, blur and offset are the same in both. The geometry
// methods below rely on this when they pass false whatever the theme is.
PanelFrameStyle SaveProgressPanel::frameStyle(bool dark)
{
    PanelFrameStyle style;
    style.cornerRadius = 16;
    style.fill = PanelTheme::color(PanelTheme::Role::panelBackground, dark);
    style.border = PanelTheme::color(PanelTheme::Role::border, dark);
    style.shadow = PanelTheme::color(PanelTheme::Role::shadow, dark);
    style.shadowBlur = 15;
    style.shadowOffset = {0, 5};
    return style;
}

QSize SaveProgressPanel::sizeHint() const
{
    return cardSize.grownBy(frameStyle(false).shadowMargins());
}

QRect SaveProgressPanel::cardRect() const
{
    const QMargins margins = frameStyle(false).shadowMargins();
    return QRect(QPoint(margins.left(), margins.top()), cardSize);
}

QRegion SaveProgressPanel::cardRegion() const
{
    return PanelFrame::region(cardRect(), frameStyle(false).cornerRadius);
}

void SaveProgressPanel::paintEvent(QPaintEvent*)
{
    // Theme and content are read once per paint, so that all parts drawn below agree with each
    // other.
    const bool dark = PanelTheme::usesDarkPanelTheme();
    const SaveProgressContent c = content();
    const QRectF card(cardRect());

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    PanelFrame::paint(painter, card, frameStyle(dark));

    const QFont titleFont = progressFont(14, true);
    const QFont statusFont = progressFont(11, false);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF statusMetrics(statusFont);
    const bool hasStatus = !c.status.isEmpty();
    // With a title 17 high and a status 14 high the stack is 5 + 15 + 17 + 4 + 14 = 55, and starts
    // (120 - 55) / 2 = 32.5 below the card's top. Without a status it is 37 high and starts at
    // 41.5, so the rest stays centred.
    const qreal stackHeight = progressBarHeight + contentSpacing + titleMetrics.height()
                              + (hasStatus ? labelSpacing + statusMetrics.height() : 0);
    qreal y = card.top() + (card.height() - stackHeight) / 2;

    const QColor strong = PanelTheme::color(PanelTheme::Role::strongText, dark);
    // 240 of the card's 300 leaves 30 on either side, the same inset the texts use below.
    const QRectF track(card.center().x() - progressBarWidth / 2.0, y, progressBarWidth, progressBarHeight);
    QColor trackColor = strong;
    // Scales the colour's own alpha instead of replacing it: 0.92 in the dark theme becomes 0.138.
    trackColor.setAlphaF(strong.alphaF() * 0.15f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, progressBarHeight / 2, progressBarHeight / 2);
    if (c.progress > 0) {
        QRectF filled = track;
        // The filled part is never narrower than it is high, so its round ends keep their shape:
        // 1% would be 2.4 wide and is drawn 5 wide, while 50% is 120. Zero progress draws nothing.
        filled.setWidth(qMax(progressBarHeight, track.width() * c.progress));
        painter.setBrush(strong);
        painter.drawRoundedRect(filled, progressBarHeight / 2, progressBarHeight / 2);
    }
    y += progressBarHeight + contentSpacing;

    // Texts wider than the card are elided rather than cut at its edge.
    const qreal textWidth = card.width() - 2 * 30;
    const QRectF titleRect(card.left() + 30, y, textWidth, titleMetrics.height());
    painter.setFont(titleFont);
    painter.setPen(strong);
    painter.drawText(titleRect, Qt::AlignCenter, titleMetrics.elidedText(c.title, Qt::ElideRight, textWidth));
    // The status is elided in the middle, which keeps both its beginning and its end readable; the
    // title loses its end.
    if (hasStatus) {
        y += titleMetrics.height() + labelSpacing;
        painter.setFont(statusFont);
        painter.setPen(PanelTheme::color(PanelTheme::Role::secondaryText, dark));
        painter.drawText(QRectF(card.left() + 30, y, textWidth, statusMetrics.height()), Qt::AlignCenter,
                         statusMetrics.elidedText(c.status, Qt::ElideMiddle, textWidth));
    }
}

} // namespace quorvane
