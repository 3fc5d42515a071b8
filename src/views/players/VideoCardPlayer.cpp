#include "views/players/VideoCardPlayer.h"

#include "media/video/VideoCardRef.h"
#include "media/video/VideoFrameProvider.h"
#include "media/video/VideoPlaybackRegistry.h"
#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/time/Clock.h"
#include "views/players/MediaBackendWarmUp.h"
#include "views/players/VideoSurface.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVideoSink>

#include <algorithm>
#include <cmath>
#include <functional>

namespace quorvane {

namespace {

constexpr double videoButtonSide = 32.0;
constexpr double videoButtonInset = 10.0;
// Long enough for a paused pipeline to preroll its frame and come to rest.
constexpr int playerSettleMilliseconds = 1000;

// The button sits over the frames, which the surface paints above its parent.
class ButtonLayer final : public QWidget {
public:
    ButtonLayer(QWidget* parent, std::function<void(QPainter&)> paint) : QWidget(parent), m_paint(std::move(paint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_paint(painter);
    }

private:
    std::function<void(QPainter&)> m_paint;
};

} // namespace

VideoCardPlayer::VideoCardPlayer(CardPtr card, VideoDisplayMode mode, NotificationCenter& notifications,
                                 VideoPlaybackRegistry& registry, QWidget* parent)
    : QWidget(parent), m_card(std::move(card)), m_mode(mode), m_registry(registry),
      m_surface(new VideoSurface(this)), m_clock(&Clock::shared()),
      m_fadeTimer(std::make_unique<ScheduledTimer>())
{
    setAttribute(Qt::WA_Hover);
    m_surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_mode != VideoDisplayMode::preview)
        m_buttonLayer = new ButtonLayer(this, [this](QPainter& painter) { paintButton(painter); });
    m_surface->setGravity(mode == VideoDisplayMode::preview ? VideoSurface::Gravity::fit : VideoSurface::Gravity::fill);
    m_pauseObserver = ObserverRegistration(notifications, NotificationNames::pauseVideoPlayback, nullptr,
                                           [this](const Notification& note) {
                                               if (note.object.metaType() == QMetaType::fromType<QUuid>()
                                                   && note.object.value<QUuid>() == m_card->id())
                                                   pauseForRequest();
                                           });
    m_url = videoURL(*m_card).value_or(QUrl());
    if (m_mode == VideoDisplayMode::preview && m_url.isValid()) {
        ensurePlayer();
        m_player->play();
        setPlaying(true);
    }
}

VideoCardPlayer::~VideoCardPlayer()
{
    releasePlayer();
}

std::optional<QUrl> VideoCardPlayer::videoURL(const QorCard& card)
{
    return card.videoURL();
}

bool VideoCardPlayer::isWebM(const QUrl& url)
{
    return url.path().endsWith(QLatin1String(".webm"), Qt::CaseInsensitive);
}

bool VideoCardPlayer::loops() const
{
    return m_mode != VideoDisplayMode::preview && isWebM(m_url);
}

void VideoCardPlayer::ensurePlayer()
{
    if (m_player || !m_url.isValid())
        return;
    m_player = new QMediaPlayer(this);
    // No audio output: silent, and GStreamer stalls with one when the
    // machine has no audio device.
    m_player->setVideoOutput(m_surface->sink());
    m_player->setSource(m_url);
    // A WebM in a tile or on the canvas loops, as an inline video; the
    // backend starts it again at its end without reporting one.
    if (loops())
        m_player->setLoops(QMediaPlayer::Infinite);
    QMediaPlayer* own = m_player;
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this, own](QMediaPlayer::MediaStatus status) {
        // Only this view's own player: another video's end leaves it alone.
        if (status != QMediaPlayer::EndOfMedia || own != m_player)
            return;
        m_player->pause();
        m_player->setPosition(0);
        setPlaying(false);
        emit ended();
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this, own](QMediaPlayer::Error error) {
        if (error != QMediaPlayer::NoError && own == m_player)
            QMetaObject::invokeMethod(this, [this, own] { recoverFromError(own); }, Qt::QueuedConnection);
    });
    m_sizeReported = false;
    if (isWebM(m_url)) {
        connect(m_surface->sink(), &QVideoSink::videoFrameChanged, m_player, [this, own](const QVideoFrame& frame) {
            // Once per load, as the page reported it once per metadata load.
            if (own != m_player || m_sizeReported || !frame.isValid() || frame.size().isEmpty())
                return;
            m_sizeReported = true;
            const QSize size = frame.size();
            // Not inside the sink's frame delivery.
            QMetaObject::invokeMethod(
                this,
                [this, size] {
                    if (adoptVideoSize(*m_card, size.width(), size.height()))
                        emit videoSizeAdopted();
                },
                Qt::QueuedConnection);
        });
    }
    m_registry.addPlayer(m_player, m_card->id());
    emit playerChanged(m_player);
}

