/*
 * Adapts the window manager to two interfaces, the shell's and the one the card views use. Both
 * classes refer to the manager without owning it, keep no window state of their own and relay its
 * changed() signal, so a listener hears of a change and then reads the current value through the
 * getters. Many calls pass straight on; the others convert types, ignore null arguments or work
 * out what kind of window a widget is. The manager must outlive both objects, and the board the
 * first one.
 */
#include "app/WindowManagerShellWindows.h"

#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/x11/ScreenGeometry.h"
#include "views/preview/PreviewPanel.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "windows/FloatingWindow.h"
#include "viewmodels/PerWindowPreviewState.h"
#include "windows/WindowManager.h"

#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace quorvane {

WindowManagerShellWindows::WindowManagerShellWindows(WindowManager& manager, QuorvaneViewModel& board,
                                                     std::function<void()> addFiles, QObject* parent)
    : ShellWindows(parent), m_manager(manager), m_board(board), m_addFiles(std::move(addFiles))
{
    // Signal to signal: listeners of this object need not know the manager, and the connection
    // ends when either object is destroyed.
    connect(&m_manager, &WindowManager::changed, this, &ShellWindows::changed);
}

bool WindowManagerShellWindows::isCanvasMode() const { return m_manager.isCanvasMode(); }
bool WindowManagerShellWindows::isGhostMode() const { return m_manager.isGhostMode(); }
SidebarMode WindowManagerShellWindows::sidebarMode() const { return m_manager.sidebarMode(); }
WindowAnchor WindowManagerShellWindows::currentAnchor() const { return m_manager.currentAnchor(); }
bool WindowManagerShellWindows::isDockCollapsed() const { return m_manager.isDockCollapsed(); }
bool WindowManagerShellWindows::dockIsHovered() const { return m_manager.dockIsHovered(); }
bool WindowManagerShellWindows::isMainWindowResizing() const { return m_manager.isMainWindowResizing(); }
bool WindowManagerShellWindows::isPreviewVisible() const { return m_manager.isPreviewVisible(); }
std::optional<QUuid> WindowManagerShellWindows::currentPreviewCardID() const { return m_manager.currentPreviewCardID(); }
bool WindowManagerShellWindows::alwaysOnTop() const { return m_manager.alwaysOnTop(); }
bool WindowManagerShellWindows::isQorDropTarget() const { return m_manager.isQorDropTarget(); }
QWidget* WindowManagerShellWindows::mainWindow() const { return m_manager.mainWindow(); }
QWidget* WindowManagerShellWindows::canvasWindow() const { return m_manager.canvasWindow(); }

// Both conditions are needed: a preview state left editable while the preview is not visible must
// not count as typing. WindowManagerCardEnvironment repeats this test, so the two have to change
// together.
bool WindowManagerShellWindows::isPreviewTextInputActive() const
{
    // The shared preview's text editor has the keys while it is in edit mode.
    return m_manager.isPreviewVisible() && m_manager.sharedPreviewState().isEditable();
}

void WindowManagerShellWindows::setMainWindow(QWidget* window)
{
    auto* floating = qobject_cast<FloatingWindow*>(window);
    // Null passes the check and reaches the manager as null. A widget of another class fails the
    // cast, and the manager keeps the window it had.
    if (!QV_CHECK(floating || !window))
        return;
    m_manager.setMainWindow(floating);
}

void WindowManagerShellWindows::setSidebarContent(QWidget* content)
{
    m_manager.setSidebarContent(content);
}

bool WindowManagerShellWindows::isPreviewWindow(const QWidget* window) const
{
    // Without the null test, a null argument would equal a missing preview window and be taken for
    // the preview.
    return window && window == m_manager.previewWindow();
}

