#pragma once

#include "app/BoardCommands.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QScreen;
class QWidget;

namespace quorvane {

class NotificationCenter;
class QuorvaneViewModel;
class ShellWindows;

// Every menu command of the application, declared once: its id, title, key
// sequence, when it is enabled or checked and what it does. The table builds
// the menus (File, Edit, View, Display) and one QAction per command that
// every top-level window carries, so a command's key works wherever the
// application has the focus, and no key has a second path.
class AppCommands final : public QObject {
    Q_OBJECT

public:
    struct Command {
        QString id;
        QString title;
        QKeySequence keys;
        std::function<bool()> enabled;              // none: always
        std::function<std::optional<bool>()> checked; // none: not checkable
        std::function<void()> action;
    };

    struct Menu {
        QString title;
        // Command ids in menu order; "-" is a separator, "Smart View/" and
        // "Position/" prefixes put an item in that submenu.
        QStringList items;
    };

    AppCommands(QuorvaneViewModel& board, ShellWindows& windows, NotificationCenter& notifications,
                BoardCommands commands, QObject* parent = nullptr);
    ~AppCommands() override;

    const std::vector<Command>& commands() const { return m_commands; }
    const Command* command(const QString& id) const;
    // The QAction of a command (one per command, shared by every menu).
    QAction* action(const QString& id) const;
    QList<QAction*> actions() const { return m_actions; }

    // File, Edit, View and Display, made afresh (the caller owns them).
    QList<QMenu*> buildMenus(QWidget* parent = nullptr);
    // One item per screen: "Display N: <name>", checked on the main window's screen.
    QMenu* buildDisplayMenu(QWidget* parent = nullptr);
    // Adds every command's action to the window (once).
    void attachTo(QWidget* window);
    // Re-reads the enabled and checked predicates.
    void refresh();

    // Where a command's key comes from when it is not the table's own: the
    // global hot keys the user records. None for an id keeps the table's key.
    using KeySource = std::function<std::optional<QKeySequence>(const QString& id)>;
    void setKeySource(KeySource source);
    // Asks the key source again (after a shortcut was recorded).
    void reloadKeys();
    // The key a command answers to now, as its menus show it.
    QKeySequence keys(const QString& id) const;

    // The screen's name in the Display menu: manufacturer and model, else its name.
    static QString screenTitle(const QScreen* screen);

private:
    void declare();
    void add(Command command);
    QMenu* buildMenu(const Menu& menu, QWidget* parent);

    KeySource m_keySource;
    QuorvaneViewModel& m_board;
    ShellWindows& m_windows;
    NotificationCenter& m_notifications;
    BoardCommands m_boardCommands;
    std::vector<Command> m_commands;
    QList<QAction*> m_actions;
    std::vector<Menu> m_menus;
    QList<QPointer<QWidget>> m_attached;
};

} // namespace quorvane
