#include "views/capture/ColorChipGrid.h"

#include "media/color/ColorHex.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace quorvane {

namespace {

constexpr int chipsPerRow = 8;
constexpr int chipRows = 2;

} // namespace

QStringList groupColorHexes()
{
    return {"#EF4444", "#F97316", "#FACC15", "#22C55E", "#14B8A6", "#3B82F6", "#8B5CF6", "#EC4899",
            "#0EA5E9", "#A3E635", "#F59E0B", "#6B7280", "#808080", "#FFFFFF", "#000000", clearColorChip};
}

ColorChip::ColorChip(const QString& hex, bool selected, QWidget* parent)
    : QAbstractButton(parent), m_hex(hex), m_selected(selected)
{
    setFixedSize(16, 16);
    setCursor(Qt::PointingHandCursor);
    setToolTip(hex == clearColorChip ? tr("No Color") : hex);
}

void ColorChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double border = m_selected ? 2 : 1;
    const QRectF chip = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    // The clear chip, and a text that is no colour, show only their border.
    const std::optional<QColor> colour = m_hex == clearColorChip ? std::nullopt : colorFromHex(m_hex);
    painter.setBrush(colour ? QBrush(*colour) : QBrush(Qt::NoBrush));
    // A light border on a dark menu, a dark one on a light menu: the white
    // and clear chips must show on either.
    const QWidget* host = parentWidget() ? parentWidget() : this;
    const bool lightMenu = host->palette().color(host->backgroundRole()).lightness() > 128;
    painter.setPen(QPen(lightMenu ? QColor(0, 0, 0, 115) : QColor(255, 255, 255, 153), border));
    painter.drawRoundedRect(chip, 4, 4);
    if (m_hex == clearColorChip) {
        // A red slash: an empty chip alone reads as white on a light menu.
        QPainterPath inside;
        inside.addRoundedRect(chip, 4, 4);
        painter.setClipPath(inside);
        painter.setPen(QPen(QColor(255, 59, 48), 2, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(chip.bottomLeft(), chip.topRight());
    }
}

ColorChipGrid::ColorChipGrid(const QStringList& hexes, const std::optional<QString>& selectedHex, OnSelect onSelect,
                             QWidget* parent)
    : QWidget(parent), m_onSelect(std::move(onSelect))
{
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(6);
    outer->setContentsMargins(8, 6, 8, 6);
    for (int row = 0; row < chipRows; ++row) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        line->addStretch();
        for (int column = 0; column < chipsPerRow; ++column) {
            const int index = row * chipsPerRow + column;
            if (index >= hexes.size())
                break;
            const QString& hex = hexes[index];
            const bool selected = selectedHex ? hex == *selectedHex : hex == clearColorChip;
            auto* chip = new ColorChip(hex, selected, this);
            connect(chip, &QAbstractButton::clicked, this, [this, hex] { chipClicked(hex); });
            line->addWidget(chip);
        }
        line->addStretch();
        outer->addLayout(line);
    }
}

QList<ColorChip*> ColorChipGrid::chips() const
{
    return findChildren<ColorChip*>(Qt::FindDirectChildrenOnly);
}

void ColorChipGrid::chipClicked(const QString& hex)
{
    // The menu may be closed by the callback itself; it is held weakly. A
    // pick ends the whole menu, as a chosen action does: the menus the grid's
    // submenu hangs from close with it.
    QList<QPointer<QMenu>> menus;
    for (QWidget* widget = m_menu; auto* menu = qobject_cast<QMenu*>(widget); widget = menu->parentWidget())
        menus.append(menu);
    if (m_onSelect)
        m_onSelect(hex == clearColorChip ? std::nullopt : std::optional<QString>(hex));
    for (const QPointer<QMenu>& menu : menus) {
        if (menu)
            menu->close();
    }
}

QWidgetAction* ColorChipGrid::addToMenu(QMenu& menu, const QStringList& hexes,
                                        const std::optional<QString>& selectedHex, OnSelect onSelect)
{
    auto* action = new QWidgetAction(&menu);
    auto* grid = new ColorChipGrid(hexes, selectedHex, std::move(onSelect));
    grid->setPaletteMenu(&menu);
    action->setDefaultWidget(grid);
    menu.addAction(action);
    return action;
}

} // namespace quorvane
