#pragma once

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QWidgetAction;

namespace quorvane {

// One symbol of the folder icon grid: tinted at rest, in the accent colour
// while the pointer is over it.
class FolderIconButton final : public QToolButton {
    Q_OBJECT
public:
    FolderIconButton(const QString& symbol, const QColor& normalTint, const QColor& hoverTint,
                     QWidget* parent = nullptr);

    QString symbol() const { return objectName(); }
    QColor normalTintColor() const { return m_normalTint; }
    QColor hoverTintColor() const { return m_hoverTint; }
    bool isHovered() const { return m_hovered; }
    // The tint the symbol is drawn in now.
    QColor currentTint() const { return m_hovered ? m_hoverTint : m_normalTint; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyTint();

    QColor m_normalTint;
    QColor m_hoverTint;
    bool m_hovered = false;
};

// The folder icon chooser inside a menu: the symbols 15 to a row, the
// current one in the accent colour. A pick reports the symbol and closes
// the whole menu chain it sits in.
class FolderIconGridView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int columns = 15;
    static constexpr int buttonSide = 24;
    static constexpr int spacing = 8;
    static constexpr int inset = 12;
    static constexpr int gridWidth = 496;

    FolderIconGridView(const QStringList& symbols, const std::optional<QString>& selectedSymbol,
                       std::function<void(const QString&)> onSelect, bool darkTheme, QWidget* parent = nullptr);

    // The menu holding the grid; closed with its parents after a pick.
    void setIconMenu(QMenu* menu) { m_iconMenu = menu; }
    QList<FolderIconButton*> buttons() const;
    void iconTapped(const QString& symbol);

    // Rows of at most 15 (at least one), the grid's size for `count` symbols.
    static int rowCount(int count);
    static QSize gridSize(int count);
    // The catalogue's symbols that have a drawing of their own: no two
    // buttons show the same fallback glyph.
    static const QStringList& offeredSymbols();
    // A menu item holding a grid over `menu`.
    static QWidgetAction* addToMenu(QMenu& menu, const QStringList& symbols,
                                    const std::optional<QString>& selectedSymbol,
                                    std::function<void(const QString&)> onSelect, bool darkTheme);

private:
    QStringList m_symbols;
    std::function<void(const QString&)> m_onSelect;
    QPointer<QMenu> m_iconMenu;
};

} // namespace quorvane
