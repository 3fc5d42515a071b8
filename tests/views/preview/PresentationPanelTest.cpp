/*
 * Checks full-window presentation of a list of cards: zoom presets, stepping, late image loads,
 * cropping and animation. A test fills the cards table, then open builds the state that holds the
 * position in the list and the panel that looks cards up by id. Moving the state makes the panel
 * load and fit another card. Spring animations run on a manually advanced scheduler, so scales can
 * be checked at exact times, while pictures decode on real worker threads and have to be waited
 * for.
 */
#include "media/animated/GifEngine.h"
#include "models/QorCard.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/time/Scheduler.h"
#include "support/TempDir.h"
#include "viewmodels/preview/PresentationPanelState.h"
#include "views/preview/PresentationPanel.h"
#include "views/preview/PreviewImageView.h"
#include "views/preview/ZoomPanView.h"
#include "views/players/PlayerFixtures.h"

#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using namespace quorvane;

namespace {

// Keeps what a panel needs alive around it. The panel is given the state, notifications and
// defaults from here, so it has to be destroyed before them.
class PresentationPanelTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")), &scheduler);
        defaults->registerDefaults(AppDefaults::registered());
    }
    std::shared_ptr<QorCard> addImageCard(QSize size, QColor color)
    {
        auto card = QorCard::create(CardType::image, {});
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        // Naming the file after the card's id keeps the pictures of several cards in one test
        // apart.
        const QString file = path(card->id().toString(QUuid::WithoutBraces) + QStringLiteral(".png"));
        EXPECT_TRUE(image.save(file));
        card->setSourceFilePath(file);
        card->setWidth(size.width());
        card->setHeight(size.height());
        // The panel finds cards only through this table, so a card left out of it counts as
        // missing.
        cards.insert(card->id(), card);
        return card;
    }
    // Builds the state before the panel, because the panel takes it by reference. An id that is
    // not in the table looks up as a null card.
    void open(const QList<QUuid>& ids, std::optional<QUuid> initial = std::nullopt)
    {
        state = std::make_unique<PresentationPanelState>(ids, initial);
        panel = std::make_unique<PresentationPanel>(
            *state, [this](const QUuid& id) { return cards.value(id); }, notifications, *defaults,
            [this] { ++closed; });
        // Puts the zoom spring on the manual clock. Without this a test could not stop halfway
        // through the movement.
        panel->setAnimationTiming(&scheduler, &scheduler.clock());
        // The scales expected in the tests follow from this size of 1000 by 800.
        panel->resize(1000, 800);
        panel->show();
    }
    void waitForImage()
    {
        // The picture may be ready already. Waiting then would look for a second signal and time
        // out.
        if (!panel->imageView()->hasPyramid()) {
            QSignalSpy ready(panel->imageView(), &PreviewImageView::pyramidReady);
            ASSERT_TRUE(ready.wait(20000));
        }
    }
    void TearDown() override
    {
        // The panel refers to the state, so it goes first.
        panel.reset();
        state.reset();
    }

    ManualScheduler scheduler;
    ManualScheduler frames; // outlives the panel's animation
    std::unique_ptr<Defaults> defaults;
    NotificationCenter notifications;
    QHash<QUuid, std::shared_ptr<QorCard>> cards;
    std::unique_ptr<PresentationPanelState> state;
    std::unique_ptr<PresentationPanel> panel;
    // Counts the panel's close requests. Nothing here closes the window itself.
    int closed = 0;
};

} // namespace

