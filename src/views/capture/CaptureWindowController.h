#pragma once

#include "platform/capture/ScreenCapturer.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/time/Scheduler.h"
#include "views/capture/CaptureInterface.h"
#include "views/capture/CaptureOverlayPanel.h"
#include "views/capture/CursorMagnifierRenderer.h"
#include "views/capture/FrozenScreenStore.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class CaptureToolbar;
class PortalCapture;
class PortalScreenGrabber;
class ScreenCaptureService;
class X11RawMotion;

// The window side of screen capture and colour picking: the capture toolbar
// panel, one overlay panel per screen for the region, window and full-screen
// flows and the colour picker, and the teardown of all of it. Frozen
// pictures of the screens are taken before any overlay maps, so neither a
// picked colour nor a loupe ever shows our own veil. Our own windows are
// never in a region or a screen captured, also when they stay on the screen.
// Where only the desktop's portal can read the screen, its picture stands in
// for the frozen screens and its colour picker for ours. Main thread.
class CaptureWindowController final : public QObject, public CaptureInterface {
    Q_OBJECT
public:
    // What the application's window owner does for a capture.
    struct Host {
        // Orders the main window and its satellites out (hiding is on).
        std::function<void()> hideApplicationWindows;
        // Brings the main window back and to the front.
        std::function<void()> restoreMainWindow;
        // Notes the window the person is in as a flow that hides nothing
        // begins, for restoreMainWindow to give its place and keys back.
        std::function<void()> rememberPersonsWindow;
        // Shows again every window hideApplicationWindows() ordered out.
        std::function<void()> showHiddenWindows;
        // Our shown windows stay on the screen but leave every grab (true)
        // until called with false; true again adds those shown since. None:
        // they are hidden briefly instead.
        std::function<void(bool out)> leaveOwnWindowsOut;
        // Opens a capture that is not on the board yet in the preview editor.
        std::function<void(const std::shared_ptr<QorCard>&)> showPreviewForEditing;
        // The shown window the toolbar must stay in front of (the canvas);
        // none or nullptr: none.
        std::function<QWidget*()> windowBelowToolbar;
        // While a selection covers the screen, the sidebar's toolbar and
        // islands stay as they are (true) until called with false.
        std::function<void(bool held)> holdToolbarFamily;
    };

    struct Dependencies {
        ScreenCapturer* capturer = nullptr;        // required
        ScreenGrabber* grabber = nullptr;          // the window list; none: no windows
        Scheduler* scheduler = nullptr;            // none: the shared one
        QThreadPool* pool = nullptr;               // frozen pictures; none: the global pool
        Host host;
        // Without a compositor a translucent overlay shows black, so the
        // overlays paint the frozen picture under their veil. None: no compositor.
        std::function<bool()> hasCompositor;
        // The screens in Qt's order; none: the application's screens.
        std::function<QList<CaptureScreen>()> screens;
        // The real pointer in global points; none: QCursor::pos().
        std::function<QPointF()> pointerPosition;
        // The mouse's own motion, for the slowed pointer; none: no precision mode.
        X11RawMotion* rawMotion = nullptr;
        CursorMagnifierRenderer::SymbolSource symbols;
        std::function<bool()> darkTheme;           // none: dark; read again at each appearance change
        NotificationCenter* notifications = nullptr; // appearance changes; none: the shared centre
        qint64 ownPid = 0;                         // windows of this process are never offered
        // The screen shows what lies beneath our windows the moment they
        // leave it (contents held, no compositing manager): they leave only
        // for the grab itself. None: no; they leave for the waits before it.
        std::function<bool()> ownWindowsLeaveAtOnce;
        // Set where only the desktop's portal reads the screen (XWayland):
        // it takes the pictures, which the capturer reads through
        // `portalPictures`, and picks colours itself.
        PortalCapture* portal = nullptr;
        PortalScreenGrabber* portalPictures = nullptr;
    };

    // Seconds between hiding our windows (and the toolbar) and freezing the
    // screens: the windows below need a moment to paint what was covered.
    static constexpr double settleDelay = 0.15;
    // Seconds between a choice and its capture, once the overlays are gone.
    static constexpr double captureDelay = 0.3;

    explicit CaptureWindowController(Dependencies dependencies, QObject* parent = nullptr);
    ~CaptureWindowController() override;

    // The service is made with this controller as its window side.
    void setService(ScreenCaptureService* service);

