#pragma once

#include <memory>

namespace quorvane {

class AlertPresenter;
class CaptureWindowController;
class Defaults;
class QuorvaneViewModel;
class ScreenCaptureService;
class SoundEffectsService;
class UsageSignals;
class WindowManager;
class WindowSystem;

// Screen capture and colour picking in the running application: the X11
// grabs, the capture service and its window side, over the window owner.
// Off X11 nothing can be read and the entry points say so in the log.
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
    };

    explicit CaptureWiring(Services services);
    ~CaptureWiring();

    void startCapture();
    void startPickColor();

    ScreenCaptureService& service() const;
    CaptureWindowController& controller() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace quorvane
