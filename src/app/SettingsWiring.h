#pragma once

#include "views/settings/BasicSettingsTab.h"
#include "views/settings/SettingsReset.h"
#include "views/settings/SettingsView.h"

#include <functional>
#include <memory>

class QWidget;

namespace quorvane {

class Application;
class Defaults;
class NotificationCenter;
class PermissionsStatusService;
class QuorvaneViewModel;
class WindowManager;
class WindowSystem;

// The settings window's services in the running application: the window
// manager's operations, the shell's tray, login item, appearance and hot
// keys, the permission status, and the reset that makes them all follow.
class SettingsWiring {
public:
    struct Inputs {
        Application* shell = nullptr;           // required; launched before a view is made
        WindowManager* windows = nullptr;       // required
        QuorvaneViewModel* board = nullptr;     // required
        Defaults* defaults = nullptr;           // nullptr: the standard store
        NotificationCenter* notifications = nullptr; // nullptr: the shared centre
        const WindowSystem* windowSystem = nullptr; // none: screen capture is unavailable
    };

    explicit SettingsWiring(Inputs inputs);
    ~SettingsWiring();

    // Everything one settings view needs.
    SettingsView::Dependencies dependencies();
    QWidget* makeSettingsView();

    // The capture service drops the values it holds when the settings reset.
    void setReloadCaptureSettings(std::function<void()> reload) { m_reloadCaptureSettings = std::move(reload); }

    PermissionsStatusService& permissions() const { return *m_permissions; }

    static BasicSettingsTab::WindowOperations basicWindowOperations(WindowManager& windows, Application& shell);
    static SettingsReset::WindowOperations resetWindowOperations(WindowManager& windows, Application& shell);
    // What the session keeps the global shortcuts from doing; empty when nothing.
    static QString globalShortcutsNote(bool hasHotkeys, const WindowSystem* windowSystem);

private:
    Inputs m_inputs;
    std::unique_ptr<PermissionsStatusService> m_permissions;
    std::function<void()> m_reloadCaptureSettings;
};

} // namespace quorvane
