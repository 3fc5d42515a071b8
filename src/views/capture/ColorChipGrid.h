#pragma once

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QWidgetAction;

namespace quorvane {

// The chip text that stands for no colour; never parsed as a colour.
inline const QString clearColorChip = QStringLiteral("__clear__");

// The sixteen chips every colour menu offers, two rows of eight.
QStringList groupColorHexes();

// One 16-point colour chip; selected chips have a thicker border.
class ColorChip : public QAbstractButton {
    Q_OBJECT
public:
    ColorChip(const QString& hex, bool selected, QWidget* parent = nullptr);
    QString hex() const { return m_hex; }
    bool isChipSelected() const { return m_selected; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_hex;
    bool m_selected;
};

// Up to sixteen colour chips in two rows of eight; a click reports the
// chip's text (none for the clear chip) and closes the hosting menu, when
// there is one. Built once: later changes of the selection are not shown.
class ColorChipGrid : public QWidget {
    Q_OBJECT
public:
    using OnSelect = std::function<void(const std::optional<QString>&)>;

    // `selectedHex` none marks the clear chip.
    ColorChipGrid(const QStringList& hexes, const std::optional<QString>& selectedHex, OnSelect onSelect,
                  QWidget* parent = nullptr);

    void setPaletteMenu(QMenu* menu) { m_menu = menu; }
    QList<ColorChip*> chips() const;

    // A menu item holding a grid over `menu`, which closes after a pick.
    static QWidgetAction* addToMenu(QMenu& menu, const QStringList& hexes, const std::optional<QString>& selectedHex,
                                    OnSelect onSelect);

private:
    void chipClicked(const QString& hex);

    OnSelect m_onSelect;
    QPointer<QMenu> m_menu;
};

} // namespace quorvane
