#pragma once

#include <QString>

#include <functional>

namespace quorvane {

class AppearanceController;
class CanvasState;
class Defaults;
class GlobalHotkeyManager;
class LaunchAtLoginController;
class NotificationCenter;
class QuorvaneViewModel;

// Puts every setting back to its default and makes the running services
// follow. The services the settings window reaches are handed in; a null one
// is skipped, so a test or a partial start-up resets what it has.
class SettingsReset {
public:
    // The window owner's part of the reset.
    struct WindowOperations {
        std::function<void(bool)> setAlwaysOnTop;
        std::function<void(double)> setHoverZoomLevel;
        std::function<void()> anchorToTop;
        std::function<void()> applySkipTaskbarFromDefaults;
        std::function<void()> applyShowOnAllDesktopsFromDefaults;
        std::function<void()> resetDockSizeToDefault;
    };

    struct Services {
        Defaults* defaults = nullptr; // nullptr: the standard store
        NotificationCenter* notifications = nullptr; // nullptr: the shared centre
        WindowOperations windows;
        std::function<void(bool)> setTrayIconVisible;
        LaunchAtLoginController* launchAtLogin = nullptr;
        AppearanceController* appearance = nullptr;
        GlobalHotkeyManager* hotkeys = nullptr;
        QuorvaneViewModel* viewModel = nullptr;
        // Makes the capture service drop the values it holds in memory.
        std::function<void()> reloadCaptureSettings;
    };

    explicit SettingsReset(Services services);
    void run();

private:
    Services m_services;
};

} // namespace quorvane
