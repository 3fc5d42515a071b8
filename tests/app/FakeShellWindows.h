/*
 * Stands in for the window layer without opening windows: queries answer from public fields, and
 * most commands add a line of text to calls. A test sets the fields, calls publish to announce the
 * change, and compares calls with the lines it expects. Most commands are only recorded, so
 * toggling canvas mode, for example, leaves canvasMode as the test set it. The few setters that do
 * store their value are the exception.
 */
#pragma once

#include "app/ShellWindows.h"
#include "models/QorCard.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace quorvane::test {

// A window layer whose state the test sets and whose calls it records.
class FakeShellWindows final : public ShellWindows {
public:
    bool isCanvasMode() const override { return canvasMode; }
    bool isGhostMode() const override { return ghostMode; }
    SidebarMode sidebarMode() const override { return mode; }
    WindowAnchor currentAnchor() const override { return anchor; }
    bool isDockCollapsed() const override { return dockCollapsed; }
    bool dockIsHovered() const override { return dockHovered; }
    bool isMainWindowResizing() const override { return resizing; }
    bool isPreviewVisible() const override { return previewVisible; }
    bool isPreviewTextInputActive() const override { return previewTextInput; }
    std::optional<QUuid> currentPreviewCardID() const override { return previewCard; }
    bool alwaysOnTop() const override { return onTop; }
    bool isQorDropTarget() const override { return qorDropTarget; }
    QWidget* mainWindow() const override { return main; }
    QWidget* canvasWindow() const override { return canvas; }
    void setMainWindow(QWidget* window) override { main = window; }
    // Takes ownership of the widget by deleting the one before it; null just clears the content.
    // The main window has to be set first, since setMainWindow does not adopt content that is
    // already there.
    void setSidebarContent(QWidget* widget) override
    {
        // If the old content died with its parent, the QPointer is null and the delete does
        // nothing.
        delete content;
        content = widget;
        if (widget && main) {
            // In Qt, setParent leaves a widget hidden, even one that was visible before.
            widget->setParent(main);
            widget->setGeometry(main->rect());
            // Shown with the window, as a window's child is.
            if (main->isVisible())
                widget->show();
        }
    }
    // The null check matters because previewWindow starts out null: without it, a null window
    // would count as the preview.
    bool isPreviewWindow(const QWidget* window) const override { return window && window == previewWindow; }
    // Only the one window in perCardWindow has a card; any other window, or null, gives nullopt.
    std::optional<QUuid> perCardWindowCard(const QWidget* window) const override
    {
        if (window && window == perCardWindow)
            return perCardCard;
        return std::nullopt;
    }

    bool isAnnotatingPreview(const QWidget* window) const override { return window && window == annotatingWindow; }
    const QWidget* sharedPreviewWindow() const override { return previewWindow; }

    void toggleGhostMode() override { calls << QStringLiteral("toggleGhostMode"); }
    // Kept as a value and not added to calls, so a test reads skipTaskbar instead.
    void setSkipTaskbar(bool skip) override { skipTaskbar = skip; }
    void setTrayIconShown(bool shown) override { trayIconShown = shown; }
    void toggleCanvasMode() override { calls << QStringLiteral("toggleCanvasMode"); }
    void setAnchor(WindowAnchor a) override { calls << QStringLiteral("setAnchor %1").arg(int(a)); }
    void setSidebarMode(SidebarMode m) override
    {
        calls << QStringLiteral("setSidebarMode %1").arg(m == SidebarMode::Dock ? "dock" : "floating");
    }
    void toggleDockCollapse() override { calls << QStringLiteral("toggleDockCollapse"); }
    // The flag is written as a number, so true gives "setDockHovered 1". The dockHovered field
    // stays as it was.
    void setDockHovered(bool hovered) override { calls << QStringLiteral("setDockHovered %1").arg(hovered); }
    // For a card named "first", opened for editing but not recorded, the line is "showPreview
    // first 1 0". The card must not be null. Its id becomes the current preview card, while
    // previewVisible stays for the test to set, and closePreview clears neither.
    void showPreview(const std::shared_ptr<QorCard>& card, bool edit, bool record) override
    {
        calls << QStringLiteral("showPreview %1 %2 %3").arg(card->name()).arg(edit).arg(record);
        previewCard = card->id();
    }
    void closePreview() override { calls << QStringLiteral("closePreview"); }
    // The call is noted before onSettle runs, so anything the callback records comes after it. The
    // answer is read last, which lets the callback still change settles.
    bool settleUnsavedEdits(bool mayAsk) override
    {
        calls << QStringLiteral("settleUnsavedEdits %1").arg(mayAsk ? "ask" : "keep");
        if (onSettle)
            onSettle();
        return settles;
    }
    void closeAllPerCardSmartViews() override { calls << QStringLiteral("closeAllPerCardSmartViews"); }
    void showSettingsWindow() override { calls << QStringLiteral("showSettingsWindow"); }
    void presentSidebarSearchPanel() override { calls << QStringLiteral("presentSidebarSearchPanel"); }
    void setAlwaysOnTop(bool value) override
    {
        onTop = value;
        calls << QStringLiteral("setAlwaysOnTop %1").arg(value);
    }
    void moveWindowToScreen(QScreen*) override { calls << QStringLiteral("moveWindowToScreen"); }
    void saveWindowState() override { calls << QStringLiteral("saveWindowState"); }
    void onMenuAddFiles() override { calls << QStringLiteral("onMenuAddFiles"); }

    // Setting a field tells nobody; listeners hear of it only through this signal, so the fields
    // are set first.
    void publish() { emit changed(); }

    bool canvasMode = false;
    // Becomes null by itself when the canvas widget is destroyed, unlike the plain pointer in
    // main, whose window must outlive its use here.
    QPointer<QWidget> canvas;
    bool ghostMode = false;
    SidebarMode mode = SidebarMode::Floating;
    WindowAnchor anchor = WindowAnchor::Right;
    bool dockCollapsed = false;
    bool dockHovered = false;
    bool resizing = false;
    bool previewVisible = false;
    bool previewTextInput = false;
    std::optional<QUuid> previewCard;
    bool onTop = false;
    // Empty until the setter is called, so a test can tell "never set" from "set to false".
    std::optional<bool> skipTaskbar;
    std::optional<bool> trayIconShown;
    bool qorDropTarget = false;
    QWidget* main = nullptr;
    QPointer<QWidget> content;
    const QWidget* previewWindow = nullptr;
    const QWidget* perCardWindow = nullptr;
    QUuid perCardCard;
    const QWidget* annotatingWindow = nullptr;
    QStringList calls;
    // What settleUnsavedEdits answers (false: the person cancelled), and what it does meanwhile.
    bool settles = true;
    std::function<void()> onSettle;
};

} // namespace quorvane::test
