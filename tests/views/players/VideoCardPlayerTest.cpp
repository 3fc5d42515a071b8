/*
 * Plays real clips made by ffmpeg through a video card view and checks its button, its player, the
 * registry and the preview controls at each step. In tiles and on the canvas a press flips the
 * view to playing at once, and the QMediaPlayer is made later from the event loop, so tests wait
 * for player() before using it. A preview has its player from construction. Pause requests reach
 * the view through the notification centre, by card id. Video runs in real time, while button
 * fades and control ticks run on a manual scheduler where one is passed in.
 */
#include "views/players/VideoCardPlayer.h"
#include "support/ManualClock.h"
#include "support/ManualScheduler.h"

#include "media/video/VideoPlaybackRegistry.h"
#include "models/QorCard.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "views/players/MediaBackendWarmUp.h"
#include "views/players/PlaybackControlBar.h"
#include "views/players/PlayerFixtures.h"
#include "views/players/PreviewVideoControls.h"
#include "views/players/VideoSurface.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QVideoSink>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace quorvane;
using namespace quorvane::test;

namespace {

std::shared_ptr<QorCard> videoCard(const QString& path)
{
    auto card = QorCard::create(CardType::video, {});
    card->setSourceFilePath(path);
    return card;
}

// Runs the event loop until the condition holds, for 15 seconds at most, and returns false on
// timeout. Players are made and report from that loop, so a plain sleep here would keep the
// awaited change from happening. The condition is called many times.
bool waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 15000);
}

class VideoCardPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shortClip = makeVideo(QStringLiteral("short.mp4"), 0.5);
        // makeVideo() ignores the case of the suffix, so this becomes a real WebM file. Four
        // seconds leave room for the tests that wait for positions beyond 2000 ms.
        longClip = makeVideo(QStringLiteral("long.WEBM"), 4.0);
        if (shortClip.isEmpty() || longClip.isEmpty())
            GTEST_SKIP() << "ffmpeg could not make the test videos";
    }

    // Fixture members outlive the locals of a test body, so both objects are still there while a
    // view is destroyed.
    NotificationCenter notifications;
    VideoPlaybackRegistry registry;
    QString shortClip;
    QString longClip;
};

TEST_F(VideoCardPlayerTest, SidebarShowsThePosterUntilPlayed)
{
    auto card = videoCard(shortClip);
    VideoCardPlayer view(card, VideoDisplayMode::sidebar, notifications, registry);
    QImage poster(64, 48, QImage::Format_RGB32);
    poster.fill(Qt::green);
    view.setPoster(poster);
    // Before a press the picture comes from the poster alone, and no player exists.
    EXPECT_EQ(view.player(), nullptr);
    EXPECT_EQ(view.surface()->currentImage().pixelColor(1, 1), QColor(Qt::green));

    view.resize(200, 150);
    view.show();
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, view.playButtonRect().center().toPoint());
    EXPECT_TRUE(view.isPlaying());
    // isPlaying() is already true here because it tells what was asked for; the player follows
    // from the event loop.
    ASSERT_TRUE(waitFor([&] { return view.player() != nullptr; }));
    // The registry has to hold the very player the view uses, found by the card's id.
    EXPECT_EQ(registry.player(card->id()), view.player());
}

