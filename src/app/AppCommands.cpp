/*
 * Declares the application's commands once and turns each into a QAction that menus and windows
 * share. The constructor fills two lists that run in step, m_commands with the callbacks and
 * m_actions with the Qt objects, and a menu layout that names commands by id. State is pulled:
 * refresh asks the callbacks whether a command is enabled or ticked, when the board or the windows
 * report a change and when a menu is about to open. Shortcuts start from the declared keys and can
 * be replaced through a key source; they act once the actions are attached to a window.
 */
#include "app/AppCommands.h"

#include "app/Application.h"
#include "app/ShellWindows.h"
#include "platform/Log.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "viewmodels/QuorvaneViewModel.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>

namespace quorvane {

namespace {

// Gives every command something to run: a copy of the handler if there is one, otherwise a
// function that logs the name. The choice is made when the commands are declared, so a command
// without a handler stays enabled and just writes a log line.
std::function<void()> orNotBuilt(const std::function<void()>& action, const QString& what)
{
    if (action)
        return action;
    return [what] { logInfo(QStringLiteral("%1: nothing handles it in this set-up").arg(what)); };
}

} // namespace

AppCommands::AppCommands(QuorvaneViewModel& board, ShellWindows& windows, NotificationCenter& notifications,
                         BoardCommands commands, QObject* parent)
    : QObject(parent), m_board(board), m_windows(windows), m_notifications(notifications), m_boardCommands(std::move(commands))
{
    // declare reads m_boardCommands and fills both lists, which refresh then walks for the first
    // states.
    declare();
    connect(&m_windows, &ShellWindows::changed, this, &AppCommands::refresh);
    connect(&m_board, &QuorvaneViewModel::changed, this, &AppCommands::refresh);
    refresh();
}

// The actions have no parent, so they are deleted here. An attached window can be gone by now,
// hence the null test.
AppCommands::~AppCommands()
{
    for (const auto& window : m_attached)
        if (window)
            for (QAction* action : m_actions)
                window->removeAction(action);
    qDeleteAll(m_actions);
}

// Appends to both lists together, so m_actions[i] belongs to m_commands[i]. reloadKeys and refresh
// pair them by index and depend on this.
void AppCommands::add(Command command)
{
    auto* action = new QAction(command.title);
    action->setObjectName(command.id);
    action->setShortcut(command.keys);
    // Shortcuts work in every window of the application, panels included.
    action->setShortcutContext(Qt::ApplicationShortcut);
    // Only a command with a checked callback gets a tick. Qt flips that tick itself on a click;
    // the next refresh sets it from the callback again.
    action->setCheckable(bool(command.checked));
    // The lambda needs its own copy, since command is moved into the list below.
    const std::function<void()> run = command.action;
    connect(action, &QAction::triggered, this, [run] {
        if (run)
            run();
    });
    m_actions << action;
    m_commands.push_back(std::move(command));
}

// The callbacks outlive this function, so they capture the pointers below by value; the board,
// windows and notification centre must exist for as long as a command can run.
void AppCommands::declare()
{
    QuorvaneViewModel* board = &m_board;
    ShellWindows* windows = &m_windows;
    NotificationCenter* center = &m_notifications;
    const BoardCommands& bc = m_boardCommands;
    // Makes a callback that posts the named notification; nothing is posted until the command is
    // triggered.
    const auto post = [center](const QString& name) { return [center, name] { center->post(name); }; };

    // The fields run id, title, keys, enabled, checked, action. An empty enabled means the command
    // can be used at any time, an empty checked that it has no tick.
    add({QStringLiteral("settings"), QStringLiteral("Settings..."), QKeySequence(Qt::CTRL | Qt::Key_Comma), {}, {},
         [windows] { windows->showSettingsWindow(); }});
    add({QStringLiteral("new"), QStringLiteral("New"), QKeySequence(Qt::CTRL | Qt::Key_N), {}, {},
         orNotBuilt(bc.createNew, QStringLiteral("Starting a new board"))});
    add({QStringLiteral("newNote"), QStringLiteral("New Note"), {}, {}, {},
         orNotBuilt(bc.createNewNote, QStringLiteral("New notes"))});
    add({QStringLiteral("open"), QStringLiteral("Open..."), QKeySequence(Qt::CTRL | Qt::Key_O), {}, {},
         orNotBuilt(bc.open, QStringLiteral("Opening a board file"))});
    // The capture and colour keys are the global hot keys (Super stands for
    // Command there): Shift+Ctrl+Z is redo in the window.
    add({QStringLiteral("screenCapture"), QStringLiteral("Screen Capture"), QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_X),
         {}, {}, orNotBuilt(bc.startCapture, QStringLiteral("Screen capture"))});
    add({QStringLiteral("pickColor"), QStringLiteral("Pick Color"), QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_Z), {}, {},
         orNotBuilt(bc.startPickColor, QStringLiteral("Colour picking"))});
    add({QStringLiteral("save"), QStringLiteral("Save"), QKeySequence(Qt::CTRL | Qt::Key_S), {}, {},
         orNotBuilt(bc.saveData, QStringLiteral("Saving a board file"))});
    add({QStringLiteral("saveAs"), QStringLiteral("Save As..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), {}, {},
         orNotBuilt(bc.saveAsData, QStringLiteral("Saving a board file"))});
    // In the window Add Files is Ctrl+Shift+O like the other in-app commands;
    // its global hot key (Super+Shift+O by default) is grabbed separately.
    add({QStringLiteral("addFiles"), QStringLiteral("Add Files..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), {}, {},
         [windows] { windows->onMenuAddFiles(); }});
    add({QStringLiteral("quit"), QStringLiteral("Quit Quorvane"), QKeySequence(Qt::CTRL | Qt::Key_Q), {}, {},
         [windows] { Application::quitAfterAsking(*windows); }});

    add({QStringLiteral("paste"), QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), {}, {},
         post(NotificationNames::pasteCommandTriggered)});
    add({QStringLiteral("selectAll"), QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A), {}, {},
         [windows, center] {
             if (windows->isCanvasMode()) {
                 center->post(NotificationNames::selectAllCanvasCards);
                 return;
             }
             // The focus often sits on a part of the view that owns the
             // select-all (the grid's viewport, a child of a panel).
             for (QObject* target = QGuiApplication::focusObject(); target; target = target->parent()) {
                 // Finds only methods known to Qt's meta-object system, such as slots, and gives
                 // -1 otherwise. The nearest object up the parent chain that has one is used; if
                 // none has, nothing happens.
                 if (target->metaObject()->indexOfMethod("selectAll()") >= 0) {
                     QMetaObject::invokeMethod(target, "selectAll");
                     return;
                 }
             }
         }});
    add({QStringLiteral("zoomIn"), QStringLiteral("Zoom In"), QKeySequence(Qt::CTRL | Qt::Key_Plus),
         [board] { return board->canAdjustTextZoom(); }, {}, [board] { board->adjustTextZoom(1); }});
    add({QStringLiteral("zoomOut"), QStringLiteral("Zoom Out"), QKeySequence(Qt::CTRL | Qt::Key_Minus),
         [board] { return board->canAdjustTextZoom(); }, {}, [board] { board->adjustTextZoom(-1); }});
    add({QStringLiteral("search"), QStringLiteral("Search"), QKeySequence(Qt::CTRL | Qt::Key_F), {}, {},
         [windows] { windows->presentSidebarSearchPanel(); }});

    add({QStringLiteral("toggleCanvasMode"), QStringLiteral("Toggle Canvas Mode"),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), {}, {}, [windows] { windows->toggleCanvasMode(); }});
    add({QStringLiteral("toggleGhostMode"), QStringLiteral("Toggle Ghost Mode"),
         QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_G), {}, {}, [windows] { windows->toggleGhostMode(); }});
    // The new value comes from the windows' present state, not from the action's tick, which Qt
    // has already flipped by then.
    add({QStringLiteral("toggleAlwaysOnTop"), QStringLiteral("Toggle Always on Top"), {}, {},
         [windows] { return std::optional<bool>(windows->alwaysOnTop()); },
         [windows] { windows->setAlwaysOnTop(!windows->alwaysOnTop()); }});
    add({QStringLiteral("collapseAllSmartViews"), QStringLiteral("Collapse All Smart Views"), {}, {}, {},
         post(NotificationNames::collapseAllPerCardSmartViews)});
    add({QStringLiteral("expandAllSmartViews"), QStringLiteral("Expand All Smart Views"), {}, {}, {},
         post(NotificationNames::expandAllPerCardSmartViews)});
    add({QStringLiteral("closeAllSmartViews"), QStringLiteral("Close All Smart Views"), {}, {}, {}, [windows] {
             windows->closePreview();
             windows->closeAllPerCardSmartViews();
         }});
    // The title also forms the id: "Top" becomes "positionTop" with Ctrl+1, the id the View menu
    // lists below.
    const std::pair<QString, std::pair<WindowAnchor, int>> positions[] = {
        {QStringLiteral("Top"), {WindowAnchor::Top, Qt::Key_1}},
        {QStringLiteral("Bottom"), {WindowAnchor::Bottom, Qt::Key_4}},
        {QStringLiteral("Left"), {WindowAnchor::Left, Qt::Key_2}},
        {QStringLiteral("Right"), {WindowAnchor::Right, Qt::Key_3}}};
    for (const auto& [title, anchorAndKey] : positions) {
        const WindowAnchor anchor = anchorAndKey.first;
        add({QStringLiteral("position") + title, title, QKeySequence(Qt::CTRL | anchorAndKey.second), {},
             [windows, anchor] { return std::optional<bool>(windows->currentAnchor() == anchor); },
             [windows, anchor] {
                 // In canvas mode the command stays enabled but leaves the anchor alone.
                 if (!windows->isCanvasMode())
                     windows->setAnchor(anchor);
             }});
    }

    // Items are command ids, "-" for a separator, or either of them behind "Title/" to put it in
    // that submenu. An id has to match one passed to add, because buildMenu silently leaves out an
    // unknown one.
    m_menus = {
        {QStringLiteral("File"),
         {QStringLiteral("new"), QStringLiteral("newNote"), QStringLiteral("open"), QStringLiteral("-"),
          QStringLiteral("screenCapture"), QStringLiteral("pickColor"), QStringLiteral("-"), QStringLiteral("save"),
          QStringLiteral("saveAs"), QStringLiteral("-"), QStringLiteral("addFiles"), QStringLiteral("-"),
          QStringLiteral("settings"), QStringLiteral("-"), QStringLiteral("quit")}},
        {QStringLiteral("Edit"),
         {QStringLiteral("paste"), QStringLiteral("selectAll"), QStringLiteral("zoomIn"), QStringLiteral("zoomOut"),
          QStringLiteral("search")}},
        {QStringLiteral("View"),
         {QStringLiteral("toggleCanvasMode"), QStringLiteral("toggleGhostMode"), QStringLiteral("toggleAlwaysOnTop"),
          QStringLiteral("Smart View/collapseAllSmartViews"), QStringLiteral("Smart View/expandAllSmartViews"),
          QStringLiteral("Smart View/-"), QStringLiteral("Smart View/closeAllSmartViews"),
          QStringLiteral("Position/positionTop"), QStringLiteral("Position/positionBottom"),
          QStringLiteral("Position/positionLeft"), QStringLiteral("Position/positionRight")}}};
}

