#pragma once

#include <QHash>
#include <QList>
#include <QMediaPlayer>
#include <QPointer>
#include <QUuid>

#include <optional>

namespace quorvane {

// Which players show a card's video right now, and where a
// card's video was last paused. Holds them weakly: a released player or view
// simply reads as absent. Main thread only.
class VideoPlaybackRegistry {
public:
    VideoPlaybackRegistry() = default;
    VideoPlaybackRegistry(const VideoPlaybackRegistry&) = delete;
    VideoPlaybackRegistry& operator=(const VideoPlaybackRegistry&) = delete;

    static VideoPlaybackRegistry& shared();

    void addPlayer(QMediaPlayer* player, const QUuid& cardID);
    void removePlayer(QMediaPlayer* player, const QUuid& cardID);

    // The first playing player of the card, else its first live one.
    QMediaPlayer* player(const QUuid& cardID) const;

    std::optional<double> lastPlaybackTime(const QUuid& cardID) const;
    // Remembers where the card was paused. Only a finite time of zero or more
    // is taken; anything else leaves the remembered time as it was.
    bool setLastPlaybackTime(const QUuid& cardID, double seconds);
    void clearPlaybackSnapshot(const QUuid& cardID);

    // Forgets every player and remembered time (a new board).
    void removeAll();

    // Whether the card still has a table entry (an entry whose objects were all
    // released without removal stays until the next removal).
    bool hasPlayerEntry(const QUuid& cardID) const { return m_players.contains(cardID); }

    // Whether a player counts as playing: started and moving forward.
    static bool isPlaying(const QMediaPlayer* player);

private:
    QHash<QUuid, QList<QPointer<QMediaPlayer>>> m_players;
    QHash<QUuid, double> m_lastPlaybackTimeByID;
};

} // namespace quorvane
