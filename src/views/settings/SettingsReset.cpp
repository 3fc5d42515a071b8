#include "views/settings/SettingsReset.h"

#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/system/AppearanceController.h"
#include "platform/system/LaunchAtLoginController.h"
#include "platform/x11/GlobalHotkeyManager.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/canvas/CanvasState.h"

namespace quorvane {

SettingsReset::SettingsReset(Services services)
    : m_services(std::move(services))
{
}

void SettingsReset::run()
{
    Defaults& defaults = m_services.defaults ? *m_services.defaults : Defaults::standard();
    NotificationCenter& center = m_services.notifications ? *m_services.notifications
                                                          : NotificationCenter::shared();
    const WindowOperations& windows = m_services.windows;

    defaults.removeAll();
    defaults.registerDefaults(AppDefaults::registered());
    AppDefaults::ensureDefaultFolderExists(defaults);
    center.post(NotificationNames::settingsDidChange);

    if (windows.setAlwaysOnTop)
        windows.setAlwaysOnTop(defaults.boolValue(SettingsKeys::alwaysOnTop));
    if (windows.setHoverZoomLevel)
        windows.setHoverZoomLevel(defaults.doubleValue(SettingsKeys::hoverZoomLevel));
    if (windows.anchorToTop)
        windows.anchorToTop();
    if (windows.applySkipTaskbarFromDefaults)
        windows.applySkipTaskbarFromDefaults();
    if (m_services.setTrayIconVisible)
        m_services.setTrayIconVisible(defaults.boolValue(SettingsKeys::showMenuBarIcon));
    // The login entry is left as it is; the switch mirrors the system.
    if (m_services.launchAtLogin)
        defaults.set(SettingsKeys::launchAtLogin, m_services.launchAtLogin->isEnabled());
    if (m_services.appearance)
        m_services.appearance->apply(
            defaults.stringValue(SettingsKeys::appearance).value_or(QStringLiteral("System")));
    // Updates come from the system's packages: there is no updater to set.
    if (windows.applyShowOnAllDesktopsFromDefaults)
        windows.applyShowOnAllDesktopsFromDefaults();
    if (windows.resetDockSizeToDefault)
        windows.resetDockSizeToDefault();
    if (GlobalHotkeyManager* hotkeys = m_services.hotkeys) {
        hotkeys->unregisterAll();
        // A recording in progress re-registers them when it ends.
        if (!hotkeys->isPaused())
            hotkeys->registerAllFromDefaults();
    }
    if (QuorvaneViewModel* model = m_services.viewModel) {
        model->setPreviewWindowFrame(std::nullopt);
        CanvasState& canvas = model->canvasState();
        canvas.setCanvasOpacity(1.0);
        canvas.save();
        canvas.setCanvasScale(1.0);
        canvas.save();
        canvas.setCanvasOffset(QSizeF(0, 0));
        canvas.save();
        canvas.setIsCanvasLocked(false);
        canvas.save();
        canvas.setImageInterpolation(ImageInterpolation::medium);
        canvas.save();
        // Board state, not a setting: the question before New or Open must survive the reset.
        if (model->hasChangesNoBoardFileHolds())
            defaults.set(QuorvaneViewModel::changedSinceBoardFileKey, true);
    }
    // Otherwise the capture service would store its old values again at its
    // next write.
    if (m_services.reloadCaptureSettings)
        m_services.reloadCaptureSettings();
}

} // namespace quorvane