TEST_F(VideoCardPlayerTest, APressShowsPauseBeforeThePlayerIsMadeAndASecondPressCancelsIt)
{
    ManualClock clock;
    ManualScheduler scheduler(&clock);
    VideoCardPlayer view(videoCard(longClip), VideoDisplayMode::sidebar, notifications, registry);
    view.setTiming(&scheduler, &clock);
    QImage poster(64, 48, QImage::Format_RGB32);
    poster.fill(Qt::black);
    view.setPoster(poster);
    view.resize(200, 150);
    view.show();
    view.setHovered(true);
    // Longer than the 0.2 s fade, so the symbol is fully white when it is sampled.
    scheduler.advance(0.3);
    const QPointF centre = view.playButtonRect().center();
    // White in the triangle's middle; the gap between the pause bars stays dark.
    const auto whiteAt = [&](QPointF at) { return view.grab().toImage().pixelColor(at.toPoint()).red() > 200; };
    ASSERT_TRUE(whiteAt(centre));

    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    EXPECT_TRUE(view.isPlaying());
    EXPECT_FALSE(whiteAt(centre)) << "the pause symbol at once";
    // 3.5 pixels right of the centre lies on a pause bar, while the centre itself lies in the gap.
    EXPECT_TRUE(whiteAt(centre + QPointF(3.5, -4)));
    EXPECT_EQ(view.player(), nullptr) << "the media backend is not touched inside the press";
    EXPECT_FALSE(view.surface()->hasSink());

    // Pressed again before the player came: paused, and none is made.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    EXPECT_FALSE(view.isPlaying());
    EXPECT_TRUE(whiteAt(centre));
    ASSERT_TRUE(waitFor([] { return MediaBackendWarmUp::ready(); }));
    // Once the backend is ready, a creation still pending could go ahead. These 50 ms give it time
    // to show up if the second press had not cancelled it.
    QTest::qWait(50);
    EXPECT_EQ(view.player(), nullptr);

    // A third press plays.
    view.togglePlayback();
    // A position past 300 ms shows that the video really advances, not just that the flag is set.
    ASSERT_TRUE(waitFor([&] { return view.player() && view.player()->position() > 300; }));
    EXPECT_TRUE(view.isPlaying());
}

TEST_F(VideoCardPlayerTest, AMainThreadStallWhileFramesArriveDoesNotStopTheVideo)
{
    VideoCardPlayer view(videoCard(longClip), VideoDisplayMode::sidebar, notifications, registry);
    view.resize(200, 150);
    view.show();
    view.togglePlayback();
    ASSERT_TRUE(waitFor([&] { return view.player() != nullptr; }));
    // Busy past the sink's patience while it hands over a frame, as the
    // first play of a session can be.
    int frames = 0;
    // With the view as context the slot runs in the view's thread, so the sleep stalls the main
    // thread itself. It happens once, on the third frame, and lasts 1.2 s.
    QObject::connect(view.player()->videoSink(), &QVideoSink::videoFrameChanged, &view, [&frames] {
        if (++frames == 3)
            QThread::msleep(1200);
    });
    // The third frame comes about 0.2 s into a clip of ten frames a second, so reaching 2000 ms
    // means playback went on well after the stall. The player is checked for null on each poll
    // because a failure might take it away.
    EXPECT_TRUE(waitFor([&] { return view.player() && view.player()->position() > 2000; }))
        << (view.player() ? view.player()->errorString().toStdString() : std::string("no player"));
    EXPECT_TRUE(view.isPlaying());
}

TEST_F(VideoCardPlayerTest, AFileThatCannotPlayEndsShownPaused)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("broken.webm"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file exists and has a video suffix but holds no container, so the failure surfaces after
    // the press, not during it.
    file.write(QByteArray(4096, 'x'));
    file.close();
    VideoCardPlayer view(videoCard(path), VideoDisplayMode::sidebar, notifications, registry);
    view.togglePlayback();
    EXPECT_TRUE(view.isPlaying());
    // The view first counts itself as playing. The later error has to take that back, or the
    // button would go on showing pause for a video that does not run.
    EXPECT_TRUE(waitFor([&] { return !view.isPlaying(); }));
}

