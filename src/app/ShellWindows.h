#pragma once

#include "viewmodels/WindowManagerTypes.h"

#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>

class QScreen;
class QWidget;

namespace quorvane {

class QorCard;


// What the application shell (launch, key routing, menu commands, tray, root
// view) asks of the window layer. The window manager provides it
// (WindowManagerShellWindows).
class ShellWindows : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // ---- State the shell reads --------------------------------------------
    virtual bool isCanvasMode() const = 0;
    virtual bool isGhostMode() const = 0;
    virtual SidebarMode sidebarMode() const = 0;
    virtual WindowAnchor currentAnchor() const = 0;
    virtual bool isDockCollapsed() const = 0;
    virtual bool dockIsHovered() const = 0;
    virtual bool isMainWindowResizing() const = 0;
    virtual bool isPreviewVisible() const = 0;
    // The preview's text editor has the keys.
    virtual bool isPreviewTextInputActive() const = 0;
    virtual std::optional<QUuid> currentPreviewCardID() const = 0;
    virtual bool alwaysOnTop() const = 0;
    // A drag carrying a board file is over the sidebar.
    virtual bool isQorDropTarget() const = 0;

    // ---- Windows ------------------------------------------------------------
    virtual QWidget* mainWindow() const = 0;
    // The screen-sized window of canvas mode; none outside it.
    virtual QWidget* canvasWindow() const = 0;
    // Takes the main window (shown by the caller).
    virtual void setMainWindow(QWidget* window) = 0;
    // What the main window shows (the root view); the window owns it.
    virtual void setSidebarContent(QWidget* content) = 0;
    virtual bool isPreviewWindow(const QWidget* window) const = 0;
    // The shared preview window while there is one.
    virtual const QWidget* sharedPreviewWindow() const { return nullptr; }
    // The card a per-card preview window shows; none for other windows.
    virtual std::optional<QUuid> perCardWindowCard(const QWidget* window) const = 0;
    // A preview window (shared or per card) whose picture is being annotated.
    virtual bool isAnnotatingPreview(const QWidget* window) const { Q_UNUSED(window); return false; }

    // ---- Actions ------------------------------------------------------------
    virtual void toggleGhostMode() = 0;
    virtual void toggleCanvasMode() = 0;
    virtual void setAnchor(WindowAnchor anchor) = 0;
    virtual void setSidebarMode(SidebarMode mode) = 0;
    virtual void toggleDockCollapse() = 0;
    virtual void setDockHovered(bool hovered) = 0;
    // Brings a collapsed dock out, as a click on its badge does; nothing otherwise.
    virtual void revealCollapsedDock() {}
    // The main window and those beside it onto the desktop the person is on,
    // when they are on another one alone.
    virtual void bringToCurrentDesktop() {}
    virtual void showPreview(const std::shared_ptr<QorCard>& card, bool opensInEditMode, bool recordsRecentAccess) = 0;
    virtual void closePreview() = 0;
    // Unsaved edits in the previews before the application ends or replaces
    // the board: asked about when `mayAsk`, else kept. False: cancelled.
    virtual bool settleUnsavedEdits(bool mayAsk)
    {
        Q_UNUSED(mayAsk);
        return true;
    }
    virtual void closeAllPerCardSmartViews() = 0;
    virtual void showSettingsWindow() = 0;
    virtual void presentSidebarSearchPanel() = 0;
    virtual void setAlwaysOnTop(bool onTop) = 0;
    // Whether the sidebar and the canvas window stay out of the taskbar.
    virtual void setSkipTaskbar(bool skip) = 0;
    // Whether the tray icon shows: the canvas window leaves window cycling then.
    virtual void setTrayIconShown(bool shown) { Q_UNUSED(shown); }
    virtual void moveWindowToScreen(QScreen* screen) = 0;
    virtual void saveWindowState() = 0;
    // The file panel of "Add Files..." and its import.
    virtual void onMenuAddFiles() = 0;

signals:
    // Any published state above changed.
    void changed();
};

} // namespace quorvane
