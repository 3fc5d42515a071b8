/*
 * Keeps two independent tables by card id: weak pointers to the card's players, and the time it
 * was last paused. Destroyed players turn null in their list; lookups skip them, and the next
 * removal for that card sweeps them out. Nothing here ties the tables together, so removing a
 * player leaves the remembered time in place. There is no locking, hence the single-thread rule.
 */
#include "media/video/VideoPlaybackRegistry.h"

#include <QMediaPlayer>

#include <cmath>

namespace quorvane {

namespace {

template <typename T>
void addTo(QHash<QUuid, QList<QPointer<T>>>& table, T* object, const QUuid& cardID)
{
    // Checked before table[cardID], which would create an empty entry and make the card look as if
    // it had a player.
    if (!object)
        return;
    auto& list = table[cardID];
    // Adding the same object twice keeps one entry, so a single removal is enough.
    for (const auto& existing : list)
        if (existing == object)
            return;
    list.append(QPointer<T>(object));
}

template <typename T>
void removeFrom(QHash<QUuid, QList<QPointer<T>>>& table, T* object, const QUuid& cardID)
{
    const auto found = table.find(cardID);
    if (found == table.end())
        return;
    auto& list = found.value();
    // Dead pointers go along with the object: [A, null, B] without A leaves [B]. Removing B then
    // empties the list, and the entry is erased so that hasPlayerEntry() turns false.
    list.removeIf([object](const QPointer<T>& entry) { return entry.isNull() || entry == object; });
    if (list.isEmpty())
        table.erase(found);
}

template <typename T>
QList<T*> liveObjects(const QHash<QUuid, QList<QPointer<T>>>& table, const QUuid& cardID)
{
    QList<T*> live;
    // value() gives an empty list for an unknown card and adds no entry. Order of registration is
    // kept, which player() relies on for its "first".
    for (const auto& entry : table.value(cardID))
        if (entry)
            live.append(entry.data());
    return live;
}

} // namespace

VideoPlaybackRegistry& VideoPlaybackRegistry::shared()
{
    static VideoPlaybackRegistry registry;
    return registry;
}

void VideoPlaybackRegistry::addPlayer(QMediaPlayer* player, const QUuid& cardID)
{
    addTo(m_players, player, cardID);
}

void VideoPlaybackRegistry::removePlayer(QMediaPlayer* player, const QUuid& cardID)
{
    removeFrom(m_players, player, cardID);
}

bool VideoPlaybackRegistry::isPlaying(const QMediaPlayer* player)
{
    // The rate matters as well as the state: a player started at rate 0 or running backwards does
    // not count.
    return player && player->playbackState() == QMediaPlayer::PlayingState && player->playbackRate() > 0;
}

QMediaPlayer* VideoPlaybackRegistry::player(const QUuid& cardID) const
{
    const QList<QMediaPlayer*> live = liveObjects(m_players, cardID);
    for (QMediaPlayer* candidate : live)
        if (isPlaying(candidate))
            return candidate;
    return live.isEmpty() ? nullptr : live.first();
}

std::optional<double> VideoPlaybackRegistry::lastPlaybackTime(const QUuid& cardID) const
{
    const auto found = m_lastPlaybackTimeByID.constFind(cardID);
    // Absence is reported apart from 0.0, which is a valid time at the very start of the video.
    if (found == m_lastPlaybackTimeByID.constEnd())
        return std::nullopt;
    return found.value();
}

bool VideoPlaybackRegistry::setLastPlaybackTime(const QUuid& cardID, double seconds)
{
    // NaN and infinity fail the first test and -0.5 the second, while 0 is accepted.
    if (!std::isfinite(seconds) || seconds < 0)
        return false;
    m_lastPlaybackTimeByID.insert(cardID, seconds);
    return true;
}

void VideoPlaybackRegistry::clearPlaybackSnapshot(const QUuid& cardID)
{
    m_lastPlaybackTimeByID.remove(cardID);
}

void VideoPlaybackRegistry::removeAll()
{
    m_players.clear();
    m_lastPlaybackTimeByID.clear();
}

} // namespace quorvane