    // CaptureInterface
    void showCaptureToolbar() override;
    void showColorPickerOverlay() override;
    void dismissCaptureUI(bool restore) override;
    void showPreviewForEditing(const std::shared_ptr<QorCard>& card) override;

    // Runs the flow of the service's mode (the toolbar's capture button,
    // Return, or a digit key after setting the mode).
    void executeCaptureFromToolbar();

    CaptureOverlayPanel* toolbarPanel() const { return m_toolbar; }
    QList<CaptureOverlayPanel*> overlayPanels() const;
    // A flow is waiting for its frozen pictures (or the settle delay).
    bool isPreparingOverlays() const { return m_preparing; }
    // The portal takes the pictures and picks the colours.
    bool usesPortal() const { return m_deps.portal && m_deps.portalPictures; }
    // Our windows are out of the screen's pictures right now.
    bool ownWindowsAreOut() const { return m_ownWindowsOut; }

    // The panels follow a new light or dark appearance.
    void appearanceChanged();

    // The toolbar's frame on a screen (global points, y down): centred,
    // 40 points above the screen's bottom edge, 600 points wide or as wide
    // as its content needs.
    static QRect toolbarFrame(const QRectF& screenFrame, int contentWidth = 0);
    // The windows an overlay on `screen` offers: those of `offered` that
    // overlap it, in their front-to-back order.
    static QList<CapturableWindow> windowsOnScreen(const QList<CapturableWindow>& offered, const CaptureScreen& screen);

signals:
    // Every overlay of a flow is on the screen.
    void overlaysShown();

private:
    enum class Flow { region, window, fullScreen, picker };
    // How our windows stay out of the pictures of a flow.
    enum class Exclusion {
        none,            // hidden for the whole flow, or the flow may show them
        hiddenBriefly,   // ordered out for the freeze and for the capture
        cutForWaits,     // cut out from the start of the waits before a grab
        cutForGrabs,     // cut out for the grabs alone
    };

    void startFlow(Flow flow, bool settle, Exclusion exclusion = Exclusion::none);
    void setOwnWindowsOut(bool out);
    void holdToolbarFamily(bool held);
    void cutNewlyShownWindows();
    void holdWindowContents(bool hold);
    Exclusion exclusionForShownWindows(bool mayHideBriefly) const;
    bool isDarkTheme() const;
    void takePortalPicture(quint64 token);
    void startPortalWindowCapture();
    void pickColorThroughPortal();
    void freezeNow();
    QRect nativeDesktop() const;
    void freezeScreens(quint64 token, Flow flow);
    void framesFrozen();
    void showOverlays(Flow flow);
    CaptureOverlayPanel* addOverlay(int screenIndex, QWidget* view);
    void choose(std::function<std::optional<CapturedImage>()> capture);
    void runLater(std::function<void()> fn);
    void pointerMoved(QPointF global, QPointF rawDelta, bool shiftHeld);
    void shiftChanged(bool held);
    void rawMotion(QPointF delta);
    void refreshViews();
    void setRawMotionListening(bool on);
    bool eventFilter(QObject* watched, QEvent* event) override;
    QPointF pointerNow() const;
    QList<CaptureScreen> currentScreens() const;
    Scheduler& scheduler() const;
    bool hasCompositor() const;
    void pickerBatchChanged();
    void commitPickerBatchLater(const std::optional<QColor>& appending);

    Dependencies m_deps;
    ScreenCaptureService* m_service = nullptr;
    FrozenScreenStore m_frozen;
    QPointer<CaptureOverlayPanel> m_toolbar;
    QList<QPointer<CaptureOverlayPanel>> m_overlays;
    QList<CaptureScreen> m_screens;
    ScheduledTimer m_settle;
    // Callbacks handed to the scheduler do nothing once this is gone.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
    quint64 m_flowToken = 0;
    quint64 m_session = 0;
    std::optional<Flow> m_awaiting;
    bool m_preparing = false;
    bool m_shiftHeld = false;
    bool m_forwardingKey = false;
    bool m_holdingWindows = false;
    bool m_holdingToolbarFamily = false;
    Exclusion m_exclusion = Exclusion::none;
    bool m_ownWindowsOut = false;
    QList<CapturableWindow> m_offered;
    // The pointer of the last overlay window event, exact (global points).
    std::optional<QPointF> m_windowPointer;
    ObserverRegistration m_appearanceObserver;
};

} // namespace quorvane