bool VideoCardPlayer::adoptVideoSize(QorCard& card, double width, double height)
{
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
        return false;
    const bool provisional = card.originalWidth() == 0
        || (card.originalWidth() == 300 && card.originalHeight() == 168) || card.originalIsFallback();
    if (!provisional)
        return false;
    const bool resize = std::abs(card.width() - card.fallbackWidth()) < 0.1 || card.width() < 10;
    card.setOriginalWidth(width);
    card.setOriginalHeight(height);
    card.setOriginalIsFallback(false);
    card.setFallbackWidth(0);
    card.setFallbackHeight(0);
    if (resize) {
        card.setWidth(width);
        card.setHeight(height);
    }
    return true;
}

void VideoCardPlayer::releasePlayer()
{
    if (!m_player)
        return;
    m_registry.removePlayer(m_player, m_card->id());
    QMediaPlayer* player = m_player;
    m_player = nullptr;
    // GStreamer's decoders can crash when their pipeline is torn down while
    // they still decode: while playing, or just after the rewind at the end.
    // The player is paused and goes once it has settled, with the sink it
    // renders into, which the surface gives up (the surface goes with us).
    player->disconnect(this);
    player->pause();
    if (QVideoSink* sink = m_surface->takeSink()) {
        sink->disconnect(player); // the size report, which would reach us
        sink->setParent(player);
    }
    player->setParent(nullptr);
    QTimer::singleShot(playerSettleMilliseconds, player, &QObject::deleteLater);
    // Nor does it outlive the event loop, which would leave its pipeline running.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, player, &QObject::deleteLater);
    m_surface->clearFrame();
    emit playerChanged(nullptr);
}

void VideoCardPlayer::setPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    if (m_buttonLayer)
        m_buttonLayer->update();
    emit playingChanged(playing);
}

void VideoCardPlayer::setPoster(QImage poster)
{
    m_surface->setStill(std::move(poster));
}

void VideoCardPlayer::setRotation(double radians)
{
    m_surface->setRotation(radians);
}

void VideoCardPlayer::setCardVisible(bool visible)
{
    const bool hiding = m_cardVisible && !visible;
    m_cardVisible = visible;
    if (hiding && (m_player || m_isPlaying)) {
        if (m_player)
            m_player->pause();
        setPlaying(false);
    }
}

void VideoCardPlayer::togglePlayback()
{
    if (m_isPlaying) {
        if (m_player)
            m_player->pause();
        setPlaying(false);
        return;
    }
    if (!m_url.isValid())
        return;
    m_recoveries = 0;
    setPlaying(true);
    if (m_player) {
        m_player->play();
        return;
    }
    // The press is answered first: the pause symbol is on screen before the
    // player is made, which waits for the media backend (seconds in a new
    // session) and, once it is built, for a later turn of the event loop.
    if (m_buttonLayer && m_buttonLayer->isVisible())
        m_buttonLayer->repaint();
    MediaBackendWarmUp::whenReady(this, [this] { startPlayer(); });
}

void VideoCardPlayer::startPlayer()
{
    // Paused again meanwhile, or already started: nothing to do.
    if (!m_isPlaying || m_player)
        return;
    ensurePlayer();
    if (m_player)
        m_player->play();
    else
        setPlaying(false);
}

void VideoCardPlayer::recoverFromError(QMediaPlayer* failed)
{
    if (failed != m_player)
        return;
    // Qt's GStreamer sink gives up on a frame the main thread has not taken
    // within 0.3 s, and the pipeline stops with a stream error: a busy moment
    // (often the first play of a session) would leave the video stopped on
    // its first frame. A new player goes on from where the failed one was,
    // once for each play press; a file that fails again stops, shown paused.
    const bool retry = m_isPlaying && m_recoveries < 1;
    const qint64 position = std::max<qint64>(0, m_player->position());
    logInfo(QStringLiteral("Video player failed (%1)%2")
                .arg(m_player->errorString(), retry ? QStringLiteral(", playing on with a new one") : QString()));
    releasePlayer();
    if (!retry) {
        setPlaying(false);
        return;
    }
    ++m_recoveries;
    ensurePlayer();
    if (!m_player) {
        setPlaying(false);
        return;
    }
    if (position > 0)
        m_player->setPosition(position);
    m_player->play();
}

