/*
 * Tests GIF and video playback on the canvas by clicking the playback buttons and reading pixels
 * of the rendered frame. The stills are gray while the GIF and the clip show other colours, so a
 * pixel tells whether the still or a frame is visible. GIF frames need both the test scheduler
 * advanced and real time for the decoding worker; the video runs in real time. Other tests check
 * when a button is shown, how large it is and which cards may play, which depends on size on
 * screen, visibility, locking and hover.
 */
#include "views/canvas/CanvasViewFixture.h"

#include "media/animated/AnimatedFixtures.h"
#include "media/animated/GifEngine.h"
#include "media/video/VideoFixtures.h"
#include "views/canvas/CanvasPlayback.h"
#include "views/players/VideoCardPlayer.h"

#include <QTemporaryDir>
#include <QTest>

namespace quorvane::test {
namespace {

// Compares each channel on its own, with a tolerance because scaling and video compression can
// shift colours a little.
bool near(QColor actual, QColor expected, int tolerance = 40)
{
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

class CanvasPlaybackTest : public CanvasViewTest {
protected:
    void SetUp() override
    {
        CanvasViewTest::SetUp();
        // A skip or a failed assertion here also keeps the test body from running, so the tests
        // can rely on flash.gif being there.
        if (!hasTool("convert"))
            GTEST_SKIP() << "ImageMagick is missing";
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(makeColourFrames(folder.path(), {QStringLiteral("red"), QStringLiteral("blue")}));
        ASSERT_TRUE(makeGif(folder.path(), QStringLiteral("flash.gif"),
                            {{QStringLiteral("red"), 10}, {QStringLiteral("blue"), 10}}));
        images.autoColor = Qt::gray; // the still every card loads
    }

    CardPtr gifCard(QRectF frame)
    {
        auto card = canvasCard(QStringLiteral("flash"), CardType::image, frame);
        card->setSourceFilePath(folder.filePath(QStringLiteral("flash.gif")));
        card->setSourceFileName(QStringLiteral("flash.gif"));
        card->setIsAnimatedImage(true);
        return card;
    }

    QColor pixel(QPointF p) { return view->renderFrame().pixelColor(p.toPoint()); }

    // The engine's timers run on the test's scheduler; frames decode on a worker.
    bool showsAfterTicks(QPointF p, QColor colour)
    {
        // Each try moves the scheduler on by 0.05 and then renders; the real time that passes
        // between tries lets the worker finish decoding. The wait is over as soon as the colour is
        // seen, so colours can be asked for one after the other.
        return QTest::qWaitFor([&] {
            scheduler.advance(0.05);
            settle();
            return near(pixel(p), colour);
        }, 10000);
    }

    QTemporaryDir folder;
};

TEST_F(CanvasPlaybackTest, AnAnimatedImagePlaysOnTheCanvasFromItsButton)
{
    auto card = gifCard({100, 100, 300, 200});
    load();
    makeView();
    const QPointF inside(250, 150);
    ASSERT_TRUE(near(pixel(inside), Qt::gray)) << "the still before playing";
    // Paused: the canvas button sits in the bottom-left corner without hover.
    ASSERT_TRUE(view->playback().isButtonShown(card->id()));
    const auto button = view->playback().buttonRect(card->id(), view->currentViewport());
    ASSERT_TRUE(button);
    // The card covers (100, 100) to (400, 300), and the button keeps 12 pixels from its left and
    // bottom edges.
    EXPECT_NEAR(button->left(), 100 + 12, 1);
    EXPECT_NEAR(button->bottom(), 300 - 12, 1);
    press(button->center());
    release(button->center());
    settle();
    EXPECT_TRUE(view->playback().isPlaying(card->id()));
    EXPECT_TRUE(vm->selectedCardIDs().isEmpty()) << "the button took the click, not the card";
    // Frames follow each other on the canvas.
    EXPECT_TRUE(showsAfterTicks(inside, Qt::red));
    EXPECT_TRUE(showsAfterTicks(inside, Qt::blue));
    // Red a second time shows that the animation loops.
    EXPECT_TRUE(showsAfterTicks(inside, Qt::red));
    // Playing, the button hides unless the pointer is over the card.
    EXPECT_FALSE(view->playback().isButtonShown(card->id()));
    move(inside, Qt::NoModifier, Qt::NoButton);
    EXPECT_TRUE(view->playback().isButtonShown(card->id()));
}

TEST_F(CanvasPlaybackTest, APausedAnimationShowsItsButtonOnceAFitMadeItLargeEnough)
{
    auto card = gifCard({100, 100, 300, 200});
    load();
    // 300 x 200 at 0.2 is 60 x 40 on screen, too small for a button without hover.
    vm->canvasState().setCanvasScale(0.2);
    makeView();
    view->show();
    settle();
    ASSERT_FALSE(view->playback().isButtonShown(card->id())) << "too small before the fit";
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_Space);
    // 40 steps of 0.05 give the fit 2 seconds of scheduler time to settle.
    for (int i = 0; i < 40; ++i) {
        scheduler.advance(0.05);
        settle();
    }
    ASSERT_GT(vm->canvasState().canvasScale(), 1.0) << "the fit framed the card";
    // Paused and unlocked: its button shows without the pointer on it.
    EXPECT_TRUE(view->playback().isButtonShown(card->id()));
}

TEST_F(CanvasPlaybackTest, OnlyCardsOnScreenAndLargeEnoughPlay)
{
    struct Case {
        const char* name;
        QRectF frame;
        double scale;
        bool plays;
    };
    // The shorter side on screen decides: 200 plays, 90 does not, and 200 * 0.4 = 80 does not
    // either. The last card is large enough but lies outside the view.
    const Case cases[] = {
        {"large on screen", {100, 100, 300, 200}, 1.0, true},
        {"shorter side under the limit", {100, 100, 300, 90}, 1.0, false},
        {"large but zoomed out", {100, 100, 300, 200}, 0.4, false},
        {"off screen", {2000, 100, 300, 200}, 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Dropping the old view first means that card and scale are in place before makeView()
        // builds the next one.
        view.reset();
        auto card = gifCard(c.frame);
        load();
        vm->canvasState().setCanvasScale(c.scale);
        makeView();
        EXPECT_EQ(view->playback().isCandidate(card->id()), c.plays);
        context()->remove(card);
        load();
    }
}

TEST_F(CanvasPlaybackTest, ASmallCardPlaysFromTheCompactButtonItsHoverShows)
{
    // 60 x 40 on screen, and one smaller than the button itself.
    for (const QRectF frame : {QRectF(100, 100, 300, 200), QRectF(100, 100, 40, 30)}) {
        SCOPED_TRACE(frame.width());
        view.reset();
        auto card = gifCard(frame);
        load();
        // Gives 60 x 40 for the first card and 16 x 12 for the second, which is less than the 20
        // pixels a button has at least.
        vm->canvasState().setCanvasScale(frame.width() > 100 ? 0.2 : 0.4);
        makeView();
        EXPECT_FALSE(view->playback().isButtonShown(card->id()));
        const CanvasViewport vp = view->currentViewport();
        // The card's rectangle on screen: the position goes through the viewport, the size only
        // through the scale.
        const QRectF shown(vp.toView(frame.topLeft()), frame.size() * vp.scale);
        move(shown.center(), Qt::NoModifier, Qt::NoButton);
        ASSERT_TRUE(view->playback().isButtonShown(card->id()));
        const auto button = view->playback().buttonRect(card->id(), view->currentViewport());
        ASSERT_TRUE(button);
        EXPECT_NEAR(button->center().x(), shown.center().x(), 1) << "in the card's middle";
        EXPECT_GE(button->width(), 20) << "never too small to hit";
        // A corner of a button larger than its card still takes the click.
        const QPointF corner = button->topLeft() + QPointF(2, 2);
        move(corner, Qt::NoModifier, Qt::NoButton);
        press(corner);
        release(corner);
        settle();
        EXPECT_TRUE(view->playback().isPlaying(card->id()));
        EXPECT_TRUE(vm->selectedCardIDs().isEmpty()) << "the button took the click, not the card";
        // Started, it goes on playing once the pointer leaves.
        move({700, 500}, Qt::NoModifier, Qt::NoButton);
        // A sync after the pointer has left must not stop the animation, though the card is too
        // small to show a button on its own.
        view->syncNow();
        settle();
        EXPECT_TRUE(view->playback().isPlaying(card->id()));
        EXPECT_FALSE(view->playback().isButtonShown(card->id()));
        context()->remove(card);
        load();
    }
    // A locked small card has no control.
    view.reset();
    auto locked = gifCard({100, 100, 300, 200});
    locked->setIsLocked(true);
    load();
    vm->canvasState().setCanvasScale(0.2);
    makeView();
    // The card's centre in canvas coordinates, so the pointer does hover it and only the lock
    // keeps the button away.
    move(view->currentViewport().toView(QPointF(250, 200)), Qt::NoModifier, Qt::NoButton);
    EXPECT_FALSE(view->playback().isButtonShown(locked->id()));
}

TEST_F(CanvasPlaybackTest, AnAnimationThatLeavesTheScreenStopsAndShowsItsStillAgain)
{
    auto card = gifCard({100, 100, 300, 200});
    load();
    makeView();
    view->playback().toggle(card->id());
    const QPointF inside(250, 150);
    ASSERT_TRUE(showsAfterTicks(inside, Qt::red) || showsAfterTicks(inside, Qt::blue));
    // Shifts the card to x -2900 to -2600, out of view. Coming back must not resume it: it stays
    // stopped on its still.
    vm->canvasState().setCanvasOffset({-3000, 0});
    settle();
    EXPECT_FALSE(view->playback().isCandidate(card->id()));
    vm->canvasState().setCanvasOffset({0, 0});
    settle();
    EXPECT_FALSE(view->playback().isPlaying(card->id()));
    EXPECT_TRUE(near(pixel(inside), Qt::gray));
}

TEST_F(CanvasPlaybackTest, ALockedCanvasShowsTheSmallButtonOnlyUnderThePointer)
{
    auto card = gifCard({100, 100, 300, 200});
    load();
    vm->canvasState().setIsCanvasLocked(true);
    makeView();
    EXPECT_FALSE(view->playback().isButtonShown(card->id()));
    move({250, 150}, Qt::NoModifier, Qt::NoButton);
    ASSERT_TRUE(view->playback().isButtonShown(card->id()));
    const auto button = view->playback().buttonRect(card->id(), view->currentViewport());
    // Narrower than the 20 pixels asserted for the compact button on an unlocked canvas.
    EXPECT_LT(button->width(), 20) << "the sidebar set";
}

TEST_F(CanvasPlaybackTest, AVideoAnywhereOnTheBoardHasPlaybackReadiedBeforeItsFirstPlay)
{
    gifCard({0, 0, 200, 200});
    load();
    int asked = 0;
    // The hook only counts its calls. The view is built first with just a GIF on the board and the
    // video is added afterwards, so the request has to come from the reload.
    CanvasView::Services services;
    services.settings = defaults.get();
    services.images = &images;
    services.scheduler = &scheduler;
    services.prepareVideoPlayback = [&asked] { ++asked; };
    view = std::make_unique<CanvasView>(*vm, vm->canvasState(), services);
    view->resize(800, 600);
    settle();
    EXPECT_EQ(asked, 0) << "an animation needs no media backend";

    canvasCard(QStringLiteral("clip"), CardType::video, {5000, 5000, 160, 90});
    load();
    settle();
    // Repeated requests are allowed; the test only needs one before any play.
    EXPECT_GE(asked, 1) << "a video off screen is played as soon as it is reached";
}

TEST_F(CanvasPlaybackTest, AVideoPlaysOnTheCanvasWithTheSidebarsPlayer)
{
    if (!hasFfmpeg())
        GTEST_SKIP() << "ffmpeg is missing";
    const QString clip = folder.filePath(QStringLiteral("colours.mp4"));
    ASSERT_TRUE(makeColourSequence(clip));
    auto card = canvasCard(QStringLiteral("colours"), CardType::video, {100, 100, 320, 240});
    card->setSourceFilePath(clip);
    card->setSourceFileName(QStringLiteral("colours.mp4"));
    load();
    makeView();
    const QPointF inside(260, 220);
    ASSERT_TRUE(near(pixel(inside), Qt::gray));
    // The control shows under the pointer.
    EXPECT_FALSE(view->playback().isButtonShown(card->id()));
    move(inside, Qt::NoModifier, Qt::NoButton);
    ASSERT_TRUE(view->playback().isButtonShown(card->id()));
    const QPointF button = view->playback().buttonRect(card->id(), view->currentViewport())->center();
    press(button);
    release(button);
    ASSERT_NE(view->playback().videoPlayer(card->id()), nullptr);
    // The clip goes from red to green. Nothing advances the scheduler here, and the wider
    // tolerance allows for video compression.
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(pixel(inside), Qt::red, 60); }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(pixel(inside), QColor(0, 255, 0), 60); }, 15000));
    // At its end the card shows its still again, never the last frame, and
    // plays once more from its button.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        settle();
        return !view->playback().isPlaying(card->id()) && near(pixel(inside), Qt::gray);
    }, 15000));
    EXPECT_FALSE(view->playback().showsFrames(card->id()));
    move(inside, Qt::NoModifier, Qt::NoButton);
    press(button);
    release(button);
    // Green comes after red, so seeing it shows that the second run moved on from its start.
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(pixel(inside), QColor(0, 255, 0), 60); }, 15000));
}

} // namespace
} // namespace quorvane::test