TEST_F(VideoCardPlayerTest, OneVideosEndRewindsOnlyItsOwnPlayer)
{
    auto shortCard = videoCard(shortClip);
    auto longCard = videoCard(longClip);
    // Both views share one registry and one notification centre, so an end handled without asking
    // whose it is would rewind the long video as well.
    VideoCardPlayer shortView(shortCard, VideoDisplayMode::sidebar, notifications, registry);
    VideoCardPlayer longView(longCard, VideoDisplayMode::sidebar, notifications, registry);
    shortView.togglePlayback();
    longView.togglePlayback();
    ASSERT_TRUE(waitFor([&] { return shortView.player() && longView.player(); }));
    ASSERT_EQ(registry.player(shortCard->id()), shortView.player());
    ASSERT_EQ(registry.player(longCard->id()), longView.player());

    // The short clip lasts 0.5 s and the long one 4 s. When the first ends the second is still far
    // from its own end, so a stop there could only come from the wrong video's end.
    ASSERT_TRUE(waitFor([&] { return !shortView.isPlaying(); }));
    EXPECT_EQ(shortView.player()->position(), 0);
    EXPECT_TRUE(longView.isPlaying());
    EXPECT_EQ(longView.player()->playbackState(), QMediaPlayer::PlayingState);
}

// One row: where the video is shown, which file it plays and whether it should loop. The suffix of
// the file also picks the codec in makeVideo().
struct EndCase {
    const char* label;
    VideoDisplayMode mode;
    const char* file;
    bool loops;
};

class VideoEndTest : public ::testing::TestWithParam<EndCase> {
protected:
    NotificationCenter notifications;
    VideoPlaybackRegistry registry;
};

TEST_P(VideoEndTest, AWebmLoopsInTilesAndOnTheCanvasAndEveryOtherVideoStopsAtItsStart)
{
    const EndCase& c = GetParam();
    // Rows that name the same file share it, since makeVideo() returns a path that already exists.
    const QString path = makeVideo(QString::fromLatin1(c.file), 1.0);
    if (path.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the test video";
    VideoCardPlayer view(videoCard(path), c.mode, notifications, registry);
    EXPECT_EQ(view.loops(), c.loops) << c.label;
    view.resize(200, 150);
    view.show();
    int ends = 0;
    QObject::connect(&view, &VideoCardPlayer::ended, [&ends] { ++ends; });
    // A preview starts by itself, so a toggle here would pause it.
    if (c.mode != VideoDisplayMode::preview)
        view.togglePlayback();
    ASSERT_TRUE(waitFor([&] { return view.player() != nullptr; })) << c.label;

    // Past the middle, then back near the start while still playing: a loop.
    qint64 furthest = 0;
    bool wrapped = false;
    // A loop raises no signal, so it is found by polling. Say one poll reads 700 ms and a later
    // one 100 ms: furthest is 700, the view still plays, and wrapped becomes true. A video that
    // stops goes back to 0 as well, but then isPlaying() is false and the wait settles without a
    // wrap.
    const bool settled = waitFor([&] {
        if (!view.player())
            return false;
        const qint64 at = view.player()->position();
        if (furthest > 600 && at < 300 && view.isPlaying()
            && view.player()->playbackState() == QMediaPlayer::PlayingState)
            wrapped = true;
        furthest = std::max(furthest, at);
        return wrapped || !view.isPlaying();
    });
    ASSERT_TRUE(settled) << c.label;
    if (c.loops) {
        EXPECT_TRUE(wrapped) << c.label;
        // ended means a real stop, so going round must not raise it.
        EXPECT_EQ(ends, 0) << c.label;
        // And on past the start again.
        EXPECT_TRUE(waitFor([&] { return view.player()->position() > 400; })) << c.label;
        EXPECT_TRUE(view.isPlaying()) << c.label;
    } else {
        EXPECT_FALSE(wrapped) << c.label;
        // The stop is announced once; the rewind to 0 that goes with it must not announce it
        // again.
        EXPECT_EQ(ends, 1) << c.label;
        EXPECT_EQ(view.player()->position(), 0) << c.label;
        // Paused and stopped are both accepted, as long as the player is not running.
        EXPECT_NE(view.player()->playbackState(), QMediaPlayer::PlayingState) << c.label;
    }
}

// The webm rows differ in mode alone: tile and canvas loop, the preview does not. An mp4 stops in
// both modes tried, so looping depends on the format and the mode together.
INSTANTIATE_TEST_SUITE_P(
    Table, VideoEndTest,
    ::testing::Values(EndCase{"webm in a tile", VideoDisplayMode::sidebar, "loop.webm", true},
                      EndCase{"webm on the canvas", VideoDisplayMode::canvas, "loop.webm", true},
                      EndCase{"webm in a preview", VideoDisplayMode::preview, "loop.webm", false},
                      EndCase{"mp4 in a tile", VideoDisplayMode::sidebar, "end.mp4", false},
                      EndCase{"mp4 on the canvas", VideoDisplayMode::canvas, "end.mp4", false}));

TEST_F(VideoCardPlayerTest, APlayerOutlivesItsViewPausedUntilItHasSettled)
{
    // A QPointer turns null when its object is deleted, which lets the test follow the player
    // after the view is gone.
    QPointer<QMediaPlayer> player;
    {
        VideoCardPlayer view(videoCard(longClip), VideoDisplayMode::preview, notifications, registry);
        player = view.player();
        ASSERT_TRUE(player);
        // The video must really be running when the scope closes, otherwise the view would be
        // destroyed around an idle player and the case would not be tested.
        ASSERT_TRUE(waitFor([&] { return player->position() > 0; }));
    }
    // Torn down while still decoding, GStreamer's decoders may crash.
    ASSERT_TRUE(player);
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PausedState);
    EXPECT_NE(player->videoSink(), nullptr) << "it keeps the sink it renders into";
    // Without a parent, no other object's destruction takes the player along. It still has to be
    // deleted in the end, which the wait below sees as a null pointer.
    EXPECT_EQ(player->parent(), nullptr);
    EXPECT_TRUE(waitFor([&] { return player.isNull(); }));
}

