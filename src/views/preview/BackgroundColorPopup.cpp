#include "views/preview/BackgroundColorPopup.h"

#include "views/capture/ColorChipGrid.h"
#include "views/chrome/RoundedPopupShape.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvane {

namespace {
constexpr qreal cornerRadius = 12;
}

QStringList BackgroundColorPopup::colors()
{
    return groupColorHexes();
}

BackgroundColorPopup::BackgroundColorPopup(const std::optional<QString>& selectedHex, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    RoundedPopupShape::apply(this, parent, cornerRadius, QColor(0, 0, 0));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(8, 10, 8, 8);
    stack->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Background Color"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("QLabel { color: rgba(255, 255, 255, 158); font-size: 11px; }"));
    stack->addWidget(title);
    // No colour, or the stored transparent one, marks the clear chip.
    const bool none = !selectedHex || selectedHex->isEmpty() || *selectedHex == clearColorChip;
    auto* grid = new ColorChipGrid(colors(), none ? std::nullopt : selectedHex,
                                   [this](const std::optional<QString>& hex) {
                                       emit colorChosen(hex);
                                       close();
                                   },
                                   this);
    // The popup is always dark: its chips take the dark menu's borders.
    QPalette dark = grid->palette();
    dark.setColor(QPalette::Window, QColor(0, 0, 0));
    grid->setPalette(dark);
    for (ColorChip* chip : grid->chips())
        m_chips.append(chip);
    stack->addWidget(grid);
    adjustSize();
}

void BackgroundColorPopup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 31), 1));
    p.setBrush(QColor(0, 0, 0, 240));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

} // namespace quorvane