// The panel class is matched by its name as text, so renaming it would still compile but make this
// answer nullopt for such windows.
std::optional<QUuid> WindowManagerShellWindows::perCardWindowCard(const QWidget* window) const
{
    // Only preview panels other than the shared one can be per-card windows.
    if (!window || window == m_manager.previewWindow() || !window->inherits("quorvane::PreviewPanelWindow"))
        return std::nullopt;
    // There is no lookup from window to card, so each cached card is asked for its window until
    // one matches. The cost grows with the board, which is why the cheap tests come first. A panel
    // whose card is not in the cache gives nullopt.
    for (const auto& card : m_board.allCardsCache())
        if (m_manager.perCardWindow(card->id()) == window)
            return card->id();
    return std::nullopt;
}

const QWidget* WindowManagerShellWindows::sharedPreviewWindow() const { return m_manager.previewWindow(); }

bool WindowManagerShellWindows::isAnnotatingPreview(const QWidget* window) const
{
    // Both helpers turn null down, so this also guards the use of the pointer below.
    if (!isPreviewWindow(window) && !perCardWindowCard(window))
        return false;
    const auto panels = window->findChildren<PreviewPanel*>();
    // One panel being annotated is enough, and a window without panels gives false.
    return std::any_of(panels.begin(), panels.end(),
                       [](PreviewPanel* panel) { return panel->annotationState().isActive(); });
}

void WindowManagerShellWindows::toggleGhostMode() { m_manager.toggleGhostMode(); }
void WindowManagerShellWindows::toggleCanvasMode() { m_manager.toggleCanvasMode(); }
void WindowManagerShellWindows::setAnchor(WindowAnchor anchor) { m_manager.setAnchor(anchor); }
void WindowManagerShellWindows::setSidebarMode(SidebarMode mode) { m_manager.setSidebarMode(mode); }
void WindowManagerShellWindows::toggleDockCollapse() { m_manager.toggleDockCollapse(); }
// Handed on as a pointer crossing; dockIsHovered() reads the manager's answer and not this value.
void WindowManagerShellWindows::setDockHovered(bool hovered) { m_manager.dockPointerCrossed(hovered); }
void WindowManagerShellWindows::revealCollapsedDock() { m_manager.revealDockUntilVisited(); }
void WindowManagerShellWindows::bringToCurrentDesktop() { m_manager.bringToCurrentDesktop(); }
void WindowManagerShellWindows::closePreview() { m_manager.closePreview(); }
bool WindowManagerShellWindows::settleUnsavedEdits(bool mayAsk) { return m_manager.settleUnsavedEdits(mayAsk); }
void WindowManagerShellWindows::closeAllPerCardSmartViews() { m_manager.closeAllPerCardSmartViews(); }
void WindowManagerShellWindows::showSettingsWindow() { m_manager.showSettingsWindow(); }
void WindowManagerShellWindows::presentSidebarSearchPanel() { m_manager.presentSidebarSearchPanel(); }
void WindowManagerShellWindows::setAlwaysOnTop(bool onTop) { m_manager.setAlwaysOnTop(onTop); }
void WindowManagerShellWindows::setSkipTaskbar(bool skip) { m_manager.applyDockVisibility(skip, false); }
void WindowManagerShellWindows::setTrayIconShown(bool shown) { m_manager.setTrayIconShown(shown); }
void WindowManagerShellWindows::saveWindowState() { m_manager.saveWindowState(); }

void WindowManagerShellWindows::showPreview(const std::shared_ptr<QorCard>& card, bool opensInEditMode,
                                            bool recordsRecentAccess)
{
    m_manager.showPreview(card, opensInEditMode, recordsRecentAccess);
}

void WindowManagerShellWindows::moveWindowToScreen(QScreen* screen)
{
    // The manager takes a screen number, so the Qt screen is matched through its name. A null
    // screen leaves the window where it is.
    if (screen)
        m_manager.moveWindowToScreen(ScreenGeometry::screenNumberForName(screen->name()), true, true, false);
}

void WindowManagerShellWindows::onMenuAddFiles()
{
    // The callback is optional: calling an empty std::function would throw, so its absence is
    // logged instead.
    if (m_addFiles)
        m_addFiles();
    else
        logInfo(QStringLiteral("Add Files is not wired yet"));
}

