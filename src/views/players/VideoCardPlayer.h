#pragma once

#include "platform/notifications/NotificationCenter.h"
#include "platform/time/Scheduler.h"
#include "views/grid/SidebarGridMotion.h"

#include <QImage>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class QPainter;

namespace quorvane {

class Clock;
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
// its own player's end: it rewinds and stops (a looping WebM never ends);
// other videos go on.
class VideoCardPlayer : public QWidget {
    Q_OBJECT
public:
    using CardPtr = std::shared_ptr<QorCard>;

    VideoCardPlayer(CardPtr card, VideoDisplayMode mode, NotificationCenter& notifications,
                    VideoPlaybackRegistry& registry, QWidget* parent = nullptr);
    ~VideoCardPlayer() override;

    // The playable file; none when the card has none.
    static std::optional<QUrl> videoURL(const QorCard& card);
    static bool isWebM(const QUrl& url);
    // A WebM in a sidebar tile or on the canvas plays on from its start at
    // its end until paused; in a preview, and any other file anywhere, a
    // video stops at its end, rewound to its start.
    bool loops() const;

    QMediaPlayer* player() const { return m_player; }
    bool isPlaying() const { return m_isPlaying; }
    VideoSurface* surface() const { return m_surface; }
    const QUrl& url() const { return m_url; }

    void setPoster(QImage poster);
    void setRotation(double radians);
    // The renderer's visibility: hiding pauses, showing again does not resume.
    void setCardVisible(bool visible);
    // Outside previews the first press shows the pause symbol at once; the
    // player is made once the media backend is built (see MediaBackendWarmUp)
    // unless a second press paused it again meanwhile.
    void togglePlayback();
    // The pause request for this card: remembers the time, has the current
    // frame captured again, pauses.
    void pauseForRequest();

    // The WebM size report: adopts the video's pixel size as the card's
    // original size when that is missing or provisional (0 wide, 300 x 168,
    // or flagged as a fallback), and as its canvas size when that is still
    // the provisional one or under 10 wide. Sizes of 0 or less, or not
    // finite, are ignored so a card never gets an empty canvas size.
    // Returns whether the card changed.
    static bool adoptVideoSize(QorCard& card, double width, double height);

    // Hit area of the sidebar play/pause button.
    QRectF playButtonRect() const;
    // For an owner that handles the pointer itself (the sidebar grid).
    void setHovered(bool hovered);
    bool isHovered() const { return m_isHovered; }

    // The play/pause button fades in and out with the pointer over this time.
    static constexpr double buttonFadeSeconds = 0.2;
    // What drives the fade; none: the shared ones. Tests pass manual ones.
    void setTiming(Scheduler* scheduler, Clock* clock);
    // How visible the button is now.
    double buttonOpacity() const;
    // Takes over a fade someone else drew so far (the grid, until the player
    // existed): the button stands at `opacity` now and goes on from there.
    void continueButtonFade(double opacity);

signals:
    // A new player (or none) for whoever drives it (the preview's controls).
    void playerChanged(QMediaPlayer* player);
    void playingChanged(bool playing);
    // The video played to its end and was rewound to its start (paused);
    // never for one that loops.
    void ended();
    // The card took the video's size (the board has unsaved changes).
    void videoSizeAdopted();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ensurePlayer();
    void startPlayer();
    void recoverFromError(QMediaPlayer* failed);
    void releasePlayer();
    void setPlaying(bool playing);
    void fadeButtonTo(double target);
    void fadeTick();
    void paintButton(QPainter& painter) const;

    CardPtr m_card;
    VideoDisplayMode m_mode;
    VideoPlaybackRegistry& m_registry;
    VideoSurface* m_surface = nullptr;
    QWidget* m_buttonLayer = nullptr; // above the frames
    QMediaPlayer* m_player = nullptr;
    QUrl m_url;
    bool m_isPlaying = false;
    bool m_isHovered = false;
    bool m_cardVisible = true;
    bool m_sizeReported = false;
    int m_recoveries = 0; // new players made since the last play press
    ObserverRegistration m_pauseObserver;
    Clock* m_clock = nullptr;
    EasedValue m_buttonFade{0.0, buttonFadeSeconds};
    std::unique_ptr<ScheduledTimer> m_fadeTimer;
};

} // namespace quorvane
