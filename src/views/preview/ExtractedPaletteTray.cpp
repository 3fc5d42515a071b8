/*
 * Shows a row of extracted colours with a Save button, sliding and fading it in above the toolbar.
 * Clicks leave as copyRequested() or saveRequested(); the tray itself copies and saves nothing. A
 * spring drives m_presence from 0 (hidden) to 1 (in place), and its callback runs applyPresence(),
 * which turns the value into position and opacity. m_hexes is the list last asked for and
 * m_buttons the one on screen; they may differ while the tray is leaving.
 */
#include "views/preview/ExtractedPaletteTray.h"

#include "media/color/ColorHex.h"
#include "views/chrome/ChromeTooltip.h"
#include "views/chrome/PanelTheme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

// One colour swatch with its hex below. The button's text is the hex itself, and paintEvent()
// reads both the label and the fill from it.
class ExtractedColorButton final : public QAbstractButton {
public:
    ExtractedColorButton(const QString& hex, QWidget* parent) : QAbstractButton(parent)
    {
        setText(hex);
        ChromeTooltip::set(this, QStringLiteral("Copy ") + hex);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the button as the pointer enters and leaves; the hover fill in
        // paintEvent() depends on that.
        setAttribute(Qt::WA_Hover);
        setFixedSize(64, 62);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The panel theme, read on every paint, as the toolbar below does.
        const bool dark = PanelTheme::usesDarkPanelTheme();
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(dark ? QColor(255, 255, 255, 20) : PanelTheme::lightPanelHoverFill());
            p.drawRoundedRect(rect(), 8, 8);
        }
        // Centred across the fixed width: (64 - 36) / 2 = 14, so the swatch spans 14 to 50. It
        // ends at y 40, leaving 4 pixels before the label at 44.
        const QRectF swatch((width() - 36) / 2.0, 4, 36, 36);
        p.setPen(QPen(dark ? QColor(255, 255, 255, 46) : QColor(0, 0, 0, 38), 1));
        // Text that does not parse as a colour leaves the swatch empty, with just its outline.
        p.setBrush(colorFromHex(text()).value_or(QColor(Qt::transparent)));
        p.drawRoundedRect(swatch, 8, 8);
        QFont font = p.font();
        font.setPixelSize(10);
        font.setWeight(QFont::Medium);
        p.setFont(font);
        // The hex is what a click copies: the panel's strong text, not a caption.
        p.setPen(PanelTheme::color(PanelTheme::Role::strongText, dark));
        p.drawText(QRectF(0, 44, width(), 16), Qt::AlignCenter, text());
    }
};

