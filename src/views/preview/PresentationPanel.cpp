/*
 * Shows the presentation's current card and keeps its zoom, animation and edge zones in step. A
 * click on an edge zone only moves the index in the shared state; the state's change signal then
 * leads to showCurrentCard, which resets and reloads everything. Zoom arrives either from the user
 * through the zoom surface or from a preset, and both end in setZoom, which keeps the image view
 * and the surface on the same values. An animated preset runs as a repeating timer, which has to
 * be stopped before anything else takes over the zoom. The state is held by reference and must
 * outlive the panel.
 */
#include "views/preview/PresentationPanel.h"

#include "media/images/ImageCache.h"
#include "media/preview/PreviewGeometry.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "views/chrome/SpringCurve.h"
#include "models/QorCard.h"
#include "viewmodels/preview/PresentationPanelState.h"
#include "media/animated/GifEngine.h"
#include "views/preview/PreviewImageView.h"
#include "views/preview/ZoomPanView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

namespace quorvane {

namespace {

// One edge's hover zone: a gradient and a chevron while it can step.
class PresentationHoverZone final : public QWidget {
public:
    PresentationHoverZone(bool next, QWidget* parent) : QWidget(parent), m_next(next)
    {
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
    }
    void setState(bool steppable, bool hovered)
    {
        m_steppable = steppable;
        m_hovered = hovered;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_steppable || !m_hovered)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The same left-to-right gradient on both sides.
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, QColor(0, 0, 0, 66));
        gradient.setColorAt(0.5, QColor(0, 0, 0, 20));
        gradient.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(rect(), gradient);
        p.setPen(QPen(QColor(255, 255, 255, 242), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The tip of the chevron lies 54 from the outer edge and its arms end 12 further in. In a
        // zone 384 wide the next chevron has its tip at 330 and its arms at 318, so it points
        // right; the previous one has them at 54 and 66 and points left.
        const double x = m_next ? width() - 42 - 12 : 42 + 12;
        const double y = height() / 2.0;
        const double dx = m_next ? -12 : 12;
        p.drawPolyline(QPolygonF{QPointF(x + dx, y - 22), QPointF(x, y), QPointF(x + dx, y + 22)});
    }

private:
    bool m_next;
    bool m_steppable = false;
    bool m_hovered = false;
};

} // namespace

PresentationPanel::PresentationPanel(PresentationPanelState& state, CardResolver resolveCard,
                                     NotificationCenter& notifications, Defaults& defaults,
                                     std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_state(state), m_resolveCard(std::move(resolveCard)), m_onClose(std::move(onClose))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_imageView = new PreviewImageView(this);
    m_imageView->setAppliesCrop(true);
    m_unavailable = new QLabel(QStringLiteral("Image unavailable"), this);
    m_unavailable->setAlignment(Qt::AlignCenter);
    m_unavailable->setStyleSheet(
        QStringLiteral("QLabel { color: rgba(255, 255, 255, 178); font-size: 16px; font-weight: 500; }"));
    m_unavailable->hide();

    m_zoomPan = new ZoomPanView(notifications, defaults, this);
    m_zoomPan->setAllowsWindowChanges(false);
    m_zoomPan->setSpaceKeyHandler([this] { handleSpaceKey(); });
    connect(m_zoomPan, &ZoomPanView::zoomChanged, this, [this](double scale, QPointF offset) {
        // The order matters: a spring left running would overwrite the user's zoom at its next
        // tick, and trackManualTransform reads the scale and offset that setZoom has just stored.
        stopPresetSpring();
        setZoom(scale, offset);
        trackManualTransform();
    });
    // Rotation and opacity gestures change nothing here.
    connect(m_zoomPan, &ZoomPanView::rotationChanged, this, [this] { m_zoomPan->setValues(m_scale, m_offset, 0, 1); });
    connect(m_zoomPan, &ZoomPanView::opacityChanged, this, [this] { m_zoomPan->setValues(m_scale, m_offset, 0, 1); });

    m_previousZone = new PresentationHoverZone(false, this);
    m_nextZone = new PresentationHoverZone(true, this);
    // The zones only paint; their hover, click and wheel events are handled in the panel's
    // eventFilter.
    for (QWidget* zone : {m_previousZone, m_nextZone})
        zone->installEventFilter(this);

    m_counter = new QLabel(this);
    m_counter->setAlignment(Qt::AlignCenter);
    m_counter->setStyleSheet(QStringLiteral(
        "QLabel { color: white; font-size: 12px; font-weight: 600; padding: 8px 12px;"
        " background: rgba(0, 0, 0, 128); border: 1px solid rgba(255, 255, 255, 31); border-radius: 15px; }"));

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    connect(&m_state, &PresentationPanelState::currentIndexChanged, this, &PresentationPanel::showCurrentCard);
    // Until the full image is there, the fit may have been worked out from the card's stated size,
    // so the two fit presets are computed again from the image's own.
    connect(m_imageView, &PreviewImageView::fullImageLoaded, this, [this] {
        if (m_preset == PresentationZoomPreset::fitWidth || m_preset == PresentationZoomPreset::fitHeight)
            applyZoomPreset(m_preset);
    });
    // Last, because it uses every child created above.
    showCurrentCard();
}

PresentationPanel::~PresentationPanel()
{
    stopPresetSpring();
}

void PresentationPanel::setAnimationTiming(Scheduler* scheduler, Clock* clock)
{
    // Before the swap, because a running timer's id belongs to the scheduler that issued it and
    // has to be cancelled there.
    stopPresetSpring();
    m_scheduler = scheduler;
    m_clock = clock;
}

Scheduler& PresentationPanel::scheduler() const
{
    return m_scheduler ? *m_scheduler : Scheduler::shared();
}

double PresentationPanel::now() const
{
    return (m_clock ? *m_clock : Clock::shared()).monotonicSeconds();
}

QSizeF PresentationPanel::currentContentSize() const
{
    if (m_imageView->imageSize().isValid())
        return m_imageView->imageSize();
    // At least 1 each way, so that a card without a size cannot lead to a division by zero in the
    // fit.
    if (m_card)
        return QSizeF(std::max(1.0, m_card->width()), std::max(1.0, m_card->height()));
    return QSizeF(1, 1);
}

void PresentationPanel::showCurrentCard()
{
    const auto id = m_state.currentCardID();
    // An empty resolver or an unknown id both end as a null card, which shows the unavailable
    // label. The shared pointer keeps the card alive while it is on screen.
    m_card = id && m_resolveCard ? m_resolveCard(*id) : nullptr;
    // Every card starts fitted, unzoomed and centred.
    m_preset = PresentationZoomPreset::initial;
    // A spring still running for the card before would otherwise pull the new one to its target.
    stopPresetSpring();
    setZoom(1, {});
    if (m_animation) {
        // Paused while m_animation still points at it, because the lambda connected to its changed
        // signal reads that member. The delayed deletion lets the engine finish if this call came
        // out of one of its own signals.
        m_animation->pause();
        m_animation->deleteLater();
        m_animation = nullptr;
    }
    // An empty frame takes the last frame of the previous animation off the view.
    m_imageView->setAnimationFrame(QImage());
    if (m_card && m_card->type() == CardType::image) {
        // A new source drops whatever the card shown before was still loading.
        m_imageView->setSource(imageCardSource(*m_card));
        m_imageView->setFlips(m_card->isFlippedHorizontal(), m_card->isFlippedVertical());
        m_imageView->setRotation(m_card->rotation());
        m_imageView->setGrayscale(m_card->isGrayscale());
        const auto file = playsAsAnimation(*m_card) ? m_card->imageURL() : std::nullopt;
        if (file && file->isLocalFile()) {
            // The frames play over the still image, with its zoom presets.
            m_animation = new GifEngine(file->toLocalFile(), nullptr, this);
            connect(m_animation, &GifEngine::changed, this,
                    [this] { m_imageView->setAnimationFrame(m_animation->currentFrame()); });
            m_animation->play();
        }
    } else {
        m_imageView->clear();
    }
    // This depends on the card alone: one that resolves but is not an image clears the view
    // without raising the label.
    m_unavailable->setVisible(!m_card);
    m_zoomPan->setVisible(bool(m_card));
    if (m_card)
        m_zoomPan->setCardID(m_card->id());
    m_counter->setText(m_state.counterText());
    // Resized before layoutChildren, which centres the counter by its width.
    m_counter->adjustSize();
    // The hover value has three states, and an empty one equals neither true nor false. Both zones
    // are refreshed here because reaching either end of the list changes what can step, even when
    // the pointer has not moved.
    static_cast<PresentationHoverZone*>(m_previousZone)
        ->setState(m_state.canMovePrevious(), m_hoveredNext == std::optional<bool>(false));
    static_cast<PresentationHoverZone*>(m_nextZone)
        ->setState(m_state.canMoveNext(), m_hoveredNext == std::optional<bool>(true));
    layoutChildren();
}

bool PresentationPanel::playsAsAnimation(const QorCard& card)
{
    if (card.type() != CardType::image || !card.isAnimatedImage())
        return false;
    const auto animatedName = [](const std::optional<QString>& text) {
        // A missing name becomes an empty string, which matches neither ending; lower-casing lets
        // "photo.GIF" through.
        const QString lower = text.value_or(QString()).toLower();
        return lower.endsWith(QLatin1String(".gif")) || lower.endsWith(QLatin1String(".webp"));
    };
    return animatedName(card.sourceFileName()) || animatedName(card.sourceFilePath());
}

void PresentationPanel::setZoom(double scale, QPointF offset)
{
    m_scale = scale;
    m_offset = offset;
    // Both receive the same values, so the next gesture on the surface starts from the zoom on
    // screen. Rotation and opacity stay at 0 and 1.
    m_imageView->setZoom(scale, offset);
    m_zoomPan->setValues(scale, offset, 0, 1);
}

void PresentationPanel::applyZoomPreset(PresentationZoomPreset preset, bool animated)
{
    const QSizeF content = currentContentSize();
    const PresentationZoomTransform t = PresentationZoom::transform(preset, size(), content);
    stopPresetSpring();
    // Set to the target at once, even when animated, so another Space during the spring moves on
    // to the following preset.
    m_preset = preset;
    // Read before setFitMode below, as it needs the mode that is still on screen.
    const double fromBase = PreviewGeometry::fitScale(content, size(), m_imageView->fitMode());
    const double toBase = PreviewGeometry::fitScale(content, size(), t.fitMode);
    m_applyingPreset = true;
    m_imageView->setFitMode(t.fitMode);
    // A base of zero or less gives no usable ratio for the start scale, so the zoom jumps instead.
    if (!animated || fromBase <= 0 || toBase <= 0) {
        setZoom(t.scale, t.offset);
        m_applyingPreset = false;
        return;
    }
    // The fit mode switches at once; the zoom starts from the same size on
    // screen in the new mode, so only the spring is seen.
    m_springFromScale = m_scale * fromBase / toBase;
    m_springFromOffset = m_offset;
    m_springToScale = t.scale;
    m_springToOffset = t.offset;
    m_springStart = now();
    setZoom(m_springFromScale, m_springFromOffset);
    m_applyingPreset = false;
    QPointer<PresentationPanel> guard(this);
    // The guard turns a tick that arrives after the panel's destruction into a no-op. A timer id
    // of 0 stands for no spring.
    m_springTimer = scheduler().scheduleRepeating(1.0 / 60.0, [guard] {
        if (guard)
            guard->presetSpringTick();
    });
}

namespace {
constexpr SpringCurve kPresetSpring(0.28, 1.0);
} // namespace

void PresentationPanel::presetSpringTick()
{
    // Progress comes from the clock, not from a count of ticks, so late or dropped ticks make the
    // motion coarser but not longer.
    const double elapsed = now() - m_springStart;
    if (elapsed >= kPresetSpring.settleTime()) {
        stopPresetSpring();
        // Lands on the exact target, as the curve may still be a trace away from it when it counts
        // as settled.
        setZoom(m_springToScale, m_springToOffset);
        return;
    }
    const double v = kPresetSpring.value(elapsed);
    // The curve's value is the share of the way covered: from scale 2 to 1, a value of 0.75 gives
    // 1.25.
    setZoom(m_springFromScale + (m_springToScale - m_springFromScale) * v,
            m_springFromOffset + (m_springToOffset - m_springFromOffset) * v);
}

void PresentationPanel::stopPresetSpring()
{
    if (!m_springTimer)
        return;
    // The zoom stays wherever the last tick left it, so a new spring or gesture carries on from
    // there.
    scheduler().cancel(m_springTimer);
    m_springTimer = 0;
}

void PresentationPanel::handleSpaceKey()
{
    applyZoomPreset(PresentationZoom::nextPreset(m_preset), true);
}

void PresentationPanel::trackManualTransform()
{
    // A zoom change reported back while applyZoomPreset is setting its values is the preset's own
    // and must not count as the user's.
    if (m_applyingPreset)
        return;
    m_preset = PresentationZoom::presetAfterUserChange(m_preset, m_scale, m_offset, size(), currentContentSize());
}

bool PresentationPanel::eventFilter(QObject* watched, QEvent* event)
{
    const bool next = watched == m_nextZone;
    if (watched != m_nextZone && watched != m_previousZone)
        return QWidget::eventFilter(watched, event);
    const bool steppable = next ? m_state.canMoveNext() : m_state.canMovePrevious();
    switch (event->type()) {
    case QEvent::Enter:
        // An edge that cannot step is not recorded as hovered, and it clears an older record of
        // itself.
        if (steppable)
            m_hoveredNext = next;
        else if (m_hoveredNext == next)
            m_hoveredNext.reset();
        break;
    case QEvent::Leave:
        // Only its own record is cleared, so a late Leave from one zone cannot wipe the hover that
        // the other has just set.
        if (m_hoveredNext == next)
            m_hoveredNext.reset();
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // No repaint is needed here: a changed index comes back through showCurrentCard, which
            // updates both zones. Releases of other buttons are swallowed too, without stepping.
            if (next)
                m_state.moveNext();
            else
                m_state.movePrevious();
        }
        return true;
    case QEvent::Wheel:
        // The zones lie over the surface; zooming works over them too.
        QCoreApplication::sendEvent(m_zoomPan, event);
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
    static_cast<PresentationHoverZone*>(m_previousZone)
        ->setState(m_state.canMovePrevious(), m_hoveredNext == std::optional<bool>(false));
    static_cast<PresentationHoverZone*>(m_nextZone)
        ->setState(m_state.canMoveNext(), m_hoveredNext == std::optional<bool>(true));
    // Enter and Leave end here and still go on to the zone itself.
    return false;
}

void PresentationPanel::layoutChildren()
{
    m_imageView->setGeometry(rect());
    m_unavailable->setGeometry(rect());
    m_zoomPan->setGeometry(rect());
    // A panel 1920 wide gets zones of 384, the right one starting at 1536.
    const int zone = int(width() * 0.2);
    m_previousZone->setGeometry(0, 0, zone, height());
    m_nextZone->setGeometry(width() - zone, 0, zone, height());
    // The zones have to lie above the zoom surface, which covers the whole panel, or they would
    // get no pointer events. The counter is raised last, to stay on top of them.
    m_previousZone->raise();
    m_nextZone->raise();
    m_counter->move((width() - m_counter->width()) / 2, height() - m_counter->height() - 24);
    m_counter->raise();
}

void PresentationPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
    // These two depend on the panel's size, so they are applied again. This jumps rather than
    // springs, and it ends a spring still on its way to a target worked out for the old size.
    if (m_preset == PresentationZoomPreset::fitWidth || m_preset == PresentationZoomPreset::fitHeight)
        applyZoomPreset(m_preset);
}

void PresentationPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.985));
}

} // namespace quorvane
