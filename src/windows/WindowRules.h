#pragma once

#include "windows/WindowManagerPart.h"

#include <QList>

#include <memory>
#include <optional>

namespace quorvane {

class ManagedWindow;
class TaskbarRule;

// The rules every window we show follows, in one place for every
// controller: its stacking level ("Always on Top"), all desktops, the
// taskbar and window cycling (our own windows and Qt's, through the
// TaskbarRule it owns), and the window it stands above. The keys going back
// to the window the person was in are FocusReturn's (owned by the
// application).
class WindowRules final : public WindowManagerPart {
public:
    explicit WindowRules(WindowManager& manager);
    ~WindowRules() override;

    // Before the windows go: they are no longer shown.
    void releaseTaskbarRule();

    // The windows whose level follows "Always on Top".
    QList<ManagedWindow*> levelWindows() const;
    void applyAlwaysOnTop();
    void applyShowOnAllDesktops(bool on);
    void applyShowOnAllDesktopsFromDefaults();
    // The sidebar (or the canvas) and the windows beside it onto the desktop
    // the person is on, when "Show on All Desktops" left them on another.
    void bringToCurrentDesktop();
    // "HideFromDock": the sidebar and the canvas window leave the taskbar and
    // window cycling; a canvas window made later follows the last call.
    void applyDockVisibility(bool hide, bool activate);
    // The application's tray icon shows: a way back to the canvas besides the
    // taskbar, so the canvas window leaves window cycling (Alt+Tab).
    void setTrayIconShown(bool shown);
    // Out of the taskbar and window cycling: a layer over the screen, as the
    // previews are, but only while the person has another way back to it
    // (openbox ties cycling to the taskbar entry).
    bool canvasSkipsTaskbar() const;

    // Previews stand above the window that shows the board (the canvas in
    // canvas mode, the sidebar otherwise) as its transient children: openbox
    // lifts a focused screen-sized window above every "above" window, and a
    // sidebar clicked into would cover them. Settings only over the canvas.
    ManagedWindow* boardWindow() const;
    void linkAboveBoard(ManagedWindow* window);
    void linkWindowsAboveBoard();
    // Every window of ours but the canvas: what a presentation hides and
    // "Move to Folder" blocks.
    QList<ManagedWindow*> presentationManagedWindows() const;

private:
    // Every window we show follows the taskbar rule the main window does.
    std::unique_ptr<TaskbarRule> m_taskbarRule;
    // The taskbar rule given by the application; none yet: the setting alone.
    std::optional<bool> m_hiddenFromTaskbar;
    bool m_trayIconShown = false;
};

} // namespace quorvane