TEST_F(PresentationPanelTest, SpaceCyclesThePresetsAndAWheelZoomIsManual)
{
    // In the 1000 by 800 panel this picture fits at 1000 by 500. It already fills the width, so
    // fitWidth is scale 1.0, and filling the height needs 800 / 500 = 1.6.
    auto card = addImageCard({2000, 1000}, Qt::blue);
    open({card->id()});
    waitForImage();
    EXPECT_EQ(panel->counterBadge()->text(), QStringLiteral("1 / 1"));
    panel->handleSpaceKey();
    // One second is more than the spring needs, so the scale read next is the settled one.
    scheduler.advance(1.0);
    EXPECT_EQ(panel->zoomPreset(), PresentationZoomPreset::fitWidth);
    EXPECT_DOUBLE_EQ(panel->scale(), 1.0);
    // Space springs to the next preset over about a quarter of a second.
    panel->handleSpaceKey();
    EXPECT_EQ(panel->zoomPreset(), PresentationZoomPreset::fitHeight);
    EXPECT_TRUE(panel->isAnimatingZoom());
    scheduler.advance(0.05);
    EXPECT_GT(panel->scale(), 1.0);
    EXPECT_LT(panel->scale(), 1.6);
    scheduler.advance(1.0);
    EXPECT_FALSE(panel->isAnimatingZoom());
    EXPECT_DOUBLE_EQ(panel->scale(), 1.6);
    // A resize re-fits the height at once.
    panel->resize(1000, 600);
    // The fitted picture is still 500 high, so a panel height of 600 gives 600 / 500 = 1.2. No
    // time is advanced, which shows that the resize does not go through the spring.
    EXPECT_DOUBLE_EQ(panel->scale(), 1.2);
    panel->handleSpaceKey();
    EXPECT_EQ(panel->zoomPreset(), PresentationZoomPreset::initial);
    // Stops early in the spring towards the initial preset, so the wheel below arrives while it is
    // still moving.
    scheduler.advance(0.05);

    // A wheel zoom during the spring takes over: the spring never pulls back.
    QWheelEvent wheel(QPointF(500, 300), QPointF(500, 300), QPoint(), QPoint(0, 600), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(panel->zoomPanView(), &wheel);
    EXPECT_FALSE(panel->isAnimatingZoom());
    // Taken straight after the wheel. Had the spring kept running, the second that follows would
    // move the scale away from it.
    const double wheeled = panel->scale();
    scheduler.advance(1.0);
    EXPECT_DOUBLE_EQ(panel->scale(), wheeled);
    EXPECT_EQ(panel->zoomPreset(), PresentationZoomPreset::manual);
    // From a manual zoom the cycle begins again at the initial preset instead of going on from the
    // last one chosen.
    panel->handleSpaceKey();
    EXPECT_EQ(panel->zoomPreset(), PresentationZoomPreset::initial);
    scheduler.advance(1.0);
    EXPECT_DOUBLE_EQ(panel->scale(), 1.0);
}

TEST_F(PresentationPanelTest, HoverZonesStepWithoutWrappingAndEveryCardStartsFitted)
{
    auto a = addImageCard({400, 300}, Qt::red);
    auto b = addImageCard({400, 300}, Qt::green);
    open({a->id(), b->id()});
    // Leaves the initial preset first, so that the reset after stepping can be seen.
    panel->handleSpaceKey();
    // On the first card the backward zone does nothing: the index stays 0 and does not wrap to the
    // last card.
    QTest::mouseClick(panel->hoverZone(false), Qt::LeftButton);
    EXPECT_EQ(state->currentIndex(), 0);
    QTest::mouseClick(panel->hoverZone(true), Qt::LeftButton);
    EXPECT_EQ(state->currentIndex(), 1);
    EXPECT_EQ(panel->counterBadge()->text(), QStringLiteral("2 / 2"));
    EXPECT_EQ(panel->zoomPreset(), PresentationZoomPreset::initial);
    EXPECT_DOUBLE_EQ(panel->scale(), 1.0);
    QTest::mouseClick(panel->hoverZone(true), Qt::LeftButton);
    EXPECT_EQ(state->currentIndex(), 1);
}

TEST_F(PresentationPanelTest, AMissingCardShowsUnavailableAndEscapeCloses)
{
    // The id was never put in the table, so the lookup returns null and the panel shows its label
    // in place of the picture.
    open({QUuid::createUuid()});
    EXPECT_TRUE(panel->unavailableLabel()->isVisible());
    EXPECT_EQ(panel->unavailableLabel()->text(), QStringLiteral("Image unavailable"));
    EXPECT_FALSE(panel->zoomPanView()->isVisible());
    panel->activateWindow();
    // A key press goes to the active window, so the test waits for activation before sending
    // Escape.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    QTest::keyClick(panel.get(), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
}

// The first picture is much larger, so its decoding is likely still running when the second card
// is shown.
TEST_F(PresentationPanelTest, SteppingPastALoadingCardNeverShowsItsImageLater)
{
    auto slow = addImageCard({3000, 2000}, Qt::red);
    auto quick = addImageCard({200, 100}, Qt::green);
    open({slow->id(), quick->id()});
    state->moveNext();
    waitForImage();
    // Lets the slow decode finish, then delivers its result. Only after both steps does the size
    // check prove that the late picture was dropped and did not replace the quick one.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->imageView()->imageSize(), QSize(200, 100));
}

TEST_F(PresentationPanelTest, ACroppedCardIsPresentedCropped)
{
    // The left half red, the right half green; the card keeps the right half.
    auto card = addImageCard({400, 200}, Qt::red);
    QImage image(*card->sourceFilePath());
    // The painter is a temporary that ends with this statement, which releases the image before it
    // is saved.
    QPainter(&image).fillRect(200, 0, 200, 200, Qt::green);
    ASSERT_TRUE(image.save(*card->sourceFilePath()));
    // Crop values are fractions of the picture: 0.5 of 400 starts at column 200 and is 200 wide.
    // The height is not cropped, so the result is 200 by 200.
    card->setCropX(0.5);
    card->setCropWidth(0.5);
    open({card->id()});
    waitForImage();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->imageView()->imageSize(), QSize(200, 200));
    const QImage shown = panel->imageView()->grab().toImage();
    // A grab is measured in device pixels, so the widget's centre is multiplied by the pixel ratio
    // to find the same spot.
    const QPoint centre = panel->imageView()->rect().center() * shown.devicePixelRatio();
    EXPECT_EQ(shown.pixelColor(centre), QColor(Qt::green));
}

