/*
 * Describes a floating window with no dock, canvas or preview through fixed answers, and keeps
 * real state only for the main window and its content. The fixed answers do not follow the
 * setters: after setSidebarMode(), sidebarMode() still says Floating. alwaysOnTop() is read from
 * the window itself, so there is no second copy of the flag to keep in step.
 */
#pragma once

#include "app/ShellWindows.h"

#include <QPointer>

namespace quorvane {

// Stands in for the window manager until it exists: a plain floating main
// window, no preview, no dock, no canvas window. Mode switches it cannot
// carry out are logged as not built, never pretended.
class StandInShellWindows final : public ShellWindows {
    Q_OBJECT

public:
    using ShellWindows::ShellWindows;

    bool isCanvasMode() const override { return false; }
    bool isGhostMode() const override { return false; }
    SidebarMode sidebarMode() const override { return SidebarMode::Floating; }
    WindowAnchor currentAnchor() const override { return WindowAnchor::Right; }
    bool isDockCollapsed() const override { return false; }
    bool dockIsHovered() const override { return false; }
    bool isMainWindowResizing() const override { return false; }
    bool isPreviewVisible() const override { return false; }
    bool isPreviewTextInputActive() const override { return false; }
    std::optional<QUuid> currentPreviewCardID() const override { return std::nullopt; }
    bool alwaysOnTop() const override;
    bool isQorDropTarget() const override { return false; }

    QWidget* mainWindow() const override { return m_mainWindow; }
    void setMainWindow(QWidget* window) override;
    void setSidebarContent(QWidget* content) override;
    bool isPreviewWindow(const QWidget*) const override { return false; }
    std::optional<QUuid> perCardWindowCard(const QWidget*) const override { return std::nullopt; }

    void toggleGhostMode() override;
    void toggleCanvasMode() override;
    void setAnchor(WindowAnchor anchor) override;
    void setSidebarMode(SidebarMode mode) override;
    void toggleDockCollapse() override;
    void setDockHovered(bool) override {}
    void showPreview(const std::shared_ptr<QorCard>& card, bool opensInEditMode, bool recordsRecentAccess) override;
    // showPreview() only logs, so there is never a preview to close and nothing worth logging
    // here.
    void closePreview() override {}
    void closeAllPerCardSmartViews() override {}
    void showSettingsWindow() override;
    void presentSidebarSearchPanel() override;
    void setAlwaysOnTop(bool onTop) override;
    void moveWindowToScreen(QScreen* screen) override;
    void saveWindowState() override {}
    void onMenuAddFiles() override;

private:
    static void notBuilt(const QString& what);

    // A QPointer turns null when its widget is destroyed elsewhere, so the null checks before each
    // use also cover a main window that has been deleted.
    QPointer<QWidget> m_mainWindow;
    // The widget last given to setSidebarContent(), kept so that the next call can take it out of
    // the layout and delete it.
    QPointer<QWidget> m_content;
};

} // namespace quorvane
