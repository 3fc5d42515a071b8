/*
 * Holds the canvas viewport and interaction state, and decides when the viewport reaches the
 * settings. Setters store a value and announce it; those for persistent values then call save(),
 * which drops, defers or performs the write according to the activity flags. Timers clear those
 * flags once input pauses, and clearing the last gesture flag releases a deferred write. A
 * separate kept copy of offset and scale tells whether the viewport really moved since it was last
 * written or loaded.
 */
#include "viewmodels/canvas/CanvasState.h"

#include "platform/notifications/NotificationCenter.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Clock.h"
#include "viewmodels/canvas/CanvasSettingsKeys.h"

#include <QCoreApplication>
#include <QScopedValueRollback>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

// A settings value that is a number (booleans and texts are not), as a finite double.
std::optional<double> finiteNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const double number = value.toDouble();
        if (std::isfinite(number))
            return number;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

bool isFinite(QSizeF size)
{
    return std::isfinite(size.width()) && std::isfinite(size.height());
}

} // namespace

// The four services are kept by reference and must outlive this object.
CanvasState::CanvasState(Defaults& defaults, Scheduler& scheduler, Clock& clock,
                         NotificationCenter& notifications, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_scheduler(scheduler)
    , m_clock(clock)
    , m_notifications(notifications)
    , m_zoomEndTimer(&scheduler)
    , m_panEndTimer(&scheduler)
    , m_programmaticViewportTimer(&scheduler)
    , m_continuousZoomTimer(&scheduler)
    , m_opacityPersistenceTimer(&scheduler)
    , m_opacitySliderTimer(&scheduler)
{
    // A viewport still moving at quit is written then.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &CanvasState::flushDeferredSave);
}

// The timers cancel themselves as members go, so no callback reaches a state
// that is being destroyed.
CanvasState::~CanvasState() = default;

// ---- Persistence -----------------------------------------------------------

void CanvasState::load()
{
    // The setters below call save(); without this flag the first one would write the settings back
    // while the rest still hold their old values.
    const QScopedValueRollback<bool> loading(m_isLoadingCanvasState, true);

    if (const auto stored = m_defaults.dictionaryValue(CanvasSettingsKeys::canvasOffset)) {
        const auto width = finiteNumber(stored->value(QStringLiteral("width")));
        const auto height = finiteNumber(stored->value(QStringLiteral("height")));
        // Both parts must be usable, otherwise the current offset stays whole instead of mixing
        // old and new.
        if (width && height)
            setCanvasOffset(QSizeF(*width, *height));
    }

    const double scale = m_defaults.doubleValue(CanvasSettingsKeys::canvasScale);
    if (scale > 0.0 && std::isfinite(scale))
        setCanvasScale(scale);

    // A stored opacity that is no number reads as 0; the setter brings it into
    // the visible range, so a damaged value never hides the whole canvas.
    double opacity = 1.0;
    // Tells an absent setting, which means fully opaque, from a stored 0, which the setter raises
    // to 0.1.
    if (m_defaults.object(CanvasSettingsKeys::canvasOpacity).isValid())
        opacity = m_defaults.doubleValue(CanvasSettingsKeys::canvasOpacity);
    setCanvasOpacity(std::isfinite(opacity) ? opacity : 1.0);

    const auto interpolationText = m_defaults.stringValue(CanvasSettingsKeys::canvasInterpolation);
    setImageInterpolation(interpolationText
                              ? imageInterpolationFromString(*interpolationText).value_or(ImageInterpolation::medium)
                              : ImageInterpolation::medium);
    // Makes the loaded viewport the reference, so a later save without movement emits no
    // viewportMoved().
    keepViewport();
}

void CanvasState::save()
{
    // These requests are dropped, not deferred. For an opacity drag nothing is lost, since its
    // timer saves when the drag ends.
    if (m_isLoadingCanvasState || m_isSuspendingViewportPersistence || m_isOpacityInteractionActive)
        return;
    // Each write is an fsync'd file: a wheel spin would write dozens.
    if (m_isZooming || m_isPanning) {
        m_saveDeferred = true;
        return;
    }
    writeViewport();
}

void CanvasState::flushDeferredSave()
{
    if (!m_saveDeferred || m_isLoadingCanvasState)
        return;
    // Goes straight to the write, because save() would defer again while a gesture flag is still
    // set.
    writeViewport();
}

void CanvasState::writeViewport()
{
    m_saveDeferred = false;
    m_defaults.set(CanvasSettingsKeys::canvasOffset,
                   QVariantMap{{QStringLiteral("width"), m_canvasOffset.width()},
                               {QStringLiteral("height"), m_canvasOffset.height()}});
    m_defaults.set(CanvasSettingsKeys::canvasScale, m_canvasScale);
    m_defaults.set(CanvasSettingsKeys::canvasOpacity, m_canvasOpacity);
    m_defaults.set(CanvasSettingsKeys::canvasInterpolation, toString(m_imageInterpolation));
    // Opacity and interpolation are left out of this test: changing only them writes the settings
    // but does not report a move.
    if (m_canvasOffset == m_keptOffset && m_canvasScale == m_keptScale)
        return;
    // Updated before the signal, so a receiver that triggers another save does not make it fire
    // again.
    keepViewport();
    emit viewportMoved();
}

void CanvasState::keepViewport()
{
    m_keptOffset = m_canvasOffset;
    m_keptScale = m_canvasScale;
}

void CanvasState::restoreViewport(QSizeF offset, double scale)
{
    // Keeps the setters from writing the settings. The restored values reach them with the next
    // save that goes through.
    const QScopedValueRollback<bool> loading(m_isLoadingCanvasState, true);
    setCanvasOffset(offset);
    // A board file's scale that is no positive number keeps the current one.
    if (scale > 0.0 && std::isfinite(scale))
        setCanvasScale(scale);
    keepViewport();
}

// ---- Published properties --------------------------------------------------

void CanvasState::setCanvasOffset(QSizeF offset)
{
    // A refused value still emits and saves, with the old offset.
    if (isFinite(offset))
        m_canvasOffset = offset;
    emit changed();
    save();
}

void CanvasState::setCanvasScale(double scale)
{
    if (std::isfinite(scale))
        m_canvasScale = std::clamp(scale, canvasScaleMin, canvasScaleMax);
    emit changed();
    save();
}

void CanvasState::setCanvasOpacity(double opacity)
{
    if (std::isfinite(opacity))
        m_canvasOpacity = std::clamp(opacity, canvasOpacityMin, canvasOpacityMax);
    emit changed();
    save();
}

void CanvasState::setImageInterpolation(ImageInterpolation interpolation)
{
    m_imageInterpolation = interpolation;
    emit changed();
    save();
}

void CanvasState::setIsCanvasLocked(bool locked)
{
    m_isCanvasLocked = locked;
    emit changed();
    // The lock itself is not among the values written; this call stores the current viewport
    // settings.
    save();
}

void CanvasState::setIsZooming(bool value)
{
    m_isZooming = value;
    emit changed();
    // Zoom and pan can overlap, so whichever ends last releases the write. If panning stops while
    // zooming goes on, the save stays deferred.
    if (!m_isZooming && !m_isPanning && m_saveDeferred)
        save();
}

void CanvasState::setIsPanning(bool value)
{
    m_isPanning = value;
    emit changed();
    if (!m_isZooming && !m_isPanning && m_saveDeferred)
        save();
}

void CanvasState::setIsProgrammaticViewportAnimating(bool value)
{
    m_isProgrammaticViewportAnimating = value;
    emit changed();
}

void CanvasState::setIsCardTransformInteracting(bool value)
{
    m_isCardTransformInteracting = value;
    emit changed();
}

void CanvasState::setIsUIBlockingScroll(bool value)
{
    m_isUIBlockingScroll = value;
    emit changed();
}

void CanvasState::setEditingCommentID(std::optional<QUuid> id)
{
    m_editingCommentID = id;
    emit changed();
}

void CanvasState::setCommentEditRequest(std::optional<CommentEditRequest> request)
{
    m_commentEditRequest = std::move(request);
    emit changed();
}

void CanvasState::setShowOpacitySlider(bool show)
{
    m_showOpacitySlider = show;
    emit changed();
}

void CanvasState::setActiveMenuType(std::optional<CanvasMenuType> type)
{
    m_activeMenuType = type;
    emit changed();
}

void CanvasState::setMenuOptions(std::vector<CanvasMenuOption> options)
{
    m_menuOptions = std::move(options);
    emit changed();
}

void CanvasState::setMenuSelectionIndex(int index)
{
    m_menuSelectionIndex = index;
    emit changed();
}

// ---- Activity flags ----------------------------------------------------------

void CanvasState::markZoomActivity()
{
    setIsZooming(true);
    // Each step starts the delay anew, so a steady series of steps counts as one gesture. A
    // viewport change made before the first mark is not covered by the flag and is written at
    // once.
    m_zoomEndTimer.startOnce(activityEndDelay, [this] { setIsZooming(false); });
}

void CanvasState::markPanningActivity()
{
    setIsPanning(true);
    m_panEndTimer.startOnce(activityEndDelay, [this] { setIsPanning(false); });
}

// ---- Opacity interaction -------------------------------------------------------

void CanvasState::beginOpacityInteraction()
{
    m_isOpacityInteractionActive = true;
    m_opacityPersistenceTimer.startOnce(opacityInteractionDelay, [this] {
        // Must be cleared before save(), which returns early while it is set.
        m_isOpacityInteractionActive = false;
        save();
    });
}

void CanvasState::triggerOpacitySlider()
{
    setShowOpacitySlider(true);
    m_opacitySliderTimer.startOnce(opacitySliderDelay, [this] { setShowOpacitySlider(false); });
}

void CanvasState::updateOpacity(double delta)
{
    // Comes before the setter, so that the setter's own save is held back and a drag ends in one
    // write.
    beginOpacityInteraction();
    if (std::isfinite(delta)) {
        const double updated = std::clamp(m_canvasOpacity + delta, canvasOpacityMin, canvasOpacityMax);
        // Skips steps that change nothing visible: at opacity 1.0 a delta of 0.05 clamps back to
        // 1.0, so no change is announced.
        if (std::abs(updated - m_canvasOpacity) > 0.001)
            setCanvasOpacity(updated);
    }
    // Runs even when the opacity did not change, so the slider still appears at either limit.
    triggerOpacitySlider();
}

} // namespace quorvane
