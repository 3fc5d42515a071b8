#pragma once

#include "platform/notifications/NotificationCenter.h"
#include "support/SteppedWindowAnimator.h"
#include "support/ManualScheduler.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Scheduler.h"
#include "platform/x11/WindowAnimator.h"
#include "support/FakeWindowSystem.h"
#include "support/TempDir.h"
#include "windows/FloatingWindow.h"
#include "windows/WindowManager.h"

#include <memory>

namespace quorvane {
class QuorvaneViewModel;
}

namespace quorvane::test {

// A window manager on fakes: two screens in y-up space, the primary
// 1280x800 with a 30-point panel at the top, the second one to its right and
// raised by 100 (not at the origin); time runs only when a test advances it.
class WindowManagerTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")), &scheduler);
        screens.list = {FakeScreenProvider::make(1, {0, 0, 1280, 800}, {0, 0, 1280, 770}),
                        FakeScreenProvider::make(2, {1280, 100, 1000, 700}, {1280, 100, 1000, 700})};
    }
    void TearDown() override
    {
        window.reset();
        manager.reset();
    }

    WindowManager& make()
    {
        WindowManagerDependencies deps;
        deps.defaults = defaults.get();
        deps.notifications = &notifications;
        deps.scheduler = &scheduler;
        deps.windowSystem = &windowSystem;
        deps.pointer = &pointer;
        deps.animator = &animator;
        deps.screens = &screens;
        deps.viewModel = viewModel;
        manager = std::make_unique<WindowManager>(deps);
        return *manager;
    }
    // A manager that has taken over a main window.
    WindowManager& makeWithWindow()
    {
        make();
        window = std::make_unique<FloatingWindow>();
        window->setGeometry(100, 100, 400, 600);
        manager->setMainWindow(window.get());
        // The layout's own move is followed like a drag until the first poll.
        scheduler.advance(0.1);
        return *manager;
    }
    QRectF frame() const { return manager->frameOf(window.get()); }
    // Moves the fake pointer to a y-up point and lets the watchers see it.
    void pointAt(QPointF yUp, Qt::MouseButtons buttons = Qt::NoButton)
    {
        pointer.move(QPoint(int(yUp.x()), int(screens.flipHeight() - yUp.y())), buttons);
    }
    bool clickThrough() const { return window->ignoresMouseEvents(); }

    ManualScheduler scheduler;
    std::unique_ptr<Defaults> defaults;
    NotificationCenter notifications;
    FakeWindowSystem windowSystem;
    FakePointerWatcher pointer;
    SteppedWindowAnimator animator{&scheduler};
    FakeScreenProvider screens;
    std::unique_ptr<WindowManager> manager;
    std::unique_ptr<FloatingWindow> window;
    QuorvaneViewModel* viewModel = nullptr; // the board a test gives the manager
};

} // namespace quorvane::test