// Null for an unknown id. The pointer leads into m_commands and holds only until another command
// is added.
const AppCommands::Command* AppCommands::command(const QString& id) const
{
    for (const Command& command : m_commands)
        if (command.id == id)
            return &command;
    return nullptr;
}

// Matches the object name that add set from the id; null if there is none.
QAction* AppCommands::action(const QString& id) const
{
    for (QAction* action : m_actions)
        if (action->objectName() == id)
            return action;
    return nullptr;
}

// Applies the source at once. An empty source keeps the keys now in use and does not bring back
// the declared ones.
void AppCommands::setKeySource(KeySource source)
{
    m_keySource = std::move(source);
    reloadKeys();
}

void AppCommands::reloadKeys()
{
    if (!m_keySource)
        return;
    for (size_t i = 0; i < m_commands.size(); ++i) {
        Command& command = m_commands[i];
        // No value leaves the present keys alone, while an empty sequence is a value and removes
        // the shortcut. The command and its action change together, so keys() reports what the
        // action listens to.
        if (const std::optional<QKeySequence> keys = m_keySource(command.id)) {
            command.keys = *keys;
            m_actions[int(i)]->setShortcut(*keys);
        }
    }
}

// An empty sequence can mean an unknown id or a command without a shortcut.
QKeySequence AppCommands::keys(const QString& id) const
{
    const Command* found = command(id);
    return found ? found->keys : QKeySequence();
}

