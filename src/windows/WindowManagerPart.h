#pragma once

#include <QObject>

namespace quorvane {

class AlertPresenter;
class Defaults;
class NotificationCenter;
class PointerWatcher;
class QuorvaneViewModel;
class Scheduler;
class ScreenProvider;
class UsageSignals;
class WindowAnimator;
class WindowManager;
class WindowSystem;

// What the window manager is built from; none of it is owned.
struct WindowManagerDependencies {
    Defaults* defaults = nullptr;
    NotificationCenter* notifications = nullptr;
    Scheduler* scheduler = nullptr;
    // None: no board (tests of the window layer alone).
    QuorvaneViewModel* viewModel = nullptr;
    WindowSystem* windowSystem = nullptr;
    PointerWatcher* pointer = nullptr;
    WindowAnimator* animator = nullptr;
    ScreenProvider* screens = nullptr;
    // The "Save Changes?" question; none answers "Cancel" (edits are kept).
    AlertPresenter* alerts = nullptr;
    // None: no usage signals.
    UsageSignals* usage = nullptr;
};

// What every controller of the window manager shares: the manager it works
// for (the one owner of the windows and their published state) and its
// services. A controller's published fields fire the manager's changed().
class WindowManagerPart : public QObject {
public:
    explicit WindowManagerPart(WindowManager& manager);

protected:
    template <typename T>
    void publish(T& field, const T& value)
    {
        field = value;
        notifyChanged();
    }
    void notifyChanged();

    WindowManager& m_wm;
    const WindowManagerDependencies& m_deps;
};

} // namespace quorvane
