#pragma once

#include "platform/time/Scheduler.h"
#include "viewmodels/canvas/CanvasMenu.h"
#include "viewmodels/canvas/ImageInterpolation.h"

#include <QObject>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvane {

class CanvasLayoutTools;
class Clock;
class Defaults;
class NotificationCenter;
class QorCard;
class QuorvaneViewModel;

// The canvas viewport (offset and zoom), its opacity and interpolation, the
// short-lived activity flags the canvas reads while the viewport moves, the
// text-note editing state, the canvas lock and the keyboard canvas menus.
// The board view model owns one and calls load() right after creating it.
//
// A canvas point p shows at p * canvasScale() + canvasOffset() in the view.
// Every setter of a published property emits changed(), also when the value
// is equal. Assigning the offset, scale, opacity, interpolation or lock runs
// save(), which writes the four viewport settings unless loading, an
// animation or an opacity drag holds it off.
class CanvasState final : public QObject {
    Q_OBJECT

public:
    static constexpr double canvasScaleMin = 0.001;
    static constexpr double canvasScaleMax = 200.0;
    static constexpr double continuousZoomRatePerSecond = 1.8;
    static constexpr double canvasOpacityMin = 0.1;
    static constexpr double canvasOpacityMax = 1.0;
    // Seconds after the last zoom or pan step before isZooming/isPanning clear.
    static constexpr double activityEndDelay = 0.15;
    static constexpr double opacityInteractionDelay = 0.2;
    static constexpr double opacitySliderDelay = 1.5;
    static constexpr double frameInterval = 1.0 / 120.0;

    // A request to the in-place text-note editor: put the caret at a point
    // (in the note's own coordinates) or select all of the note's text.
    struct CommentEditRequest {
        class Mode {
        public:
            static Mode caret(QPointF point) { return Mode(false, point); }
            static Mode selectAll() { return Mode(true, {}); }
            bool isSelectAll() const { return m_selectAll; }
            bool isCaret() const { return !m_selectAll; }
            QPointF caretPoint() const { return m_point; }
            bool operator==(const Mode& other) const
            {
                return m_selectAll == other.m_selectAll
                    && (m_selectAll || (m_point.x() == other.m_point.x() && m_point.y() == other.m_point.y()));
            }

        private:
            Mode(bool selectAll, QPointF point) : m_selectAll(selectAll), m_point(point) {}
            bool m_selectAll;
            QPointF m_point;
        };

        QUuid id;
        Mode mode = Mode::selectAll();

        bool operator==(const CommentEditRequest& other) const
        {
            return id == other.id && mode == other.mode;
        }
    };

    enum class ViewportAnimationCurve { easeOutCubic, easeInOutCubic };
    enum class ContinuousZoomDirection { zoomIn, zoomOut };

    // Resolves a card identifier to the live card, or null when it is gone.
    using CardResolver = std::function<std::shared_ptr<QorCard>(const QUuid&)>;

    CanvasState(Defaults& defaults, Scheduler& scheduler, Clock& clock,
                NotificationCenter& notifications, QObject* parent = nullptr);
    ~CanvasState() override;

    // Persistence of the viewport settings "CanvasOffset", "CanvasScale",
    // "CanvasOpacity" and "CanvasInterpolation".
    void load();
    // While the viewport zooms or pans, the write waits until both stop
    // (one settings write per gesture, not per wheel step).
    void save();
    // Writes a save held off by zooming or panning now (the canvas going
    // away, quit).
    void flushDeferredSave();
    bool hasDeferredSave() const { return m_saveDeferred; }
    // Applies the board's stored viewport without writing the settings.
    void restoreViewport(QSizeF offset, double scale);

    // Published viewport. Values that are not finite are refused (the old
    // value stays); the scale is kept within canvasScaleMin...canvasScaleMax
    // and the opacity within canvasOpacityMin...canvasOpacityMax.
    QSizeF canvasOffset() const { return m_canvasOffset; }
    void setCanvasOffset(QSizeF offset);
    double canvasScale() const { return m_canvasScale; }
    void setCanvasScale(double scale);
    double canvasOpacity() const { return m_canvasOpacity; }
    void setCanvasOpacity(double opacity);
    ImageInterpolation imageInterpolation() const { return m_imageInterpolation; }
    void setImageInterpolation(ImageInterpolation interpolation);