void AppCommands::refresh()
{
    for (size_t i = 0; i < m_commands.size(); ++i) {
        const Command& command = m_commands[i];
        QAction* action = m_actions[qsizetype(i)];
        action->setEnabled(!command.enabled || command.enabled());
        // No value counts as unticked. setChecked does not emit triggered, so updating the tick
        // never runs the command.
        if (command.checked)
            action->setChecked(command.checked().value_or(false));
    }
}

// Turns one layout entry into a menu. "Smart View/-" splits at the slash into the title "Smart
// View" and the id "-", which adds a separator to that submenu.
QMenu* AppCommands::buildMenu(const Menu& menu, QWidget* parent)
{
    auto* built = new QMenu(menu.title, parent);
    QHash<QString, QMenu*> submenus;
    for (const QString& item : menu.items) {
        QMenu* target = built;
        QString id = item;
        if (const qsizetype slash = item.indexOf(QLatin1Char('/')); slash > 0) {
            const QString title = item.left(slash);
            id = item.mid(slash + 1);
            // The first item naming a submenu creates it and so fixes its place; later items with
            // the same title join it.
            if (!submenus.contains(title))
                submenus.insert(title, built->addMenu(title));
            target = submenus.value(title);
        }
        if (id == QStringLiteral("-"))
            target->addSeparator();
        else if (QAction* action = this->action(id))
            target->addAction(action);
    }
    // Catches state that changed without a signal from the board or the windows.
    connect(built, &QMenu::aboutToShow, this, &AppCommands::refresh);
    return built;
}

