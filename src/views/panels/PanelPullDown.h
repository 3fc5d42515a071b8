#pragma once

#include "views/panels/SidePanelTheme.h"

#include <QMenu>
#include <QToolButton>

class QPainter;

namespace quorvane {

// The side panels' pull-down: the chosen value (after an optional symbol, the
// "symbol" property) and a chevron in a rounded well; a click opens its menu.
class PanelPullDownButton final : public QToolButton {
public:
    // `theme` is the panel's own and must outlive the button.
    explicit PanelPullDownButton(const SidePanelTheme& theme, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const SidePanelTheme& m_theme;
};

// The pull-down's menu: the checked entry gets a checkmark at the row's end
// instead of the style's sunken frame around its symbol.
class PanelChoiceMenu final : public QMenu {
public:
    static constexpr int checkSide = 14;
    // Room at the row's end for the checkmark.
    static constexpr int checkRoom = 30;

    explicit PanelChoiceMenu(QWidget* parent) : QMenu(parent) {}

    // Where the checkmark of `action` is drawn, in the menu's coordinates.
    QRect checkBox(QAction* action) const;
    // Leaves room for the checkmark once the entries are in.
    void reserveCheckRoom();

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
    void paintEvent(QPaintEvent* event) override;
};

// A small chevron pointing down, centred on `c`.
void paintPanelChevronDown(QPainter& painter, const QPointF& c, const QColor& color);
// The panels' secondary ink, between the primary and tertiary texts.
QColor panelSecondaryInk(const SidePanelTheme& theme);
QFont panelFont(int px, QFont::Weight weight = QFont::Medium);

} // namespace quorvane