    // Activity flags.
    bool isZooming() const { return m_isZooming; }
    void setIsZooming(bool value);
    bool isPanning() const { return m_isPanning; }
    void setIsPanning(bool value);
    bool isProgrammaticViewportAnimating() const { return m_isProgrammaticViewportAnimating; }
    void setIsProgrammaticViewportAnimating(bool value);
    bool isCardTransformInteracting() const { return m_isCardTransformInteracting; }
    void setIsCardTransformInteracting(bool value);
    // An overlay holds the scroll input; the canvas leaves wheel and pinch alone.
    bool isUIBlockingScroll() const { return m_isUIBlockingScroll; }
    void setIsUIBlockingScroll(bool value);
    void markZoomActivity();
    void markPanningActivity();

    // Text-note editing.
    std::optional<QUuid> editingCommentID() const { return m_editingCommentID; }
    void setEditingCommentID(std::optional<QUuid> id);
    bool isCommentEditing() const { return m_editingCommentID.has_value(); }
    std::optional<CommentEditRequest> commentEditRequest() const { return m_commentEditRequest; }
    void setCommentEditRequest(std::optional<CommentEditRequest> request);

    bool isCanvasLocked() const { return m_isCanvasLocked; }
    void setIsCanvasLocked(bool locked);

    // Opacity interaction and its slider overlay.
    bool showOpacitySlider() const { return m_showOpacitySlider; }
    void setShowOpacitySlider(bool show);
    void updateOpacity(double delta);
    void beginOpacityInteraction();
    void triggerOpacitySlider();

    // Programmatic viewport animation and continuous zoom. While either runs
    // the published viewport stays put; the in-flight viewport is announced
    // on every frame by "Quorvane.canvasViewportAnimationTick".
    void animateViewport(double toScale, QSizeF toOffset, double duration,
                         ViewportAnimationCurve curve);
    void cancelProgrammaticViewportAnimation();
    // Jumps to where a running animation was heading.
    void completeProgrammaticViewportAnimation();
    void startContinuousZoom(ContinuousZoomDirection direction, QPointF anchor);
    void finishContinuousZoom(bool commitCurrentViewport);
    // One step of continuous zoom from the in-flight (else published)
    // viewport; none when the scale would not change.
    std::optional<std::pair<double, QSizeF>> continuousZoomStep(ContinuousZoomDirection direction,
                                                                QPointF anchor,
                                                                double deltaTime) const;
    static double easedProgress(ViewportAnimationCurve curve, double progress);

    // Keyboard canvas menus.
    std::optional<CanvasMenuType> activeMenuType() const { return m_activeMenuType; }
    void setActiveMenuType(std::optional<CanvasMenuType> type);
    const std::vector<CanvasMenuOption>& menuOptions() const { return m_menuOptions; }
    void setMenuOptions(std::vector<CanvasMenuOption> options);
    int menuSelectionIndex() const { return m_menuSelectionIndex; }
    void setMenuSelectionIndex(int index);
    // Builds and publishes the entries of a menu for the given canvas cards
    // and selection. The entries keep card identifiers only and resolve them
    // through the card resolver when they run, so a card deleted meanwhile is
    // simply left out.
    void prepareMenu(CanvasMenuType type, const std::vector<std::shared_ptr<QorCard>>& cards,
                     const QSet<QUuid>& selectedIDs, std::optional<QUuid> firstSelectedID,
                     QuorvaneViewModel* viewModel);
    // Not owned; must outlive the menus prepared while it is set.
    void setLayoutTools(CanvasLayoutTools* tools) { m_layoutTools = tools; }
    void setCardResolver(CardResolver resolver) { m_cardResolver = std::move(resolver); }

