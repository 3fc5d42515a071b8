#pragma once

#include "platform/time/Scheduler.h"
#include "platform/x11/ScreenGeometry.h"
#include "windows/WindowManagerPart.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QUuid>

#include <functional>
#include <optional>

class QWidget;

namespace quorvane {

class FloatingWindow;
class ManagedWindow;
class PresentationPanelWindow;

using CanvasContentFactory = std::function<QWidget*()>;
// The presentation content for the kept image cards; it may give the
// window its arrow-key navigation.
using PresentationContentFactory = std::function<QWidget*(const QList<QUuid>& cardIDs,
                                                          std::optional<QUuid> initialCardID,
                                                          PresentationPanelWindow* window, std::function<void()> close)>;

// The windows that take the place of the sidebar: canvas mode (the
// screen-sized canvas window, the spare one made ahead, the canvas moved
// into a new window when a compositor comes or goes), ghost mode (previews
// let clicks through) and the presentation (every other window hidden, and
// brought back as it was). The window manager forwards its entry points here.
class CanvasController final : public WindowManagerPart {
public:
    explicit CanvasController(WindowManager& manager);
    ~CanvasController() override;

    // ---- Ghost and canvas mode (CanvasController.cpp) ---------------------------
    void setCanvasContentFactory(CanvasContentFactory factory) { m_canvasContentFactory = std::move(factory); }
    // What leaving canvas mode frees (the image caches); none: nothing.
    void setCanvasExitTrim(std::function<void()> trim) { m_canvasExitTrim = std::move(trim); }
    bool isCanvasMode() const { return m_isCanvasMode; }
    bool isGhostMode() const { return m_isGhostMode; }
    void toggleGhostMode();
    // Closing the shared preview ends ghost mode.
    void endGhostMode();
    void updateWindowInteractiveState();
    void triggerGhostIndicator();
    bool showGhostIndicator() const { return m_showGhostIndicator; }
    void toggleCanvasMode();
    FloatingWindow* canvasWindow() const { return m_canvasWindow; }
    FloatingWindow* spareCanvasWindow() const { return m_spareCanvasWindow; }
    // The window a dialog belongs to: the canvas window in canvas mode, which
    // stays above every other, else the main window (hidden in canvas mode).
    QWidget* dialogParent() const;
    // A canvas window made ahead, native window and backing store included:
    // the display server's part of a new screen-sized window (its pixmap,
    // tens of milliseconds on a server that draws in memory) is then done
    // before the switch to the canvas.
    void scheduleSpareCanvasWindow();
    // A compositor started or quit: a spare made for the old visual is made
    // again, and the canvas moves into a window made for the new state (a
    // window's visual is fixed when it is made).
    void renewSpareCanvasWindow();
    void moveCanvasToNewWindow();

    // ---- Presentation (CanvasController_Presentation.cpp) -------------------------
    // None: the preview views' PresentationPanel.
    void setPresentationContentFactory(PresentationContentFactory factory)
    {
        m_presentationContentFactory = std::move(factory);
    }
    void presentPresentation(const QList<QUuid>& cardIDs, std::optional<QUuid> initialCardID);
    void closePresentation();
    void setPresentationInterfaceHidden(bool hidden);
    PresentationPanelWindow* presentationWindow() const { return m_presentationWindow; }
    bool suppressPresentationUIVisibility() const { return m_suppressPresentationUIVisibility; }

private:
    void showCanvasWindow();
    FloatingWindow* makeCanvasWindow();
    void applyCanvasWindowRules(FloatingWindow* window);
    std::optional<ScreenInfo> canvasScreen() const;
    void makeSpareCanvasWindow();
    FloatingWindow* takeSpareCanvasWindow(const QRect& frame);
    void dropSpareCanvasWindow();
    void restorePresentationUIVisibilitySnapshot();
    QWidget* makePresentationContent(const QList<QUuid>& cardIDs, std::optional<QUuid> initialCardID,
                                     PresentationPanelWindow* window, std::function<void()> close);

    ScheduledTimer m_ghostIndicatorTimer;
    ScheduledTimer m_spareCanvasTimer;

    bool m_isCanvasMode = false;
    bool m_isGhostMode = false;
    bool m_showGhostIndicator = false;
    QPointer<FloatingWindow> m_canvasWindow;
    QPointer<FloatingWindow> m_spareCanvasWindow;
    CanvasContentFactory m_canvasContentFactory;
    std::function<void()> m_canvasExitTrim;

    QPointer<PresentationPanelWindow> m_presentationWindow;
    struct WindowSnapshot {
        QPointer<ManagedWindow> window;
        bool wasVisible = false;
        bool wasKeyWindow = false;
    };
    std::optional<QList<WindowSnapshot>> m_presentationSnapshot;
    PresentationContentFactory m_presentationContentFactory;
    bool m_suppressPresentationUIVisibility = false;
};

} // namespace quorvane