// Trimming covers a missing part: with no manufacturer and the model "X" the result is "X", and
// with neither the screen's own name is used.
QString AppCommands::screenTitle(const QScreen* screen)
{
    const QString product = QStringList{screen->manufacturer(), screen->model()}.join(QLatin1Char(' ')).trimmed();
    return product.isEmpty() ? screen->name() : product;
}

// The entries are rebuilt each time the menu opens, so added or removed screens and the tick for
// the main window's screen are current.
QMenu* AppCommands::buildDisplayMenu(QWidget* parent)
{
    auto* menu = new QMenu(QStringLiteral("Display"), parent);
    ShellWindows* windows = &m_windows;
    const auto fill = [menu, windows] {
        // Also deletes the previous entries, which the menu owns, and their connections with them.
        menu->clear();
        const QList<QScreen*> screens = QGuiApplication::screens();
        const QWidget* main = windows->mainWindow();
        for (qsizetype i = 0; i < screens.size(); ++i) {
            QScreen* screen = screens[i];
            QAction* item = menu->addAction(QStringLiteral("Display %1: %2").arg(i + 1).arg(screenTitle(screen)));
            item->setCheckable(true);
            item->setChecked(main && main->screen() == screen);
            // Becomes null if the screen is disconnected while the menu is open; choosing the
            // entry then does nothing.
            QPointer<QScreen> target(screen);
            connect(item, &QAction::triggered, menu, [windows, target] {
                if (target)
                    windows->moveWindowToScreen(target);
            });
        }
    };
    // Filled once now, so the menu has entries before it is first opened.
    fill();
    connect(menu, &QMenu::aboutToShow, menu, fill);
    return menu;
}

// Each call makes new menus around the same actions, in layout order with Display last.
QList<QMenu*> AppCommands::buildMenus(QWidget* parent)
{
    QList<QMenu*> menus;
    for (const Menu& menu : m_menus)
        menus << buildMenu(menu, parent);
    menus << buildDisplayMenu(parent);
    refresh();
    return menus;
}

// Qt considers an action's shortcut only once the action belongs to a widget, so the window gets
// all of them. A null window or one already attached is ignored; the list kept here lets the
// destructor take the actions off again.
void AppCommands::attachTo(QWidget* window)
{
    if (!window)
        return;
    for (const auto& attached : m_attached)
        if (attached == window)
            return;
    window->addActions(m_actions);
    m_attached << window;
}

} // namespace quorvane
