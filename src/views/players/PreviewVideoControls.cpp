/*
 * Keeps a copy of the player's state (playing, time, duration) and pushes it to the bar through
 * show(). The copy changes from two sides: tick() polls the player, and the bar's signals apply
 * presses and drags at once. A drag must run as started, changed, ended, since the end restores
 * what the start saved.
 */
#include "views/players/PreviewVideoControls.h"

#include "platform/time/Scheduler.h"
#include "views/players/PlaybackControlBar.h"

#include <QMediaPlayer>
#include <QVBoxLayout>

#include <cmath>

namespace quorvane {

namespace {

double secondsOf(qint64 milliseconds)
{
    const double seconds = double(milliseconds) / 1000.0;
    return std::isfinite(seconds) && seconds >= 0 ? seconds : 0.0;
}

} // namespace

PreviewVideoControls::PreviewVideoControls(QMediaPlayer* player, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), m_player(player), m_scheduler(scheduler), m_bar(new PlaybackControlBar(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_bar);
    connect(m_bar, &PlaybackControlBar::togglePlayRequested, this, &PreviewVideoControls::togglePlay);
    connect(m_bar, &PlaybackControlBar::dragStarted, this, &PreviewVideoControls::dragStarted);
    connect(m_bar, &PlaybackControlBar::dragChanged, this, &PreviewVideoControls::dragChanged);
    connect(m_bar, &PlaybackControlBar::dragEnded, this, &PreviewVideoControls::dragEnded);
    if (m_player) {
        m_isPlaying = m_player->playbackState() == QMediaPlayer::PlayingState;
        m_duration = secondsOf(m_player->duration());
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status != QMediaPlayer::EndOfMedia || !m_player)
                return;
            // The copy is reset along with the player, so the bar shows the start without waiting
            // for the next tick.
            m_isPlaying = false;
            m_player->setPosition(0);
            m_currentTime = 0;
            show();
        });
    }
    // The callback captures this, so the destructor has to cancel the timer.
    m_timer = m_scheduler.scheduleRepeating(tickInterval, [this] { tick(); });
    show();
}

PreviewVideoControls::~PreviewVideoControls()
{
    m_scheduler.cancel(m_timer);
}

// Refreshes the bar and has nothing to do with visibility: it hides QWidget::show() within this
// class. An unknown duration of 0 gives progress 0 instead of a division by zero.
void PreviewVideoControls::show()
{
    m_bar->setPlaying(m_isPlaying);
    m_bar->setTimes(formatTime(m_currentTime), formatTime(m_duration));
    m_bar->setProgress(m_duration > 0 ? m_currentTime / m_duration : 0.0);
}

void PreviewVideoControls::tick()
{
    // During a drag the player's position may lag behind the pointer, and reading it would pull
    // the fill back.
    if (m_isDragging || !m_player)
        return;
    // A duration of 0 from the player doesn't overwrite the last known one.
    if (m_player->duration() > 0)
        m_duration = secondsOf(m_player->duration());
    m_currentTime = secondsOf(m_player->position());
    m_isPlaying = m_player->playbackState() == QMediaPlayer::PlayingState;
    show();
}

void PreviewVideoControls::togglePlay()
{
    if (!m_player)
        return;
    if (m_isPlaying)
        m_player->pause();
    else
        m_player->play();
    // Flipped at once so the button answers the press; the next tick reads the player's real state
    // again.
    m_isPlaying = !m_isPlaying;
    show();
}

void PreviewVideoControls::dragStarted()
{
    // Saved before the pause below clears m_isPlaying, otherwise dragEnded() would never resume.
    m_wasPlayingBeforeDrag = m_isPlaying;
    if (m_isPlaying && m_player) {
        m_player->pause();
        m_isPlaying = false;
    }
    m_isDragging = true;
    show();
}

void PreviewVideoControls::dragChanged(double position)
{
    // With a duration of 80 s, position 0.25 becomes 20 s and a seek to 20000 ms. While the
    // duration is 0, every position maps to 0.
    m_currentTime = std::clamp(position, 0.0, 1.0) * m_duration;
    if (m_player)
        m_player->setPosition(qint64(std::llround(m_currentTime * 1000.0)));
    show();
}

void PreviewVideoControls::dragEnded(double position)
{
    // Seeks to the release point before playback resumes, so play() doesn't run on from an earlier
    // drag position.
    if (m_player)
        m_player->setPosition(qint64(std::llround(std::clamp(position, 0.0, 1.0) * m_duration * 1000.0)));
    m_isDragging = false;
    if (m_wasPlayingBeforeDrag && m_player) {
        m_player->play();
        m_isPlaying = true;
    }
    show();
}

} // namespace quorvane
