#pragma once

#include "viewmodels/preview/PresentationZoom.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace quorvane {

class Clock;
class Defaults;
class GifEngine;
class NotificationCenter;
class PresentationPanelState;
class PreviewImageView;
class QorCard;
class Scheduler;
class ZoomPanView;

// The full-screen presentation: the current card of a presentation on a
// near-black backdrop, zoomed and panned through the zoom-and-pan surface
// (which never moves or resizes this window), Space cycling the zoom presets,
// hover zones on the left and right fifth stepping through the cards, and a
// counter at the bottom. Escape closes it.
class PresentationPanel : public QWidget {
    Q_OBJECT
public:
    using CardResolver = std::function<std::shared_ptr<QorCard>(const QUuid&)>;

    PresentationPanel(PresentationPanelState& state, CardResolver resolveCard, NotificationCenter& notifications,
                      Defaults& defaults, std::function<void()> onClose, QWidget* parent = nullptr);
    ~PresentationPanel() override;

    PresentationZoomPreset zoomPreset() const { return m_preset; }
    double scale() const { return m_scale; }
    QPointF offset() const { return m_offset; }
    PreviewImageView* imageView() const { return m_imageView; }
    // The frames of an animated current card, or null.
    GifEngine* animationEngine() const { return m_animation; }
    // An image card flagged animated whose file name or path ends in ".gif"
    // or ".webp" (any case) plays; others show their still image.
    static bool playsAsAnimation(const QorCard& card);
    ZoomPanView* zoomPanView() const { return m_zoomPan; }
    QLabel* counterBadge() const { return m_counter; }
    QLabel* unavailableLabel() const { return m_unavailable; }
    QWidget* hoverZone(bool next) const { return next ? m_nextZone : m_previousZone; }
    std::optional<bool> hoveredEdgeIsNext() const { return m_hoveredNext; }

    void handleSpaceKey();
    // Animated: the zoom springs to the preset's (Space); otherwise it jumps.
    void applyZoomPreset(PresentationZoomPreset preset, bool animated = false);
    // Timing of the preset spring (null: the shared scheduler and clock).
    void setAnimationTiming(Scheduler* scheduler, Clock* clock);
    bool isAnimatingZoom() const { return m_springTimer != 0; }
    // The size presets work on: the image's, else the card's.
    QSizeF currentContentSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCurrentCard();
    void layoutChildren();
    void setZoom(double scale, QPointF offset);
    void trackManualTransform();
    void presetSpringTick();
    void stopPresetSpring();
    Scheduler& scheduler() const;
    double now() const;

    PresentationPanelState& m_state;
    CardResolver m_resolveCard;
    std::function<void()> m_onClose;
    std::shared_ptr<QorCard> m_card;
    double m_scale = 1;
    QPointF m_offset;
    PresentationZoomPreset m_preset = PresentationZoomPreset::initial;
    bool m_applyingPreset = false;
    Scheduler* m_scheduler = nullptr;
    Clock* m_clock = nullptr;
    quint64 m_springTimer = 0;
    double m_springStart = 0;
    double m_springFromScale = 1;
    double m_springToScale = 1;
    QPointF m_springFromOffset;
    QPointF m_springToOffset;
    std::optional<bool> m_hoveredNext;

    PreviewImageView* m_imageView = nullptr;
    GifEngine* m_animation = nullptr;
    ZoomPanView* m_zoomPan = nullptr;
    QLabel* m_unavailable = nullptr;
    QWidget* m_previousZone = nullptr;
    QWidget* m_nextZone = nullptr;
    QLabel* m_counter = nullptr;
};

} // namespace quorvane