TEST_F(VideoCardPlayerTest, WebmInCapitalsPlaysThroughTheSamePlayer)
{
    VideoCardPlayer view(videoCard(longClip), VideoDisplayMode::preview, notifications, registry);
    view.resize(200, 150); // larger than the video: its frames are shown whole
    view.show();
    ASSERT_NE(view.player(), nullptr); // previews play at once
    EXPECT_TRUE(view.isPlaying());
    ASSERT_TRUE(waitFor([&] { return !view.surface()->currentImage().isNull(); }));
    // The size the fixture encodes. A frame scaled up to the view would be 200x150, which has the
    // same 4:3 shape.
    EXPECT_EQ(view.surface()->currentImage().size(), QSize(64, 48));
}

TEST_F(VideoCardPlayerTest, HidingPausesAndShowingDoesNotResume)
{
    VideoCardPlayer view(videoCard(longClip), VideoDisplayMode::canvas, notifications, registry);
    view.togglePlayback();
    // Hidden before its player came: none is made.
    view.setCardVisible(false);
    EXPECT_FALSE(view.isPlaying());
    // Shown again before the wait, so a creation still pending could not be held back merely by
    // the card being hidden.
    view.setCardVisible(true);
    ASSERT_TRUE(waitFor([] { return MediaBackendWarmUp::ready(); }));
    QTest::qWait(50);
    EXPECT_EQ(view.player(), nullptr);

    view.togglePlayback();
    ASSERT_TRUE(waitFor([&] { return view.player() != nullptr; }));
    view.setCardVisible(false);
    EXPECT_FALSE(view.isPlaying());
    // Hiding pauses the player but keeps it, unlike the first half of the test, where none had
    // been made yet.
    EXPECT_EQ(view.player()->playbackState(), QMediaPlayer::PausedState);
    view.setCardVisible(true);
    EXPECT_FALSE(view.isPlaying());
}