TEST_F(PresentationPanelTest, AltDragNeverResizesThePresentation)
{
    auto card = addImageCard({400, 300}, Qt::gray);
    open({card->id()});
    const QRect before = panel->geometry();
    QTest::mousePress(panel->zoomPanView(), Qt::LeftButton, Qt::AltModifier, QPoint(500, 400));
    // Built by hand so that the move carries both the held left button and the Alt key, as a real
    // Alt drag does.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 100), panel->zoomPanView()->mapToGlobal(QPointF(100, 100)),
                     Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
    QApplication::sendEvent(panel->zoomPanView(), &move);
    QTest::mouseRelease(panel->zoomPanView(), Qt::LeftButton, Qt::AltModifier, QPoint(100, 100));
    EXPECT_EQ(panel->geometry(), before);
}

TEST_F(PresentationPanelTest, AnAnimatedCardPlaysAndTheNextCardStopsIt)
{
    // The engine's frame timer runs on the shared scheduler.
    struct SharedSchedulerSwap {
        // Replaces the shared scheduler for this test only. The destructor puts it back even when
        // a failed ASSERT leaves the test early, so later tests do not run on a scheduler that is
        // gone.
        explicit SharedSchedulerSwap(Scheduler* s) { Scheduler::setShared(s); }
        ~SharedSchedulerSwap() { Scheduler::setShared(nullptr); }
    } swap(&frames);
    const QString gif = test::makeGif(QStringLiteral("presented.gif"), 5);
    ASSERT_FALSE(gif.isEmpty());
    auto animated = QorCard::create(CardType::image, {});
    animated->setSourceFilePath(gif);
    animated->setSourceFileName(QStringLiteral("Loop.GIF"));
    animated->setIsAnimatedImage(true);
    cards.insert(animated->id(), animated);
    auto still = addImageCard({300, 200}, Qt::red);
    open({animated->id(), still->id()});

    GifEngine* engine = panel->animationEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->isPlaying());
    // Moves only the engine's frame timer. The panel's zoom spring runs on the other scheduler.
    frames.advance(0.25);
    EXPECT_GT(engine->currentIndex(), 0);
    // Frames are decoded on a worker.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->imageView()->showsAnimationFrame(); }, 10000));

    state->moveNext();
    // Stepping on has dropped the engine, so the pointer taken above must not be used from here
    // on.
    EXPECT_EQ(panel->animationEngine(), nullptr);
    EXPECT_FALSE(panel->imageView()->showsAnimationFrame());
}

// One name and flag with the expected answer. A card plays only if it is flagged as animated and
// its name ends in gif or webp.
struct AnimationNameCase {
    const char* name;
    bool flagged;
    bool plays;
};

class PresentationAnimationNameTest : public ::testing::TestWithParam<AnimationNameCase> {};

TEST_P(PresentationAnimationNameTest, OnlyFlaggedGifAndWebPNamesPlay)
{
    auto card = QorCard::create(CardType::image, {});
    card->setSourceFileName(QString::fromLatin1(GetParam().name));
    card->setIsAnimatedImage(GetParam().flagged);
    EXPECT_EQ(PresentationPanel::playsAsAnimation(*card), GetParam().plays);
}

// The second case shows that upper and lower case are treated alike. A flagged png, an unflagged
// gif and a flagged card with an empty name all stay still.
INSTANTIATE_TEST_SUITE_P(Names, PresentationAnimationNameTest,
                         ::testing::Values(AnimationNameCase{"a.gif", true, true},
                                           AnimationNameCase{"A.GIF", true, true},
                                           AnimationNameCase{"b.webp", true, true},
                                           AnimationNameCase{"c.png", true, false},
                                           AnimationNameCase{"d.gif", false, false},
                                           AnimationNameCase{"", true, false}));
