/*
 * Lays out icon buttons in centred rows inside a menu and reports the one clicked. addToMenu()
 * wraps a grid in a menu action and tells it which menu holds it; a click then runs iconTapped(),
 * which calls the selection callback first and closes the open menus after it. Buttons redraw
 * their icon in another tint as the pointer enters and leaves.
 */
#include "views/explorer/FolderIconGrid.h"

#include "viewmodels/explorer/FolderIconCatalog.h"
#include "views/chrome/SymbolIcons.h"
#include "views/panels/SidePanelTheme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

namespace quorvane {

namespace {

constexpr int folderIconSymbolSide = 16;

} // namespace

FolderIconButton::FolderIconButton(const QString& symbol, const QColor& normalTint, const QColor& hoverTint,
                                   QWidget* parent)
    : QToolButton(parent), m_normalTint(normalTint), m_hoverTint(hoverTint)
{
    // The object name is where symbol() reads from, so it must be set before applyTint() draws the
    // icon.
    setObjectName(symbol);
    setToolTip(symbol);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFixedSize(FolderIconGridView::buttonSide, FolderIconGridView::buttonSide);
    setIconSize(QSize(folderIconSymbolSide, folderIconSymbolSide));
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    applyTint();
}

void FolderIconButton::applyTint()
{
    setIcon(SymbolIcons::icon(symbol(), currentTint(), folderIconSymbolSide));
}

void FolderIconButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    applyTint();
    QToolButton::enterEvent(event);
}

void FolderIconButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    applyTint();
    QToolButton::leaveEvent(event);
}

FolderIconGridView::FolderIconGridView(const QStringList& symbols, const std::optional<QString>& selectedSymbol,
                                       std::function<void(const QString&)> onSelect, bool darkTheme,
                                       QWidget* parent)
    : QWidget(parent), m_symbols(symbols), m_onSelect(std::move(onSelect))
{
    const int count = int(symbols.size());
    setFixedSize(gridSize(count));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(inset, inset, inset, inset);
    stack->setSpacing(spacing);
    const QColor accent = SidePanelTheme::accent();
    const QColor rest = darkTheme ? QColor::fromRgbF(1, 1, 1, 0.94f) : QColor::fromRgbF(0, 0, 0, 0.82f);
    for (int row = 0; row < rowCount(count); ++row) {
        auto* line = new QHBoxLayout;
        line->setSpacing(spacing);
        line->addStretch(1);
        for (int column = 0; column < columns; ++column) {
            const int index = row * columns + column;
            if (index >= count)
                break;
            const QString& symbol = symbols[index];
            // Without a selected symbol the comparison is false for every button, and all start in
            // the rest tint.
            auto* button = new FolderIconButton(symbol, selectedSymbol == symbol ? accent : rest, accent, this);
            // The lambda holds its own copy of the symbol, so it does not depend on the caller's
            // list.
            connect(button, &QToolButton::clicked, this, [this, symbol] { iconTapped(symbol); });
            line->addWidget(button);
        }
        // With the stretch before the buttons this centres a short last row; a full row needs 15 *
        // 24 + 14 * 8 = 472, the whole width inside the insets.
        line->addStretch(1);
        stack->addLayout(line);
    }
}

QList<FolderIconButton*> FolderIconGridView::buttons() const
{
    return findChildren<FolderIconButton*>(Qt::FindDirectChildrenOnly);
}

void FolderIconGridView::iconTapped(const QString& symbol)
{
    // The menu may go while the action runs; it is held weakly.
    const QPointer<QMenu> menu = m_iconMenu;
    if (m_onSelect)
        m_onSelect(symbol);
    // The callback may have taken the menu and this grid with it, so from here on only the local
    // pointer is used, not the members.
    if (!menu)
        return;
    // The grid sits in a submenu: every open menu of the chain closes.
    for (int guard = 0; guard < 16; ++guard) {
        // The bound ends the loop even if a popup refuses to close.
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        popup->close();
    }
    // Covers a menu that was not among the active popups.
    if (menu)
        menu->close();
}

int FolderIconGridView::rowCount(int count)
{
    // Rounds up: 16 symbols give 30 / 15 = 2 rows; zero or a negative count still gives 1.
    return std::max(1, (std::max(count, 0) + columns - 1) / columns);
}

QSize FolderIconGridView::gridSize(int count)
{
    const int rows = rowCount(count);
    return {gridWidth, rows * buttonSide + 2 * inset + (rows - 1) * spacing};
}

const QStringList& FolderIconGridView::offeredSymbols()
{
    // Filtered once, on the first call; later calls return the same list.
    static const QStringList offered = FolderIconCatalog::availableSymbols(&SymbolIcons::contains);
    return offered;
}

QWidgetAction* FolderIconGridView::addToMenu(QMenu& menu, const QStringList& symbols,
                                             const std::optional<QString>& selectedSymbol,
                                             std::function<void(const QString&)> onSelect, bool darkTheme)
{
    auto* action = new QWidgetAction(&menu);
    auto* grid = new FolderIconGridView(symbols, selectedSymbol, std::move(onSelect), darkTheme);
    grid->setIconMenu(&menu);
    // The action takes ownership of the grid, which was made without a parent; the menu owns the
    // action.
    action->setDefaultWidget(grid);
    menu.addAction(action);
    return action;
}

} // namespace quorvane
