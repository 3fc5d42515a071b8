#pragma once

#include <QPointer>
#include <QWidget>

class QMediaPlayer;

namespace quorvane {

class PlaybackControlBar;
class Scheduler;

// Drives one player with the transport bar: refreshes from the player ten
// times a second (ticks are ignored while the scrubber is dragged), pauses
// while scrubbing, seeks to the scrubbed time and resumes when it played
// before. Qt's player reports no seek completion: it resumes right after the
// final seek. Only its own player's end rewinds it.
class PreviewVideoControls : public QWidget {
    Q_OBJECT
public:
    static constexpr double tickInterval = 0.1;

    PreviewVideoControls(QMediaPlayer* player, Scheduler& scheduler, QWidget* parent = nullptr);
    ~PreviewVideoControls() override;

    PlaybackControlBar* bar() const { return m_bar; }
    bool isPlaying() const { return m_isPlaying; }
    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }
    bool isDraggingSlider() const { return m_isDragging; }

    void togglePlay();
    void dragStarted();
    void dragChanged(double position);
    void dragEnded(double position);
    // One refresh from the player (what the timer runs).
    void tick();

private:
    void show();

    QPointer<QMediaPlayer> m_player;
    Scheduler& m_scheduler;
    PlaybackControlBar* m_bar = nullptr;
    quint64 m_timer = 0;
    bool m_isPlaying = false;
    double m_currentTime = 0.0;
    double m_duration = 0.0;
    bool m_isDragging = false;
    bool m_wasPlayingBeforeDrag = false;
};

} // namespace quorvane