void VideoCardPlayer::pauseForRequest()
{
    if (!m_url.isValid())
        return;
    if (!m_player) {
        setPlaying(false); // a play still waiting for its player
        return;
    }
    const double seconds = double(m_player->position()) / 1000.0;
    if (std::isfinite(seconds) && seconds >= 0) {
        m_registry.setLastPlaybackTime(m_card->id(), seconds);
        VideoFrameProvider::shared().removeCurrentFrame(m_card->id());
        VideoFrameProvider::shared().prewarmCurrentFrame(VideoCardRef::fromCard(m_card), seconds);
    }
    m_player->pause();
    setPlaying(false);
}

QRectF VideoCardPlayer::playButtonRect() const
{
    return QRectF(videoButtonInset, height() - videoButtonInset - videoButtonSide, videoButtonSide, videoButtonSide);
}

void VideoCardPlayer::setHovered(bool hovered)
{
    if (m_isHovered == hovered)
        return;
    m_isHovered = hovered;
    fadeButtonTo(hovered ? 1.0 : 0.0);
}

void VideoCardPlayer::setTiming(Scheduler* scheduler, Clock* clock)
{
    m_fadeTimer = std::make_unique<ScheduledTimer>(scheduler);
    m_clock = clock ? clock : &Clock::shared();
    // A fade under way goes on with the new timer.
    m_buttonFade = EasedValue(m_buttonFade.target(), buttonFadeSeconds);
}

double VideoCardPlayer::buttonOpacity() const
{
    return m_buttonFade.value(m_clock->monotonicSeconds());
}

void VideoCardPlayer::continueButtonFade(double opacity)
{
    m_buttonFade = EasedValue(std::clamp(opacity, 0.0, 1.0), buttonFadeSeconds);
    fadeButtonTo(m_isHovered ? 1.0 : 0.0);
    if (m_buttonLayer)
        m_buttonLayer->update();
}

void VideoCardPlayer::fadeButtonTo(double target)
{
    m_buttonFade.setTarget(target, m_clock->monotonicSeconds());
    if (m_buttonLayer)
        m_buttonLayer->update();
    if (!m_buttonFade.isSettled(m_clock->monotonicSeconds()) && !m_fadeTimer->isActive())
        m_fadeTimer->startRepeating(1.0 / 60.0, [this] { fadeTick(); });
}

void VideoCardPlayer::fadeTick()
{
    if (m_buttonLayer)
        m_buttonLayer->update();
    if (m_buttonFade.isSettled(m_clock->monotonicSeconds()))
        m_fadeTimer->cancel();
}

void VideoCardPlayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_surface->setGeometry(rect());
    if (m_buttonLayer)
        m_buttonLayer->setGeometry(playButtonRect().toAlignedRect());
}

void VideoCardPlayer::paintButton(QPainter& painter) const
{
    // The play/pause button over the sidebar and canvas video, fading with the pointer.
    const double opacity = buttonOpacity();
    if (opacity <= 0.0)
        return;
    painter.setOpacity(opacity);
    painter.setRenderHint(QPainter::Antialiasing);
    // The layer covers just the button.
    painter.translate(-playButtonRect().topLeft());
    const QRectF button = playButtonRect();
    QPainterPath shape;
    shape.addRoundedRect(button, 8, 8);
    painter.fillPath(shape, QColor(0, 0, 0, 51));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    const QPointF c = button.center();
    if (m_isPlaying) {
        painter.drawRoundedRect(QRectF(c.x() - 5, c.y() - 6, 3.5, 12), 1, 1);
        painter.drawRoundedRect(QRectF(c.x() + 1.5, c.y() - 6, 3.5, 12), 1, 1);
    } else {
        QPainterPath triangle;
        triangle.moveTo(c + QPointF(-4, -6.5));
        triangle.lineTo(c + QPointF(6.5, 0));
        triangle.lineTo(c + QPointF(-4, 6.5));
        triangle.closeSubpath();
        painter.drawPath(triangle);
    }
}

void VideoCardPlayer::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void VideoCardPlayer::leaveEvent(QEvent* event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void VideoCardPlayer::mousePressEvent(QMouseEvent* event)
{
    if (m_mode != VideoDisplayMode::preview && event->button() == Qt::LeftButton
        && playButtonRect().contains(event->position())) {
        togglePlayback();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void VideoCardPlayer::hideEvent(QHideEvent* event)
{
    setCardVisible(false);
    QWidget::hideEvent(event);
}

} // namespace quorvane

namespace quorvane {

void VideoCardPlayer::showEvent(QShowEvent* event)
{
    m_cardVisible = true; // shown again: stays paused
    QWidget::showEvent(event);
}

} // namespace quorvane
