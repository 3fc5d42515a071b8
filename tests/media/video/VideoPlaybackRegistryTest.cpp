/*
 * For each card id the registry under test holds the players showing that card and the time where
 * playback last stood. Asking for a card's player gives one that is playing, or else the first one
 * registered. Most of this is checked with idle players and no media; the last test plays a real
 * clip and processes events until playback starts.
 */
#include "media/video/VideoPlaybackRegistry.h"

#include "VideoFixtures.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QUrl>

#include <cmath>
#include <limits>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// One id can serve the whole file because each test builds its own registry.
const QUuid card = QUuid::createUuid();

TEST(VideoPlaybackRegistry, RemovingTheLastPlayerRemovesTheEntry)
{
    VideoPlaybackRegistry registry;
    QMediaPlayer first, second;
    EXPECT_EQ(registry.player(card), nullptr);
    registry.addPlayer(&first, card);
    registry.addPlayer(&second, card);
    // Were this counted twice, the single removal below would leave the first player registered
    // and it would still be the one returned.
    registry.addPlayer(&first, card); // once only
    EXPECT_EQ(registry.player(card), &first) << "none playing: the first";

    registry.removePlayer(&first, card);
    EXPECT_TRUE(registry.hasPlayerEntry(card));
    EXPECT_EQ(registry.player(card), &second);
    registry.removePlayer(&second, card);
    EXPECT_FALSE(registry.hasPlayerEntry(card));
    EXPECT_EQ(registry.player(card), nullptr);
    registry.removePlayer(&second, card); // nothing to remove
    registry.removePlayer(&second, QUuid::createUuid());
}

TEST(VideoPlaybackRegistry, ReleasedObjectsReadAsAbsent)
{
    VideoPlaybackRegistry registry;
    {
        QMediaPlayer player;
        registry.addPlayer(&player, card);
    }
    // Destroying a player does not remove its entry; only the lookup turns null. An existing entry
    // therefore does not promise a usable player.
    EXPECT_TRUE(registry.hasPlayerEntry(card));
    EXPECT_EQ(registry.player(card), nullptr);
}

TEST(VideoPlaybackRegistry, RemembersOnlyUsablePauseTimes)
{
    VideoPlaybackRegistry registry;
    EXPECT_FALSE(registry.lastPlaybackTime(card));
    EXPECT_TRUE(registry.setLastPlaybackTime(card, 2.25));
    const double rejected[] = {-0.5, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity()};
    for (double seconds : rejected)
        EXPECT_FALSE(registry.setLastPlaybackTime(card, seconds)) << seconds;
    // The refused values must leave the earlier time in place. Zero is accepted next, so the lower
    // limit includes the start of the video.
    EXPECT_EQ(registry.lastPlaybackTime(card), 2.25);
    EXPECT_TRUE(registry.setLastPlaybackTime(card, 0.0));
    EXPECT_EQ(registry.lastPlaybackTime(card), 0.0);

    registry.clearPlaybackSnapshot(card);
    EXPECT_FALSE(registry.lastPlaybackTime(card));
    // Clearing a card that has no time left must be harmless.
    registry.clearPlaybackSnapshot(card);

    QMediaPlayer player;
    registry.addPlayer(&player, card);
    // A player and a time are both present before removeAll, so the checks below show that it
    // drops the two kinds of state.
    registry.setLastPlaybackTime(card, 1.0);
    registry.removeAll();
    EXPECT_FALSE(registry.hasPlayerEntry(card));
    EXPECT_FALSE(registry.lastPlaybackTime(card));
}

class PlayingRegistryTest : public TempDirTest {};

TEST_F(PlayingRegistryTest, ThePlayingPlayerIsChosen)
{
    if (!hasFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const QString file = path("seq.mp4");
    ASSERT_TRUE(makeColourSequence(file));
    VideoPlaybackRegistry registry;
    QMediaPlayer idle, playing;
    playing.setSource(QUrl::fromLocalFile(file));
    registry.addPlayer(&idle, card);
    registry.addPlayer(&playing, card);
    // Having a source loaded is not enough to be preferred; until playback starts, registration
    // order decides.
    EXPECT_EQ(registry.player(card), &idle);

    playing.play();
    QElapsedTimer bound;
    bound.start();
    // Playback starts asynchronously, so events are processed in slices of up to 20 ms for at most
    // ten seconds.
    while (!VideoPlaybackRegistry::isPlaying(&playing) && bound.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!VideoPlaybackRegistry::isPlaying(&playing))
        GTEST_SKIP() << "no media backend can play here";
    EXPECT_EQ(registry.player(card), &playing);
    playing.pause();
    // A paused player loses its preference and the choice falls back to the first registered.
    EXPECT_EQ(registry.player(card), &idle);
}

} // namespace
