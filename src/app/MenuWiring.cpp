/*
 * Builds the sidebar's menus from the window manager's state at the moment they are asked for, and
 * supplies the functions behind saving, duplicating and adding files. The constructor sets up the
 * dialogs and the cloning; attach() then hooks the menus into the root views the shell installs
 * and keeps the shell's commands, which give the menus their key texts and the quit action.
 * Functions handed out may be called late, so those that hold a QPointer do nothing once its
 * target is gone.
 */
#include "app/MenuWiring.h"

#include "app/AppCommands.h"
#include "app/Application.h"
#include "app/BoardImports.h"
#include "app/MainLayout.h"
#include "app/RootView.h"
#include "import/CardCloning.h"
#include "import/FileImporter.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/menus/CardMenuBuilder.h"
#include "views/canvas/CanvasView.h"
#include "views/chrome/AddFilesCommand.h"
#include "views/menus/MenuPresenter.h"
#include "views/menus/SaveFileDialogChooser.h"
#include "windows/WindowManager.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>

namespace quorvane {

namespace {

// The menu model and the window layer have separate anchor types. This and windowAnchor() must
// stay inverses, or the edge passed to the menu and the edge set from it would differ.
SidebarMenuState::Anchor menuAnchor(WindowAnchor anchor)
{
    switch (anchor) {
    case WindowAnchor::Top: return SidebarMenuState::Anchor::top;
    case WindowAnchor::Bottom: return SidebarMenuState::Anchor::bottom;
    case WindowAnchor::Left: return SidebarMenuState::Anchor::left;
    case WindowAnchor::Right: return SidebarMenuState::Anchor::right;
    }
    // Reached only by a value that no case names.
    return SidebarMenuState::Anchor::right;
}

WindowAnchor windowAnchor(SidebarMenuState::Anchor anchor)
{
    switch (anchor) {
    case SidebarMenuState::Anchor::top: return WindowAnchor::Top;
    case SidebarMenuState::Anchor::bottom: return WindowAnchor::Bottom;
    case SidebarMenuState::Anchor::left: return WindowAnchor::Left;
    case SidebarMenuState::Anchor::right: return WindowAnchor::Right;
    }
    return WindowAnchor::Right;
}

} // namespace

// The argument is moved into m_services, so the body must read the member and not the emptied
// parameter.
MenuWiring::MenuWiring(Services services, QObject* parent) : QObject(parent), m_services(std::move(services))
{
    // Tested in debug builds only; the code below and the menu actions use these pointers without
    // another check.
    Q_ASSERT(m_services.board && m_services.windows && m_services.imports && m_services.alerts
             && m_services.mediaFolder);
    // Saved from a preview, the dialog belongs to that window: a click on it
    // brings the dialog forward with the keys, and they go back to it after.
    m_saveChooser = std::make_unique<SaveFileDialogChooser>([parent = m_services.dialogParent]() -> QWidget* {
        QWidget* active = QApplication::activeWindow();
        // Matched by name, which spares including the window's header. The string must follow a
        // rename of the class or its namespace: the test would just turn false and the dialog go
        // to the default parent.
        if (active && active->inherits("quorvane::PreviewPanelWindow"))
            return active;
        return parent ? parent() : nullptr;
    });
    m_services.board->setSaveFileChooser(m_saveChooser.get());
    m_cloning = std::make_unique<CardCloning>(*m_services.board, *m_services.alerts, m_services.sounds,
                                              m_services.mediaFolder, m_services.layoutTools,
                                              m_services.boardGeneration);
    m_fileChooser = std::make_unique<DialogFileChooser>();
    FileImporter* importer = &m_services.imports->importer();
    // The point is read when the URLs arrive, not when this function is made; addFilesAt() sets it
    // before run() and clears it after.
    m_addFiles = std::make_unique<AddFilesCommand>(*m_fileChooser, [this, importer](const QList<QUrl>& urls) {
        QStringList paths;
        // URLs that are not local files are dropped: two files and one web address give two paths,
        // and a web address alone adds nothing.
        for (const QUrl& url : urls) {
            if (url.isLocalFile())
                paths << url.toLocalFile();
        }
        // Added on the canvas, the cards are one undo entry, as a paste's are.
        if (!paths.isEmpty())
            importer->addCardsFromPaths(paths, m_addFilesPoint, m_addFilesPoint.has_value(),
                                        SoundEffect::cardCreated, QStringLiteral("addFiles"));
    });
}

// The board was given a plain pointer to m_saveChooser, which is destroyed right after this body,
// so it is taken back here. The board and the window manager must therefore outlive this object.
MenuWiring::~MenuWiring()
{
    m_services.windows->setDockBackgroundMenu({});
    m_services.board->setSaveFileChooser(nullptr);
}

BoardCardActions::Duplicator MenuWiring::duplicator()
{
    QPointer<MenuWiring> self(this);
    return [self](const BoardCardActions::CardList& cards) {
        if (self)
            self->m_cloning->duplicateCards(cards, std::nullopt);
    };
}

// The point tells the two callers apart. From the canvas, (40, 60) passes false to run() and later
// that point with true to the importer; from the sidebar, nullopt passes true to run() and false
// to the importer.
void MenuWiring::addFilesAt(std::optional<QPointF> canvasPoint)
{
    m_addFilesPoint = canvasPoint;
    // The canvas shows no text cards: its dialog offers pictures and videos only.
    m_addFiles->run(m_services.dialogParent ? m_services.dialogParent() : nullptr, !canvasPoint.has_value());
    m_addFilesPoint.reset();
}

void MenuWiring::completeCanvasServices(CanvasViewServices& services)
{
    QPointer<MenuWiring> self(this);
    WindowManager* windows = m_services.windows;
    services.addFilesAt = [self](QPointF point) {
        if (self)
            self->addFilesAt(point);
    };
    // The ghost mode functions hold the window manager unguarded, so it has to outlive the canvas
    // services.
    services.isGhostMode = [windows] { return windows->isGhostMode(); };
    services.toggleGhostMode = [windows] { windows->toggleGhostMode(); };
}

// Call this before the shell installs its first root view: install runs on the signal alone and
// does not look for a view already there.
void MenuWiring::attach(Application& shell)
{
    QPointer<MenuWiring> self(this);
    const auto install = [self](RootView* view) {
        if (!self || !view || !view->mainLayout())
            return;
        // The sidebar's own entries first, then the application's menus
        // (File, Edit, View, Display) that the root view offers: on Linux
        // there is no menu bar, and this is where a mouse reaches them.
        const std::function<void(QMenu&)> commandMenus = view->mainLayout()->contextMenuFiller();
        // The earlier filler was copied out first because this call replaces it; the new one runs
        // it after its own entries, with a separator only if there is one.
        view->mainLayout()->setContextMenuFiller([self, commandMenus](QMenu& menu) {
            if (!self)
                return;
            MenuPresenter::fill(menu, self->sidebarContextMenu());
            if (commandMenus) {
                menu.addSeparator();
                commandMenus(menu);
            }
        });
        // The dock's resize handle shows the same menu: beside a strip full of
        // cards, where every right click lands on a card, it is always there.
        if (self->m_services.windows) {
            // The window manager can still hold this handler when its root view has been replaced;
            // the guard makes it do nothing then.
            QPointer<MainLayout> layout(view->mainLayout());
            self->m_services.windows->setSidebarEdgeMenu([layout](QPoint at) {
                if (layout)
                    layout->showContextMenu(at);
            });
        }
    };
    m_commands = &shell.commands();
    connect(&shell, &Application::rootViewInstalled, this, install);
    m_services.windows->setDockBackgroundMenu([self](QPoint at) {
        if (!self)
            return;
        // Owned by no window: the chosen action may hide or replace the badge.
        QMenu* menu = MenuPresenter::build(self->sidebarBackgroundMenu()).release();
        // popup() returns at once, so the menu has to free itself. It is still running its own
        // code when aboutToHide is emitted, hence deleteLater and not a direct delete.
        connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
        menu->popup(at);
    });
}

MenuEntries MenuWiring::sidebarContextMenu()
{
    return sidebarMenu(false);
}

MenuEntries MenuWiring::sidebarBackgroundMenu()
{
    return sidebarMenu(true);
}

// Both menus share this state and these actions. The state is a snapshot, while the actions reach
// the window manager when chosen.
MenuEntries MenuWiring::sidebarMenu(bool background)
{
    WindowManager& windows = *m_services.windows;
    SidebarMenuState state;
    state.docked = windows.sidebarMode() == SidebarMode::Dock;
    state.anchor = menuAnchor(windows.currentAnchor());
    state.dockCollapsed = windows.isDockCollapsed();
    // Before attach() there are no commands, and commandKey stays unset.
    if (QPointer<AppCommands> commands = m_commands)
        state.commandKey = [commands](const QString& id) { return commands ? commands->keys(id) : QKeySequence(); };

    QPointer<MenuWiring> self(this);
    QPointer<WindowManager> manager(&windows);
    SidebarMenuActions actions;
    actions.addFiles = [self] {
        if (self)
            self->addFilesAt(std::nullopt);
    };
    BoardImports* imports = m_services.imports;
    actions.pasteFromClipboard = [imports] { imports->pasteFromClipboard(); };
    actions.newNote = m_services.newNote;
    actions.toggleCanvasMode = [manager] {
        if (manager)
            manager->toggleCanvasMode();
    };
    actions.toggleSidebarMode = [manager] {
        if (manager)
            manager->onMenuToggleSidebarMode();
    };
    actions.setAnchor = [manager](SidebarMenuState::Anchor anchor) {
        if (manager)
            manager->setAnchor(windowAnchor(anchor));
    };
    actions.toggleDockCollapse = [manager] {
        if (manager)
            manager->toggleDockCollapse();
    };
    actions.resetWindowPosition = [manager] {
        if (manager)
            manager->resetWindowPosition();
    };
    actions.showSettings = [manager] {
        if (manager)
            manager->showSettingsWindow();
    };
    // The application's quit path: unsaved edits asked about, then the board saved.
    actions.quit = [commands = m_commands] {
        // The command is looked up when the entry is chosen; if the commands are gone or hold no
        // "quit", the application quits directly.
        if (const AppCommands::Command* quit = commands ? commands->command(QStringLiteral("quit")) : nullptr)
            quit->action();
        else
            Application::quit();
    };
    if (background)
        return CardMenuBuilder::sidebarBackgroundMenu(state, actions);
    // newNote is optional, so the builder is told whether there is a function behind that entry.
    return CardMenuBuilder::sidebarContextMenu(state, actions, bool(m_services.newNote));
}

} // namespace quorvane