TEST_F(VideoCardPlayerTest, PauseRequestForThisCardRemembersTheTime)
{
    auto card = videoCard(longClip);
    VideoCardPlayer view(card, VideoDisplayMode::preview, notifications, registry);
    // A preview has its player from construction, so it is used without waiting for it. Playing
    // past 300 ms leaves a margin over the 0.2 checked at the end.
    ASSERT_TRUE(waitFor([&] { return view.player()->position() > 300; }));
    // A fresh id belongs to no card here. The post goes to the centre and not to one view, so the
    // view has to compare the id with its own card before it pauses.
    notifications.postObject(NotificationNames::pauseVideoPlayback, QVariant::fromValue(QUuid::createUuid()));
    EXPECT_TRUE(view.isPlaying());
    notifications.postObject(NotificationNames::pauseVideoPlayback, QVariant::fromValue(card->id()));
    EXPECT_FALSE(view.isPlaying());
    const auto remembered = registry.lastPlaybackTime(card->id());
    // An ASSERT because the next line dereferences the value: the test has to stop if the pause
    // stored no time.
    ASSERT_TRUE(remembered);
    EXPECT_GT(*remembered, 0.2);
}

TEST_F(VideoCardPlayerTest, QuarterTurnSwapsTheSidesThatMustFit)
{
    // The width is the tighter side: the scale is 100 / 160 = 0.625, which gives 100 by 56.25.
    const QRectF upright = VideoSurface::placement(QSizeF(160, 90), QSizeF(100, 100), VideoSurface::Gravity::fit, 0);
    EXPECT_NEAR(upright.width(), 100, 1e-9);
    const QRectF turned =
        VideoSurface::placement(QSizeF(160, 90), QSizeF(100, 100), VideoSurface::Gravity::fit, M_PI / 2);
    // After a quarter turn the 160 side runs along the height, which is also 100, so the scale
    // stays 0.625. The rectangle is measured before the rotation, so its width is still 100 (the
    // factors after the first multiply out to 1) and its height 90 * 0.625 = 56.25.
    EXPECT_NEAR(turned.width(), 100 * 100.0 / 160.0 * 160.0 / 100.0 * 1.0, 1e-9); // 160 wide along the height
    EXPECT_NEAR(turned.height(), 90 * 100.0 / 160.0, 1e-9);
}

TEST_F(VideoCardPlayerTest, ThePlayButtonFadesWithThePointerAboveTheFrames)
{
    ManualClock clock;
    ManualScheduler scheduler(&clock);
    auto card = videoCard(shortClip);
    VideoCardPlayer view(card, VideoDisplayMode::sidebar, notifications, registry);
    view.setTiming(&scheduler, &clock);
    QImage poster(64, 48, QImage::Format_RGB32);
    poster.fill(Qt::green);
    view.setPoster(poster);
    view.resize(200, 150);
    view.show();
    // The triangle's middle: white over the green frame at full opacity.
    const QPoint mark = view.playButtonRect().center().toPoint();
    const auto shownGreen = [&] { return view.grab().toImage().pixelColor(mark).green(); };
    // The poster has no red and white has all of it, so red at this point follows the button's
    // opacity. Green is high in both, so it proves white only together with red.
    const auto shownRed = [&] { return view.grab().toImage().pixelColor(mark).red(); };
    EXPECT_EQ(view.buttonOpacity(), 0.0);
    EXPECT_LT(shownRed(), 10);

    view.setHovered(true);
    // Hovering just starts the fade; the opacity stays at 0 until the clock moves.
    EXPECT_EQ(view.buttonOpacity(), 0.0);
    scheduler.advance(0.1);
    EXPECT_NEAR(view.buttonOpacity(), 0.5, 1e-9); // ease-in-out: halfway at half time
    // Half white over pure green puts red near 0.5 * 255 = 128, inside the bounds below.
    const int halfway = shownRed();
    EXPECT_GT(halfway, 90);
    EXPECT_LT(halfway, 165);
    scheduler.advance(0.1);
    EXPECT_EQ(view.buttonOpacity(), 1.0);
    EXPECT_GT(shownRed(), 245);
    EXPECT_GT(shownGreen(), 245);
    scheduler.advance(1.0 / 30.0);
    EXPECT_EQ(scheduler.pendingCount(), 0) << "no timer runs once the fade settled";

    // Leaving halfway in and coming back turns from where the button stands.
    view.setHovered(false);
    // A quarter of the 0.2 s fade, so the opacity is still above one half but clearly below 1.
    scheduler.advance(0.05);
    const double leaving = view.buttonOpacity();
    EXPECT_GT(leaving, 0.5);
    EXPECT_LT(leaving, 1.0);
    view.setHovered(true);
    EXPECT_NEAR(view.buttonOpacity(), leaving, 1e-9);
    scheduler.advance(0.2);
    EXPECT_EQ(view.buttonOpacity(), 1.0);

    // A fade handed over by the grid goes on from its value.
    view.continueButtonFade(0.25);
    // The given value applies at once. The pointer still counts as over the card, so the fade then
    // rises to 1 and does not go out.
    EXPECT_NEAR(view.buttonOpacity(), 0.25, 1e-9);
    scheduler.advance(0.2);
    EXPECT_EQ(view.buttonOpacity(), 1.0);
    view.setHovered(false);
    scheduler.advance(0.2);
    EXPECT_EQ(view.buttonOpacity(), 0.0);
    EXPECT_LT(shownRed(), 10);
}

