#pragma once

#include "viewmodels/menus/MenuModel.h"

#include <QMenu>
#include <QWidget>

#include <memory>

class QButtonGroup;
class QToolButton;

namespace quorvane {

// A QMenu whose destructive entries ("Delete") show their title in red.
class EntryMenu : public QMenu {
    Q_OBJECT
public:
    explicit EntryMenu(QWidget* parent = nullptr) : QMenu(parent) {}
    EntryMenu(const QString& title, QWidget* parent) : QMenu(title, parent) {}

    static QColor destructiveColor() { return QColor(0xE5, 0x48, 0x4D); }

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

// Exclusive segments inside a menu entry; a click changes the segment and
// leaves the menu open.
class MenuSegmentedControl : public QWidget {
    Q_OBJECT
public:
    MenuSegmentedControl(const QStringList& labels, int selectedIndex, int width, std::function<void(int)> handler,
                         QWidget* parent = nullptr);

    int selectedIndex() const;
    QList<QToolButton*> segments() const { return m_segments; }

private:
    void segmentChanged(int index);

    QList<QToolButton*> m_segments;
    QButtonGroup* m_group = nullptr;
    std::function<void(int)> m_handler;
};

// Turns menu descriptions into real menus: sections, submenus, check marks,
// disabled entries, shortcut texts, icons from the symbol map, the segmented
// control and the colour chip grid. Choosing an entry runs its action.
// How a menu looks: the application's appearance, or the canvas's, which
// is dark whatever the appearance (dark colours, rounded corners).
enum class MenuLook { appearance, canvas };

namespace MenuPresenter {

std::unique_ptr<QMenu> build(const MenuEntries& entries, QWidget* parent = nullptr,
                             MenuLook look = MenuLook::appearance);
// Gives a menu or popup the look before it is filled (symbols are tinted for
// the colours it has then); a menu's submenus made afterwards take it too.
void applyLook(QWidget& popup, MenuLook look);
// Appends the entries to a menu someone else owns.
void fill(QMenu& menu, const MenuEntries& entries);

// The action of the entry titled `path` ("Arrange/Name" reaches a submenu's
// entry); none when there is no such entry. For tests and scripted use.
QAction* findAction(const QMenu& menu, const QString& path);
// The titles as the menu shows them, separators as "-".
QStringList titles(const QMenu& menu);

// The icon a desktop entry names: an absolute file path, or a name looked up
// in the icon theme (and then among the shared pixmaps); null when neither
// has it.
QIcon desktopIcon(const QString& icon);

// Shows a menu made for one popup and lets it go afterwards: deleted later,
// never at once, since an item's triggered signal comes after aboutToHide.
void popUpOnce(QMenu* menu, const QPoint& globalPosition);

} // namespace MenuPresenter

} // namespace quorvane
