/*
 * Stands between one WindowManager and two abstract interfaces, ShellWindows for the shell and
 * CardViewEnvironment for the cells of the sidebar grid. Callers hold the interface, and each
 * adapter keeps a reference to the manager that its overrides can work through. The members
 * declared here are references and one callback, so no window state is cached that could fall out
 * of step. Neither class owns what it refers to: the manager, and the board for the shell's
 * adapter, have to outlive them.
 */
#pragma once

#include "app/ShellWindows.h"
#include "views/grid/CardViewEnvironment.h"

#include <functional>

namespace quorvane {

class QuorvaneViewModel;
class WindowManager;

// The shell's view of the window manager.
class WindowManagerShellWindows final : public ShellWindows {
    Q_OBJECT

public:
    // `addFiles` runs "Add Files..." (none: nothing happens); `board` finds
    // the card of a per-card preview window.
    WindowManagerShellWindows(WindowManager& manager, QuorvaneViewModel& board, std::function<void()> addFiles = {},
                              QObject* parent = nullptr);

    // A const member function still sees m_manager as a non-const reference, so the compiler does
    // not keep these queries from changing the manager; staying read-only is up to their bodies.
    bool isCanvasMode() const override;
    bool isGhostMode() const override;
    SidebarMode sidebarMode() const override;
    WindowAnchor currentAnchor() const override;
    bool isDockCollapsed() const override;
    bool dockIsHovered() const override;
    bool isMainWindowResizing() const override;
    bool isPreviewVisible() const override;
    bool isPreviewTextInputActive() const override;
    std::optional<QUuid> currentPreviewCardID() const override;
    bool alwaysOnTop() const override;
    bool isQorDropTarget() const override;

    QWidget* mainWindow() const override;
    QWidget* canvasWindow() const override;
    void setMainWindow(QWidget* window) override;
    void setSidebarContent(QWidget* content) override;
    bool isPreviewWindow(const QWidget* window) const override;
    std::optional<QUuid> perCardWindowCard(const QWidget* window) const override;
    bool isAnnotatingPreview(const QWidget* window) const override;
    const QWidget* sharedPreviewWindow() const override;

    void toggleGhostMode() override;
    void toggleCanvasMode() override;
    void setAnchor(WindowAnchor anchor) override;
    void setSidebarMode(SidebarMode mode) override;
    void toggleDockCollapse() override;
    void setDockHovered(bool hovered) override;
    void showPreview(const std::shared_ptr<QorCard>& card, bool opensInEditMode, bool recordsRecentAccess) override;
    void closePreview() override;
    bool settleUnsavedEdits(bool mayAsk) override;
    void closeAllPerCardSmartViews() override;
    void showSettingsWindow() override;
    void presentSidebarSearchPanel() override;
    void setAlwaysOnTop(bool onTop) override;
    void setSkipTaskbar(bool skip) override;
    void setTrayIconShown(bool shown) override;
    void revealCollapsedDock() override;
    void bringToCurrentDesktop() override;
    void moveWindowToScreen(QScreen* screen) override;
    void saveWindowState() override;
    void onMenuAddFiles() override;

private:
    WindowManager& m_manager;
    QuorvaneViewModel& m_board;
    // Held by value, so anything the callable captures by reference must live as long as this
    // object. Calling an empty std::function throws, so it has to be tested before the call.
    std::function<void()> m_addFiles;
};

// What the sidebar grid's cells ask of the window manager.
class WindowManagerCardEnvironment final : public CardViewEnvironment {
    Q_OBJECT

public:
    // Explicit because the defaulted parent lets a manager alone construct this, and a
    // WindowManager should not convert silently into an environment.
    explicit WindowManagerCardEnvironment(WindowManager& manager, QObject* parent = nullptr);

    Anchor currentAnchor() const override;
    Mode sidebarMode() const override;
    bool isResizing() const override;
    // A constant answer that never consults the manager: cells asking through this environment
    // always see no tray resize.
    bool isResizingNotchTray() const override { return false; }
    bool isMainWindowResizing() const override;
    bool isCanvasMode() const override;
    bool isPreviewTextInputActive() const override;
    std::optional<double> mainWindowScale() const override;
    std::optional<QRect> mainWindowFrame() const override;
    std::optional<QUuid> previewedCardID() const override;
    void showPreview(const CardPtr& card, bool opensInEditMode, bool recordsRecentAccess) override;
    void closePreview() override;
    void openOrMovePerCardWindow(const CardPtr& card, QPoint globalPoint) override;
    void presentPresentation(const std::vector<QUuid>& cardIDs, std::optional<QUuid> initialCardID) override;

private:
    WindowManager& m_manager;
};

} // namespace quorvane
