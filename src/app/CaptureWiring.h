#pragma once

#include "platform/capture/SessionProbe.h"

#include <memory>
#include <optional>

namespace quorvane {

class AlertPresenter;
class CaptureWindowController;
class Defaults;
class FocusReturn;
class QuorvaneViewModel;
class ScreenCaptureService;
class SoundEffectsService;
class UsageSignals;
class WindowManager;
class WindowSystem;

// Screen capture and colour picking in the running application: the X11
// grabs (or, under XWayland, the desktop's screenshot portal), the capture
// service and its window side, over the window owner. Where neither can
// read the screen, the entry points tell the user why.
class CaptureWiring {
public:
    struct Services {
        Defaults* defaults = nullptr;          // required
        QuorvaneViewModel* board = nullptr;    // required
        WindowManager* windows = nullptr;      // required
        AlertPresenter* alerts = nullptr;
        SoundEffectsService* sounds = nullptr;
        UsageSignals* usage = nullptr;         // none: the shared client
        WindowSystem* windowSystem = nullptr;  // none: not on X11
        FocusReturn* focusReturn = nullptr;    // none: the sidebar takes the keys after a capture
    };

    // `session`: what the session is; none: asked of the X server, the
    // environment and the session bus.
    explicit CaptureWiring(Services services, std::optional<SessionProbe::Facts> session = std::nullopt);
    ~CaptureWiring();

    void startCapture();
    void startPickColor();

    ScreenCaptureService& service() const;
    CaptureWindowController& controller() const;
    // The desktop's portal takes the pictures (an XWayland session).
    bool usesPortal() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace quorvane
