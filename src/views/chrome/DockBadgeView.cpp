/*
 * Draws a small button for a dock at a screen edge, either a thin bar or a pill with a chevron,
 * and calls the reveal callback when it is pressed. The style is not stored: each call reads it
 * from the settings, so painting, the shape and the hit area follow the same value. The anchor
 * decides which way the badge runs and where the chevron points.
 */
#include "views/chrome/DockBadgeView.h"

#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "views/chrome/PanelFrame.h"
#include "views/chrome/SymbolIcons.h"

#include <QPainter>

namespace quorvane {

namespace {

bool isSideAnchor(WindowAnchor anchor)
{
    return anchor == WindowAnchor::Left || anchor == WindowAnchor::Right;
}

constexpr int chevronSide = 20; // an 11-point bold chevron is about 11 points tall

} // namespace

// Only "click" gives the pill; a missing setting counts as "hover", and any other value gives the
// bar too.
DockBadgeView::Style DockBadgeView::styleFor(const std::optional<QString>& revealMode)
{
    return revealMode.value_or(QStringLiteral("hover")) == QLatin1String("click") ? Style::pill : Style::simpleBar;
}

// The long side of 70 runs along the edge: a bar at the left is 10 by 70, a pill at the top 70 by
// 32.
QSize DockBadgeView::frameSize(WindowAnchor anchor, Style style)
{
    const int thickness = style == Style::simpleBar ? 10 : 32;
    return isSideAnchor(anchor) ? QSize(thickness, 70) : QSize(70, thickness);
}

// The chevron points away from the anchored edge, the way the dock comes out.
QString DockBadgeView::chevronSymbol(WindowAnchor anchor)
{
    switch (anchor) {
    case WindowAnchor::Top:
        return QStringLiteral("chevron.down");
    case WindowAnchor::Bottom:
        return QStringLiteral("chevron.up");
    case WindowAnchor::Left:
        return QStringLiteral("chevron.right");
    case WindowAnchor::Right:
        return QStringLiteral("chevron.left");
    }
    return QStringLiteral("chevron.down");
}

DockBadgeView::DockBadgeView(WindowAnchor anchor, std::function<void()> reveal, QWidget* parent)
    : QAbstractButton(parent), m_anchor(anchor), m_reveal(std::move(reveal))
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("dockBadge"));
    resize(sizeHint());
    // At the press: with the pointer at the edge the band comes out by
    // itself and hides the badge, which would never see the release.
    connect(this, &QAbstractButton::pressed, this, [this] {
        if (m_reveal)
            m_reveal();
    });
}

DockBadgeView::Style DockBadgeView::style() const
{
    return styleFor(Defaults::standard().stringValue(SettingsKeys::dockRevealMode));
}

// Centred across the thickness: in a 10 by 70 frame at a side edge the capsule covers x 3 to 7
// over the full length.
QRectF DockBadgeView::capsuleRect() const
{
    const QRectF frame(rect());
    if (isSideAnchor(m_anchor))
        return QRectF(frame.center().x() - 2, frame.top(), 4, 70);
    return QRectF(frame.left(), frame.center().y() - 2, 70, 4);
}

QRegion DockBadgeView::shapeRegion() const
{
    if (style() == Style::pill)
        return PanelFrame::region(rect(), 12);
    return QRegion(capsuleRect().toAlignedRect());
}

// Wider than the drawn capsule, so the thin bar is easier to hit. In a widget 32 wide at a side
// edge it spans x 11 to 21; the clip keeps it inside the widget.
QRegion DockBadgeView::hitRegion() const
{
    if (style() == Style::pill)
        return QRegion(rect());
    // The capsule's 10-point frame, centred on it across the bar.
    const QSize frame = frameSize(m_anchor, Style::simpleBar);
    const QPointF centre = capsuleRect().center();
    const QRectF box(centre.x() - frame.width() / 2.0, centre.y() - frame.height() / 2.0, frame.width(),
                     frame.height());
    return QRegion(box.toAlignedRect().intersected(rect()));
}

// QAbstractButton asks this before it goes down, so a press outside the region does not reveal the
// dock.
bool DockBadgeView::hitButton(const QPoint& pos) const
{
    return hitRegion().contains(pos);
}

void DockBadgeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (style() == Style::simpleBar) {
        const QRectF capsule = capsuleRect();
        const qreal radius = 2;
        painter.setPen(Qt::NoPen);
        // A soft one-point drop shadow under the capsule.
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.3f));
        // Drawn before the capsule, which then covers all but the shadow's rim.
        painter.drawRoundedRect(capsule.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5), radius + 0.5, radius + 0.5);
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.8f));
        painter.drawRoundedRect(capsule, radius, radius);
        return;
    }
    // Half a pixel in on each side, so the one-pixel outline, centred on the path, stays inside
    // the widget.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.15f), 1));
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.7f));
    painter.drawRoundedRect(pill, 12, 12);
    QRectF symbolArea(rect());
    // For a pill 32 high this leaves y 10 to 32 for the chevron.
    if (m_anchor == WindowAnchor::Top)
        symbolArea.setTop(symbolArea.top() + 10); // the pill's upper part is off the screen
    SymbolIcons::paint(painter, symbolArea, chevronSymbol(m_anchor), chevronSide, QColor::fromRgbF(1, 1, 1, 0.9f));
}

} // namespace quorvane