// Adds a manual scheduler for the controls. The video still plays in real time, so a test decides
// when the controls look at the player but not how far the player has come.
class PreviewVideoControlsTest : public VideoCardPlayerTest {
protected:
    ManualClock clock;
    ManualScheduler scheduler{&clock};
};

TEST_F(PreviewVideoControlsTest, TicksFollowThePlayerButNotDuringADrag)
{
    VideoCardPlayer view(videoCard(longClip), VideoDisplayMode::preview, notifications, registry);
    // Made after the view and so destroyed before it, while the view is still intact.
    PreviewVideoControls controls(view.player(), scheduler);
    ASSERT_TRUE(waitFor([&] { return view.player()->position() > 200 && view.player()->duration() > 0; }))
        << view.player()->duration();
    // The player has moved on by itself; this tick is what brings its position and length into the
    // controls.
    scheduler.advance(0.1);
    EXPECT_TRUE(controls.isPlaying());
    // The player counts milliseconds and the controls seconds, so 200 ms becomes 0.2 and the bound
    // leaves some slack.
    EXPECT_GT(controls.currentTime(), 0.15);
    EXPECT_NEAR(controls.duration(), 4.0, 0.2);
    EXPECT_EQ(controls.bar()->totalText(), QStringLiteral("0:04"));

    controls.dragStarted();
    EXPECT_EQ(view.player()->playbackState(), QMediaPlayer::PausedState);
    controls.dragChanged(0.75);
    // 0.75 of about 4 s is near 3 s. The time shown comes from the drag fraction, while the paused
    // player may still report another position.
    EXPECT_NEAR(controls.currentTime(), 0.75 * controls.duration(), 1e-9);
    scheduler.advance(0.3); // ignored while dragging
    EXPECT_NEAR(controls.currentTime(), 0.75 * controls.duration(), 1e-9);
    EXPECT_NEAR(controls.bar()->progress(), 0.75, 1e-9);

    controls.dragEnded(0.5);
    EXPECT_FALSE(controls.isDraggingSlider());
    EXPECT_TRUE(controls.isPlaying()); // it played before the drag
    EXPECT_EQ(view.player()->playbackState(), QMediaPlayer::PlayingState);
    // 0.5 of 4 s is 2000 ms. The seek finishes later and playback goes on meanwhile, hence the
    // wait and the 600 ms of room on either side.
    ASSERT_TRUE(waitFor([&] { return std::abs(view.player()->position() - 2000) < 600; }));
}

TEST_F(PreviewVideoControlsTest, OwnEndRewindsTheControls)
{
    VideoCardPlayer view(videoCard(shortClip), VideoDisplayMode::preview, notifications, registry);
    PreviewVideoControls controls(view.player(), scheduler);
    // Either sign of the end will do: the player's own status, or the view having already reacted
    // to it.
    ASSERT_TRUE(waitFor([&] { return view.player()->mediaStatus() == QMediaPlayer::EndOfMedia || !view.isPlaying(); }));
    // Handles the events already posted, so that the tick after it reads the player as the end
    // left it.
    QTest::qWait(0);
    scheduler.advance(0.1);
    EXPECT_FALSE(controls.isPlaying());
    EXPECT_EQ(controls.bar()->currentText(), QStringLiteral("0:00"));
}

} // namespace