    // State that is not published, readable for the canvas view and tests.
    bool isLoadingCanvasState() const { return m_isLoadingCanvasState; }
    bool isSuspendingViewportPersistence() const { return m_isSuspendingViewportPersistence; }
    bool isOpacityInteractionActive() const { return m_isOpacityInteractionActive; }
    std::optional<double> programmaticCurrentScale() const { return m_programmaticCurrentScale; }
    std::optional<QSizeF> programmaticCurrentOffset() const { return m_programmaticCurrentOffset; }
    std::optional<ContinuousZoomDirection> continuousZoomDirection() const { return m_continuousZoomDirection; }
    QPointF continuousZoomAnchor() const { return m_continuousZoomAnchor; }
    bool isContinuousZoomRunning() const { return m_continuousZoomTimer.isActive(); }

signals:
    void changed();
    // The offset or scale written differs from the one last written or
    // loaded: what the board's viewport record must take up.
    void viewportMoved();

private:
    void writeViewport();
    void keepViewport();
    struct Animation {
        double startTime = 0.0;
        double duration = 0.0;
        ViewportAnimationCurve curve = ViewportAnimationCurve::easeOutCubic;
        double startScale = 0.0;
        double scaleChange = 0.0;
        QSizeF startOffset;
        QSizeF offsetChange;
        double targetScale = 0.0;
        QSizeF targetOffset;
    };

    void notifyViewportAnimationTick(double scale, QSizeF offset);
    std::pair<double, QSizeF> currentViewport() const;
    void commitViewport(double scale, QSizeF offset);
    void beginViewportMotion();
    void endViewportMotion();
    void advanceProgrammaticAnimation();
    void advanceContinuousZoom();
    void endProgrammaticViewportAnimation();
    std::vector<std::shared_ptr<QorCard>> resolveCards(const std::vector<QUuid>& ids) const;
    CanvasMenuOption makeOption(const QString& title, const QString& icon, std::function<void()> action) const;

    Defaults& m_defaults;
    Scheduler& m_scheduler;
    Clock& m_clock;
    NotificationCenter& m_notifications;
    CanvasLayoutTools* m_layoutTools = nullptr;
    CardResolver m_cardResolver;

    bool m_isLoadingCanvasState = false;
    bool m_isSuspendingViewportPersistence = false;
    bool m_isOpacityInteractionActive = false;
    bool m_saveDeferred = false;
    // The viewport as last written or loaded.
    QSizeF m_keptOffset{0.0, 0.0};
    double m_keptScale = 1.0;
    ScheduledTimer m_zoomEndTimer;
    ScheduledTimer m_panEndTimer;
    ScheduledTimer m_programmaticViewportTimer;
    ScheduledTimer m_continuousZoomTimer;
    ScheduledTimer m_opacityPersistenceTimer;
    std::optional<double> m_programmaticCurrentScale;
    std::optional<QSizeF> m_programmaticCurrentOffset;
    std::optional<Animation> m_animation;
    std::optional<ContinuousZoomDirection> m_continuousZoomDirection;
    QPointF m_continuousZoomAnchor;
    std::optional<double> m_continuousZoomLastTimestamp;

    QSizeF m_canvasOffset{0.0, 0.0};
    double m_canvasScale = 1.0;
    double m_canvasOpacity = 1.0;
    ImageInterpolation m_imageInterpolation = ImageInterpolation::medium;
    bool m_isZooming = false;
    bool m_isPanning = false;
    bool m_isProgrammaticViewportAnimating = false;
    std::optional<QUuid> m_editingCommentID;
    std::optional<CommentEditRequest> m_commentEditRequest;
    bool m_isCardTransformInteracting = false;
    bool m_isUIBlockingScroll = false;
    bool m_isCanvasLocked = false;
    bool m_showOpacitySlider = false;
    ScheduledTimer m_opacitySliderTimer;
    std::optional<CanvasMenuType> m_activeMenuType;
    std::vector<CanvasMenuOption> m_menuOptions;
    int m_menuSelectionIndex = 0;
};

} // namespace quorvane
