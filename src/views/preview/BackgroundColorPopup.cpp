/*
 * Shows a titled grid of colour chips and reports the one picked. The constructor does nearly all
 * the work: it fixes the theme, shapes the window, and gives the grid a callback that emits
 * colorChosen and closes the popup. paintEvent() then draws only the plate behind the children.
 */
#include "views/preview/BackgroundColorPopup.h"

#include "views/capture/ColorChipGrid.h"
#include "views/chrome/PanelTheme.h"
#include "views/chrome/RoundedPopupShape.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvane {

namespace {
// Used for both the window's shape and the painted plate, whose corners have to match.
constexpr qreal cornerRadius = 12;
}

QStringList BackgroundColorPopup::colors()
{
    return groupColorHexes();
}

BackgroundColorPopup::BackgroundColorPopup(const std::optional<QString>& selectedHex, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), m_dark(PanelTheme::usesDarkPanelTheme())
{
    // The toolbar's theme: a light bar opens a light popup.
    const QColor plate = m_dark ? QColor(0, 0, 0) : PanelTheme::lightPanelBaseColor();
    RoundedPopupShape::apply(this, parent, cornerRadius, plate);
    // Closing also deletes the popup, whether by a pick or a click outside, so a caller that keeps
    // a pointer needs one that clears itself, such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(8, 10, 8, 8);
    stack->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Background Color"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(m_dark ? QStringLiteral("QLabel { color: rgba(255, 255, 255, 158); font-size: 11px; }")
                                : QStringLiteral("QLabel { color: %1; font-size: 11px; }")
                                      .arg(PanelTheme::lightPanelSecondaryText().name(QColor::HexArgb)));
    stack->addWidget(title);
    // No colour, or the stored transparent one, marks the clear chip.
    const bool none = !selectedHex || selectedHex->isEmpty() || *selectedHex == clearColorChip;
    auto* grid = new ColorChipGrid(colors(), none ? std::nullopt : selectedHex,
                                   [this](const std::optional<QString>& hex) {
                                       // Emitted before close(), which starts the popup's
                                       // deletion.
                                       emit colorChosen(hex);
                                       close();
                                   },
                                   this);
    // The chips take the borders that stand apart from the popup's plate.
    QPalette chips = grid->palette();
    chips.setColor(QPalette::Window, plate);
    grid->setPalette(chips);
    // The list only refers to the chips and does not own them; it is valid as long as the popup
    // lives.
    for (ColorChip* chip : grid->chips())
        m_chips.append(chip);
    stack->addWidget(grid);
    adjustSize();
}

void BackgroundColorPopup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(PanelTheme::color(PanelTheme::Role::border, m_dark), 1));
    // Alpha 240 lets a little of what lies behind show through the dark plate.
    p.setBrush(m_dark ? QColor(0, 0, 0, 240) : PanelTheme::lightPanelBaseColor());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

} // namespace quorvane
