#pragma once

#include "app/SidebarGrid.h"
#include "platform/notifications/NotificationCenter.h"

#include <QPointer>
#include <QWidget>

class QMenu;

#include <functional>
#include <vector>

namespace quorvane {

class Defaults;
class KeyRouter;
class MainLayout;
class QuorvaneViewModel;
class ShellWindows;
class StoreUndoManager;

// The root view of the main window. Loads the board when first shown (and
// marks the launch successful), gives the content its minimum width,
// background and visibility in canvas mode, and answers the paste, grayscale
// and delete commands and every undo or redo. A rebuilt store gets a fresh
// root view.
class RootView final : public QWidget {
    Q_OBJECT

public:
    struct Dependencies {
        QuorvaneViewModel* board = nullptr;
        ShellWindows* windows = nullptr;
        Defaults* defaults = nullptr;
        NotificationCenter* notifications = nullptr;
        StoreUndoManager* undo = nullptr;
        SidebarGridFactory gridFactory;            // none: the stand-in grid
        std::function<void()> pasteFromClipboard;  // the board's paste; none: nothing happens
        std::function<void(QMenu&)> fillContextMenu; // the window's context menu
    };

    explicit RootView(Dependencies dependencies, QWidget* parent = nullptr);
    ~RootView() override;

    // 20 points while the window is resized or the dock is collapsed and not
    // hovered, else 70.
    static int minimumContentWidth(const ShellWindows& windows);

    bool hasAppeared() const { return m_appeared; }
    // Loads the board without being shown: a store replaced while the main
    // window is hidden (canvas mode, a hidden sidebar) must still reach the
    // canvas and the cards added meanwhile.
    void loadWhileHidden();
    MainLayout* mainLayout() const { return m_layout; }
    // Runs on every appearance (the key router installs itself here).
    void setAppearHandlers(std::function<void()> onAppear, std::function<void()> onDisappear);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void appear();
    void syncWithWindows();
    void paste();
    void toggleGrayscale(const Notification& notification);
    void deleteCard(const Notification& notification);
    void reloadAfterUndo();
    void hovered(bool entered);
    void watchWindowCrossings();

    Dependencies m_deps;
    MainLayout* m_layout = nullptr;
    std::vector<ObserverRegistration> m_observers;
    std::function<void()> m_onAppear;
    std::function<void()> m_onDisappear;
    bool m_appeared = false;
    QPointer<QWidget> m_crossingsOf;
};

} // namespace quorvane