namespace {

// One row of the size rule: the card before the report, the size the video reports, and the
// outcome. expectedWidth is checked on refused rows too, which shows that the width was left
// alone.
struct AdoptionCase {
    const char* label;
    double originalWidth, originalHeight;
    bool fallback;
    double width, fallbackWidth;
    double reportW, reportH;
    bool adopted;
    double expectedWidth;
};

class VideoSizeAdoptionTest : public ::testing::TestWithParam<AdoptionCase> {};

TEST_P(VideoSizeAdoptionTest, Rule)
{
    const AdoptionCase& c = GetParam();
    QorCard card;
    card.setOriginalWidth(c.originalWidth);
    card.setOriginalHeight(c.originalHeight);
    card.setOriginalIsFallback(c.fallback);
    card.setWidth(c.width);
    card.setFallbackWidth(c.fallbackWidth);
    EXPECT_EQ(VideoCardPlayer::adoptVideoSize(card, c.reportW, c.reportH), c.adopted) << c.label;
    EXPECT_DOUBLE_EQ(card.width(), c.expectedWidth) << c.label;
    if (c.adopted) {
        EXPECT_DOUBLE_EQ(card.originalWidth(), c.reportW);
        // Adoption has to clear the flag, since a size still marked as a fallback would be open to
        // replacement by the next report.
        EXPECT_FALSE(card.originalIsFallback());
    }
}

// The rows settle two questions separately. The original size is replaced when it is 0, the
// provisional 300x168 or flagged as a fallback, but not when it is real, such as 1920x1080. The
// canvas width follows when it still equals the fallback width (300 and 300) or is tiny (5), and
// stays when it differs, as with 200 against 300. A report with a zero or NaN side is refused and
// leaves the width as it was.
INSTANTIATE_TEST_SUITE_P(
    Table, VideoSizeAdoptionTest,
    ::testing::Values(AdoptionCase{"provisional 300x168 at provisional width", 300, 168, false, 300, 300, 640, 360, true, 640},
                      AdoptionCase{"user-resized card keeps its canvas size", 300, 168, false, 200, 300, 640, 360, true, 200},
                      AdoptionCase{"narrow card takes the size", 0, 0, false, 5, 0, 640, 360, true, 640},
                      AdoptionCase{"fallback flag", 500, 500, true, 150, 0, 640, 360, true, 150},
                      AdoptionCase{"real size stays", 1920, 1080, false, 300, 300, 640, 360, false, 300},
                      AdoptionCase{"zero report ignored", 0, 0, false, 5, 0, 0, 360, false, 5},
                      AdoptionCase{"NaN report ignored", 0, 0, false, 300, 300, NAN, 360, false, 300}));

TEST_F(VideoCardPlayerTest, WebmPlayerAdoptsTheVideoSize)
{
    auto card = videoCard(longClip);
    // Sets the card up like the provisional row of the table, but here the report comes from a
    // playing file and not from a direct call.
    card->setOriginalWidth(300);
    card->setOriginalHeight(168);
    card->setWidth(300);
    card->setHeight(168);
    card->setFallbackWidth(300);
    VideoCardPlayer view(card, VideoDisplayMode::preview, notifications, registry);
    bool adopted = false;
    QObject::connect(&view, &VideoCardPlayer::videoSizeAdopted, [&] { adopted = true; });
    ASSERT_TRUE(waitFor([&] { return adopted; }));
    EXPECT_DOUBLE_EQ(card->originalWidth(), 64);
    // The width equalled the fallback width, so the canvas size follows the clip and the height
    // goes from 168 to 48.
    EXPECT_DOUBLE_EQ(card->height(), 48);
}

} // namespace
