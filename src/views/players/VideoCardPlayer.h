#pragma once

#include "platform/notifications/NotificationCenter.h"

#include <QImage>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

namespace quorvane {

class QorCard;
class VideoPlaybackRegistry;
class VideoSurface;

// Where a video card's video is shown.
enum class VideoDisplayMode { sidebar, canvas, preview };

// The one view of a video card's video, MP4 and WebM alike, on Qt's default
// media backend (never with an audio output: it stays silent). Frames go to
// our own surface, so the canvas can rotate them and overlays can sit on them.
// Outside previews the card shows its poster and a player exists only once
// it is played (a paused player costs about 18 MB). Each view reacts only to
// its own player's end: it rewinds and stops; other videos go on.
class VideoCardPlayer : public QWidget {
    Q_OBJECT
public:
    using CardPtr = std::shared_ptr<QorCard>;

    VideoCardPlayer(CardPtr card, VideoDisplayMode mode, NotificationCenter& notifications,
                    VideoPlaybackRegistry& registry, QWidget* parent = nullptr);
    ~VideoCardPlayer() override;

    // The playable file; none when the card has none.
    static std::optional<QUrl> videoURL(const QorCard& card);

    QMediaPlayer* player() const { return m_player; }
    bool isPlaying() const { return m_isPlaying; }
    VideoSurface* surface() const { return m_surface; }
    const QUrl& url() const { return m_url; }

    void setPoster(QImage poster);
    void setRotation(double radians);
    // The renderer's visibility: hiding pauses, showing again does not resume.
    void setCardVisible(bool visible);
    // Re-reads the card's file: a changed file gets a new player.
    void refresh();
    void togglePlayback();
    // The pause request for this card: remembers the time, has the current
    // frame captured again, pauses.
    void pauseForRequest();

    // Hit area of the sidebar play/pause button.
    QRectF playButtonRect() const;

signals:
    // A new player (or none) for whoever drives it (the preview's controls).
    void playerChanged(QMediaPlayer* player);
    void playingChanged(bool playing);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ensurePlayer();
    void releasePlayer();
    void setPlaying(bool playing);

    CardPtr m_card;
    VideoDisplayMode m_mode;
    VideoPlaybackRegistry& m_registry;
    VideoSurface* m_surface = nullptr;
    QMediaPlayer* m_player = nullptr;
    QUrl m_url;
    bool m_isPlaying = false;
    bool m_isHovered = false;
    bool m_cardVisible = true;
    ObserverRegistration m_pauseObserver;
};

} // namespace quorvane