// Gives the card views their own way to the same manager; unlike the shell adapter it needs no
// board, since it never looks up a card by its window.
WindowManagerCardEnvironment::WindowManagerCardEnvironment(WindowManager& manager, QObject* parent)
    : CardViewEnvironment(parent), m_manager(manager)
{
    connect(&m_manager, &WindowManager::changed, this, &CardViewEnvironment::changed);
}

CardViewEnvironment::Anchor WindowManagerCardEnvironment::currentAnchor() const
{
    // With no default label the compiler can warn when an anchor is added and not handled here.
    // The return after the switch covers a value outside the four.
    switch (m_manager.currentAnchor()) {
    case WindowAnchor::Top:
        return Anchor::top;
    case WindowAnchor::Bottom:
        return Anchor::bottom;
    case WindowAnchor::Left:
        return Anchor::left;
    case WindowAnchor::Right:
        return Anchor::right;
    }
    return Anchor::right;
}

CardViewEnvironment::Mode WindowManagerCardEnvironment::sidebarMode() const
{
    // Any mode other than Dock is reported to the cards as floating.
    return m_manager.sidebarMode() == SidebarMode::Dock ? Mode::dock : Mode::floating;
}

bool WindowManagerCardEnvironment::isResizing() const { return m_manager.isResizing(); }
bool WindowManagerCardEnvironment::isMainWindowResizing() const { return m_manager.isMainWindowResizing(); }
bool WindowManagerCardEnvironment::isCanvasMode() const { return m_manager.isCanvasMode(); }

bool WindowManagerCardEnvironment::isPreviewTextInputActive() const
{
    return m_manager.isPreviewVisible() && m_manager.sharedPreviewState().isEditable();
}

std::optional<double> WindowManagerCardEnvironment::mainWindowScale() const
{
    const QWidget* window = m_manager.mainWindow();
    if (!window)
        return std::nullopt;
    // The ratio of device pixels to logical ones, for example 2.0 where a 100 wide widget covers
    // 200 pixels. Without a main window the caller gets nullopt and not an assumed 1.0.
    return window->devicePixelRatioF();
}

std::optional<QRect> WindowManagerCardEnvironment::mainWindowFrame() const
{
    const QWidget* window = m_manager.mainWindow();
    if (!window)
        return std::nullopt;
    // Includes the title bar and borders, which geometry() would leave out.
    return window->frameGeometry();
}

std::optional<QUuid> WindowManagerCardEnvironment::previewedCardID() const
{
    // A preview ordered out meanwhile (by a capture) is not one a click on
    // its tile closes: the click opens it again.
    const QWidget* window = m_manager.previewWindow();
    // The manager's flag alone is not enough, so the widget's own visibility is asked too: with
    // the flag true and the window hidden, the result is nullopt.
    const bool shown = m_manager.isPreviewVisible() && window && window->isVisible();
    return shown ? m_manager.currentPreviewCardID() : std::nullopt;
}

void WindowManagerCardEnvironment::showPreview(const CardPtr& card, bool opensInEditMode, bool recordsRecentAccess)
{
    m_manager.showPreview(card, opensInEditMode, recordsRecentAccess);
}

void WindowManagerCardEnvironment::closePreview()
{
    m_manager.closePreview();
}

void WindowManagerCardEnvironment::openOrMovePerCardWindow(const CardPtr& card, QPoint globalPoint)
{
    m_manager.openOrMovePerCardSmartView(card, QPointF(globalPoint));
}

void WindowManagerCardEnvironment::presentPresentation(const std::vector<QUuid>& cardIDs,
                                                       std::optional<QUuid> initialCardID)
{
    // Copied because the manager takes a QList; the order of the cards is kept, and an empty
    // vector becomes an empty list.
    m_manager.presentPresentation(QList<QUuid>(cardIDs.begin(), cardIDs.end()), initialCardID);
}

} // namespace quorvane