class SavePaletteButton final : public QAbstractButton {
public:
    explicit SavePaletteButton(QWidget* parent) : QAbstractButton(parent)
    {
        ChromeTooltip::set(this, QStringLiteral("Save As Palette Card"));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(52, 62);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = PanelTheme::usesDarkPanelTheme();
        // (52 - 20) / 2 = 16 puts the centre at (26, 18); the plus sign's strokes reach 5 pixels
        // from there each way.
        const QRectF circle((width() - 20) / 2.0, 8, 20, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(dark ? QColor(255, 255, 255, 240) : PanelTheme::lightPanelPrimaryText());
        p.drawEllipse(circle);
        p.setPen(QPen(dark ? QColor(Qt::black) : QColor(Qt::white), 2, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = circle.center();
        p.drawLine(c + QPointF(-5, 0), c + QPointF(5, 0));
        p.drawLine(c + QPointF(0, -5), c + QPointF(0, 5));
        QFont font = p.font();
        font.setPixelSize(11);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(dark ? QColor(255, 255, 255, 158) : PanelTheme::lightPanelSecondaryText());
        p.drawText(QRectF(0, 36, width(), 16), Qt::AlignCenter, QStringLiteral("Save"));
    }
};

} // namespace

ExtractedPaletteTray::ExtractedPaletteTray(Scheduler* scheduler, Clock* clock, QWidget* parent)
    : QWidget(parent), m_presence(SpringCurve(springResponse, springDampingFraction), scheduler, clock, [this] {
          applyPresence();
          emit presenceChanged();
      })
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    // Only reserves a 1 by 52 place in the row; paintEvent() of the tray fills its geometry.
    m_divider = new QWidget(this);
    m_divider->setFixedSize(1, 52);
    row->addWidget(m_divider);
    m_save = new SavePaletteButton(this);
    connect(m_save, &QAbstractButton::clicked, this, &ExtractedPaletteTray::saveRequested);
    row->addWidget(m_save);
}

// An empty list for a tray still present is just remembered; applyPresence() clears the buttons
// once the tray is fully hidden. A list with colours is shown at once.
void ExtractedPaletteTray::setHexes(const QStringList& hexes)
{
    m_hexes = hexes;
    // A tray on its way out keeps showing what it had.
    if (!hexes.isEmpty() || !isPresent())
        rebuildButtons(hexes);
}

void ExtractedPaletteTray::rebuildButtons(const QStringList& hexes)
{
    // Deleting a button also takes it out of the layout, so the row is back to divider and Save
    // before new ones go in.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    auto* row = static_cast<QHBoxLayout*>(layout());
    int position = 0;
    for (const QString& hex : hexes) {
        auto* button = new ExtractedColorButton(hex, this);
        connect(button, &QAbstractButton::clicked, this, [this, hex] { emit copyRequested(hex); });
        // Counting from 0 keeps the colours in list order ahead of the fixed widgets: three
        // colours take places 0 to 2, the divider 3 and Save 4.
        row->insertWidget(position++, button);
        m_buttons.append(button);
    }
    adjustSize();
}

void ExtractedPaletteTray::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    // Takes effect at once, so a tray that is still fading out lets clicks through to what lies
    // below.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    m_presence.setTarget(shown ? 1.0 : 0.0);
    emit presenceChanged();
}

void ExtractedPaletteTray::placeAt(QPoint restTopLeft)
{
    m_rest = restTopLeft;
    applyPresence();
}

void ExtractedPaletteTray::applyPresence()
{
    const double presence = m_presence.value();
    // Catches up with a list emptied during the way out, for example five buttons against no
    // hexes. It comes before the travel is computed, which reads the tray's height.
    if (!m_shown && presence <= 0 && m_buttons.size() != m_hexes.size())
        rebuildButtons(m_hexes);
    // From the toolbar's top edge up to its place: its own height and the gap.
    const double travel = height() + gapAboveToolbar;
    // If the travel were 100, a presence of 0.25 would put the tray 75 pixels below its resting
    // place. The value is not clamped here, so a spring running past 1 lifts the tray slightly
    // above it.
    move(m_rest + QPoint(0, int(std::lround((1 - presence) * travel))));
    const double opacity = std::clamp(presence, 0.0, 1.0);
    if (opacity >= 1) {
        // At rest it paints directly, with no picture in between.
        if (m_fade)
            m_fade->setEnabled(false);
        return;
    }
    // Created on the first partial opacity and then reused; the widget owns the effect, so nothing
    // here deletes it.
    if (!m_fade) {
        m_fade = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(m_fade);
    }
    m_fade->setOpacity(opacity);
    m_fade->setEnabled(true);
}

void ExtractedPaletteTray::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = PanelTheme::usesDarkPanelTheme();
    p.setPen(QPen(PanelTheme::color(PanelTheme::Role::border, dark), 1));
    p.setBrush(dark ? QColor(0, 0, 0, 240) : PanelTheme::lightPanelBaseColor());
    // The half-pixel inset centres the 1-pixel border on whole pixels and keeps it inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    // The divider before Save, drawn here so that it follows the theme too.
    p.setPen(Qt::NoPen);
    p.setBrush(dark ? QColor(255, 255, 255, 77) : QColor(0, 0, 0, 51));
    p.drawRect(m_divider->geometry());
}

} // namespace quorvane
