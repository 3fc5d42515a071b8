/*
 * Drives the GIF scrubbing controls against a real engine and checks where the play button is
 * placed. A drag goes start, change, end: the start pauses the engine, a change moves it to the
 * frame at that fraction, and the end resumes it if it was playing before. The manual scheduler is
 * not advanced here, so the index moves by dragging alone.
 */
#include "views/players/GifPlayback.h"
#include "support/ManualClock.h"
#include "support/ManualScheduler.h"

#include "media/animated/GifEngine.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "views/players/PlaybackControlBar.h"
#include "views/players/PlayerFixtures.h"

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class GifPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        animated = makeGif(QStringLiteral("five.gif"), 5);
        // makeGif returns an empty string when no file appeared, so a machine without ffmpeg skips
        // instead of failing.
        if (animated.isEmpty())
            GTEST_SKIP() << "ffmpeg could not make the test images";
    }

    ManualClock clock;
    // Holds the address of clock, so clock must stay declared above it.
    ManualScheduler scheduler{&clock};
    QString animated;
};

TEST_F(GifPlaybackTest, ScrubbingWhilePausedStaysPausedAndTheRightEndShowsTheLastFrame)
{
    GifEngine engine(animated, &scheduler);
    GifPlaybackControls controls(&engine);
    EXPECT_TRUE(controls.bar()->currentText().isEmpty());

    controls.dragStarted();
    controls.dragChanged(1.0);
    // With five frames the fraction 1.0 has to give index 4, not one past the end.
    EXPECT_EQ(engine.currentIndex(), engine.frameCount() - 1);
    controls.dragEnded(1.0);
    EXPECT_FALSE(engine.isPlaying());

    engine.play();
    controls.dragStarted();
    EXPECT_FALSE(engine.isPlaying());
    controls.dragChanged(0.0);
    EXPECT_EQ(engine.currentIndex(), 0);
    controls.dragEnded(0.5);
    EXPECT_TRUE(engine.isPlaying());
}

TEST(GifPlayButton, SitsBottomLeftAndTheCanvasSetIsLarger)
{
    const QRectF sidebar = GifPlayButton::rect(QSizeF(200, 100), false);
    const QRectF canvas = GifPlayButton::rect(QSizeF(200, 100), true);
    // The top is height minus margin minus side: 100 - 6 - 18 = 76 here, and 100 - 12 - 30 = 58
    // for the canvas set.
    EXPECT_EQ(sidebar, QRectF(6, 100 - 6 - 18, 18, 18));
    EXPECT_EQ(canvas, QRectF(12, 100 - 12 - 30, 30, 30));
    EXPECT_LT(GifPlayButton::symbolSize(false), GifPlayButton::symbolSize(true));
}

} // namespace
