/*
 * Takes a GIF view through being shown, hidden, clicked, scrubbed and given another file. The view
 * hands out its engine through engine() and engineChanged, and the tests judge playback by that
 * engine's state. The autoplay option decides whether showing the view starts it and whether it
 * starts again once visible. Frames move on when the manual scheduler is advanced.
 */
#include "views/players/GifPlayerView.h"

#include "media/animated/GifEngine.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "views/players/PlaybackControlBar.h"
#include "views/players/PlayerFixtures.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class GifPlayerViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        animated = makeGif(QStringLiteral("five.gif"), 5);
        still = makeGif(QStringLiteral("one.gif"), 1);
        // Both files are needed, one that moves and one that has a single frame, so the loss of
        // either skips the test.
        if (animated.isEmpty() || still.isEmpty())
            GTEST_SKIP() << "ffmpeg could not make the test images";
    }

    // Options for a view that starts playing when shown. Tests that need a view at rest begin from
    // default Options instead.
    GifPlayerView::Options preview() const
    {
        GifPlayerView::Options options;
        options.isPreview = true;
        options.allowCanvasControls = true;
        options.autoPlay = true;
        options.contentMode = GifPlayerView::ContentMode::fit;
        return options;
    }

    ManualClock clock;
    ManualScheduler scheduler{&clock};
    QString animated;
    QString still;
};

TEST_F(GifPlayerViewTest, PreviewPlaysAtOnceAndHandsOutItsEngine)
{
    GifPlayerView view(animated, preview(), &scheduler);
    std::vector<GifEngine*> handedOut;
    // Connected before the view is shown. What gets counted is the announcements made from here
    // on, and there has to be exactly one.
    QObject::connect(&view, &GifPlayerView::engineChanged, [&](GifEngine* engine) { handedOut.push_back(engine); });
    view.resize(100, 80);
    view.show();
    ASSERT_EQ(handedOut.size(), 1u);
    EXPECT_EQ(handedOut.front(), view.engine());
    EXPECT_TRUE(view.engine()->isPlaying());
    // At ten frames a second, 0.25 s covers two frame steps, so an index above 0 shows that the
    // engine follows the scheduler.
    scheduler.advance(0.25);
    EXPECT_GT(view.engine()->currentIndex(), 0);
}

TEST_F(GifPlayerViewTest, AStillImageNeverPlays)
{
    GifPlayerView view(still, preview(), &scheduler);
    view.show();
    EXPECT_FALSE(view.engine()->isPlaying());
    // Autoplay is on and playing is also asked for by hand; with one frame the engine has to
    // refuse both.
    view.engine()->togglePlay();
    EXPECT_FALSE(view.engine()->isPlaying());
}

TEST_F(GifPlayerViewTest, VisibilityStopsAndAutoPlayGovernsRestarts)
{
    GifPlayerView::Options sidebar; // autoPlay off
    GifPlayerView view(animated, sidebar, &scheduler);
    view.show();
    EXPECT_FALSE(view.engine()->isPlaying());
    view.engine()->play(); // started by hand
    view.setPlayerVisible(false);
    EXPECT_FALSE(view.engine()->isPlaying());
    // Having been started by hand is not remembered: without autoplay the engine stays paused on
    // return, while the autoplay view below starts again.
    view.setPlayerVisible(true);
    EXPECT_FALSE(view.engine()->isPlaying());

    GifPlayerView auto_(animated, preview(), &scheduler);
    auto_.show();
    auto_.setPlayerVisible(false);
    EXPECT_FALSE(auto_.engine()->isPlaying());
    auto_.setPlayerVisible(true);
    EXPECT_TRUE(auto_.engine()->isPlaying());
    // Hiding the widget itself has to stop playback too, not just setPlayerVisible().
    auto_.hide();
    EXPECT_FALSE(auto_.engine()->isPlaying());
}

TEST_F(GifPlayerViewTest, ButtonSetsFollowHoverAndPlayback)
{
    GifPlayerView::Options canvas;
    canvas.showControls = true;
    canvas.allowCanvasControls = true;
    GifPlayerView view(animated, canvas, &scheduler);
    view.resize(120, 90);
    view.show();
    EXPECT_TRUE(view.usesCanvasControls());
    EXPECT_TRUE(view.isButtonShown()); // paused: shown
    // buttonRect() is read after resize(), so the click lands where the button is at the current
    // size.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, view.buttonRect().center().toPoint());
    EXPECT_TRUE(view.engine()->isPlaying());
    EXPECT_FALSE(view.isButtonShown()); // playing, not hovered

    // Differs from canvas in one flag. This view is paused too, which was enough to show the
    // button above, so its absence comes from allowCanvasControls.
    GifPlayerView::Options locked = canvas;
    locked.allowCanvasControls = false;
    GifPlayerView sidebar(animated, locked, &scheduler);
    sidebar.show();
    EXPECT_FALSE(sidebar.isButtonShown());
}

TEST_F(GifPlayerViewTest, ScrubbingWhilePausedStaysPausedAndTheRightEndShowsTheLastFrame)
{
    GifPlayerView view(animated, preview(), &scheduler);
    view.show();
    GifPlaybackControls controls(view.engine());
    EXPECT_TRUE(controls.bar()->currentText().isEmpty());

    // Autoplay has the engine running, so it is paused to let the first drag begin from rest.
    view.engine()->pause();
    controls.dragStarted();
    controls.dragChanged(1.0);
    EXPECT_EQ(view.engine()->currentIndex(), view.engine()->frameCount() - 1);
    controls.dragEnded(1.0);
    EXPECT_FALSE(view.engine()->isPlaying());

    view.engine()->play();
    controls.dragStarted();
    EXPECT_FALSE(view.engine()->isPlaying());
    controls.dragChanged(0.0);
    EXPECT_EQ(view.engine()->currentIndex(), 0);
    // This drag began while playing, so the release resumes the engine; the first one began paused
    // and stayed paused.
    controls.dragEnded(0.5);
    EXPECT_TRUE(view.engine()->isPlaying());
}

TEST_F(GifPlayerViewTest, AChangedFileGetsANewEngine)
{
    GifPlayerView view(animated, preview(), &scheduler);
    view.show();
    // Kept to compare addresses; it is not dereferenced after the file changes.
    GifEngine* first = view.engine();
    // Made after the first engine was announced, so the count of one belongs to setFilePath().
    QSignalSpy handedOut(&view, &GifPlayerView::engineChanged);
    view.setFilePath(still);
    EXPECT_NE(view.engine(), first);
    EXPECT_EQ(view.engine()->frameCount(), 1);
    EXPECT_EQ(handedOut.count(), 1);
}

} // namespace
