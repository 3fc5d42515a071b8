/*
 * Tests the magnifier that shows the part of a card's image under the pointer. A table of cases
 * checks focusPoint, which turns a pointer position into a fraction of the source image. The
 * fixture then sends mouse events to a small widget and collects the show and hide callbacks, to
 * see which keys, settings and card types lead to a peek. The last tests check sourceSizeOf, which
 * supplies the image size from the file, a finished video poster or the sizes stored on the card.
 */
#include "views/bridges/HoverMagnifier.h"
#include "platform/x11/GestureKeys.h"
#include "media/video/VideoFixtures.h"
#include "media/video/VideoThumbnailCache.h"
#include "models/QorCard.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "support/CaseNames.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

namespace quorvane::test {
namespace {

// One row of the table. An empty expected value means that focusPoint must return no point; the
// name becomes the name of the test.
struct FocusCase {
    const char* name;
    QPointF point;
    QSizeF view;
    QSizeF source;
    HoverMagnifier::Framing framing;
    std::optional<QPointF> expected;
};

class FocusPointCases : public ::testing::TestWithParam<FocusCase> {};

TEST_P(FocusPointCases, Point)
{
    const FocusCase& c = GetParam();
    const auto point = HoverMagnifier::focusPoint(c.point, c.view, c.source, c.framing);
    // Must be an assertion and not an expectation: if only the result had a value, the lines below
    // would dereference an empty optional.
    ASSERT_EQ(point.has_value(), c.expected.has_value());
    if (point) {
        EXPECT_NEAR(point->x(), c.expected->x(), 1e-9);
        EXPECT_NEAR(point->y(), c.expected->y(), 1e-9);
    }
}

using F = HoverMagnifier::Framing;

// The image fills the view and the overflow is cut evenly. 200x100 in a 100x100 view loses 50 on
// each side, so the left edge is 50/200 = 0.25 and the right edge 150/200 = 0.75. The right half
// of 200x200 is 100x200 and fits 50x100 exactly, so its left edge is 0.5. A crop 0.995 wide is
// treated as whole; fitting it would cut the top and give y near 0.0025 instead of 0. Flips mirror
// the result: 0.25 becomes 0.75 and 0.1 becomes 0.9.
INSTANTIATE_TEST_SUITE_P(
    Cases, FocusPointCases,
    ::testing::Values(
        FocusCase{"CentreOfAPlainImage", {50, 50}, {100, 100}, {400, 300}, F{}, QPointF(0.5, 0.5)},
        FocusCase{"LandscapeInASquareLeftEdge", {0, 50}, {100, 100}, {200, 100}, F{}, QPointF(0.25, 0.5)},
        FocusCase{"LandscapeInASquareRightEdge", {100, 50}, {100, 100}, {200, 100}, F{}, QPointF(0.75, 0.5)},
        FocusCase{"TopLeftIsTheTopOfTheImage", {0, 0}, {100, 100}, {100, 100}, F{}, QPointF(0, 0)},
        FocusCase{"RightHalfCropLeftEdge", {0, 50}, {50, 100}, {200, 200}, F{0.5, 0, 0.5, 1, false, false},
                  QPointF(0.5, 0.5)},
        FocusCase{"AlmostWholeCropCountsAsNoneButItsOriginCounts", {0, 0}, {100, 100}, {100, 100},
                  F{0.005, 0, 0.995, 1, false, false}, QPointF(0.005, 0)},
        FocusCase{"FlippedHorizontally", {25, 50}, {100, 100}, {100, 100}, F{0, 0, 1, 1, true, false},
                  QPointF(0.75, 0.5)},
        FocusCase{"FlippedVertically", {50, 10}, {100, 100}, {100, 100}, F{0, 0, 1, 1, false, true},
                  QPointF(0.5, 0.9)},
        FocusCase{"AnEmptyViewHasNoPoint", {0, 0}, {0, 100}, {100, 100}, F{}, std::nullopt},
        FocusCase{"AnEmptySourceHasNoPoint", {0, 0}, {100, 100}, {0, 100}, F{}, std::nullopt}),
    CaseName());

// Holds a 100x100 cell showing a 400x400 image card. Both are square, so nothing is cut and a
// pointer position divided by 100 is the focus point.
class HoverMagnifierTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")));
        defaults->registerDefaults(AppDefaults::registered());
        card = QorCard::create(CardType::image, QByteArray());
        card->setSourcePixelWidth(400);
        card->setSourcePixelHeight(400);
        cell.resize(100, 100);
        HoverMagnifier::Dependencies deps;
        deps.defaults = defaults.get();
        // Reads the member at each call, so a test can swap the card, or set ghost, after the
        // magnifier has been made.
        deps.card = [this] { return card; };
        deps.show = [this](const std::shared_ptr<QorCard>&, QPointF point) { shown << point; };
        deps.hide = [this] { ++hidden; };
        deps.windowHidesHover = [this] { return ghost; };
        new HoverMagnifier(&cell, deps);
    }

    // Sends the event straight to the cell with the given modifiers, so neither the real pointer
    // nor the keyboard plays a part.
    void move(QPointF at, Qt::KeyboardModifiers modifiers)
    {
        QMouseEvent event(QEvent::MouseMove, at, cell.mapToGlobal(at), Qt::NoButton, Qt::NoButton, modifiers);
        QCoreApplication::sendEvent(&cell, &event);
    }

    std::unique_ptr<Defaults> defaults;
    std::shared_ptr<QorCard> card;
    QWidget cell;
    QList<QPointF> shown;
    int hidden = 0;
    bool ghost = false;
};

TEST_F(HoverMagnifierTest, CtrlShiftHeldFollowsThePointerAndReleasingHides)
{
    move({50, 50}, GestureKeys::hoverPeek);
    move({25, 50}, GestureKeys::hoverPeek | GestureKeys::hoverPeek);
    ASSERT_EQ(shown.size(), 2);
    // 25 of 100 across and 50 of 100 down give (0.25, 0.5), so the second move is reported with
    // its own position.
    EXPECT_EQ(shown[1], QPointF(0.25, 0.5));
    move({25, 50}, Qt::NoModifier);
    EXPECT_EQ(hidden, 1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&cell, &leave);
    // Leaving asks to hide again although the release already did, so the hide callback has to
    // accept repeated calls.
    EXPECT_EQ(hidden, 2);
}

TEST_F(HoverMagnifierTest, KeysTheWindowManagerOwnsOrAClickUsesNeverPeek)
{
    // Alt and Super go with the pointer to the window manager; Ctrl or Shift
    // alone are a click's multiple and range selection.
    for (const Qt::KeyboardModifiers keys : {Qt::KeyboardModifiers(Qt::AltModifier), Qt::KeyboardModifiers(Qt::MetaModifier),
                                             Qt::KeyboardModifiers(Qt::ControlModifier),
                                             Qt::KeyboardModifiers(Qt::ShiftModifier)})
        move({50, 50}, keys);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(HoverMagnifierTest, SwitchedOffNeitherShowsNorHides)
{
    // Set after the magnifier was built, so the setting has to be read per event. Even the move
    // without keys, which hides in the first test, must then do nothing.
    defaults->set(SettingsKeys::cmdHoverMagnify, false);
    move({50, 50}, GestureKeys::hoverPeek);
    move({50, 50}, Qt::NoModifier);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(hidden, 0);
}

TEST_F(HoverMagnifierTest, AClickThroughWindowHidesAndNeverShows)
{
    ghost = true;
    move({50, 50}, GestureKeys::hoverPeek);
    EXPECT_TRUE(shown.isEmpty());
    // Hiding is asked for although nothing was shown, which also covers a peek left open when the
    // window becomes click-through.
    EXPECT_EQ(hidden, 1);
}

TEST_F(HoverMagnifierTest, TextCardsNeverShow)
{
    card = QorCard::create(CardType::text, QByteArray("x"));
    move({50, 50}, GestureKeys::hoverPeek);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(HoverMagnifierTest, TheSizeOfAnUncachedImageComesFromItsHeader)
{
    const QString file = path(QStringLiteral("large.png"));
    // The file's 600x200 differs from the 400x400 stored on the card, so the result shows which
    // source was used. Once the path leads to no file, the stored size is the fallback.
    ASSERT_TRUE(QImage(600, 200, QImage::Format_RGB32).save(file));
    card->setSourceFilePath(file);
    EXPECT_EQ(HoverMagnifier::sourceSizeOf(card, nullptr), QSizeF(600, 200));
    card->setSourceFilePath(path(QStringLiteral("gone.png")));
    EXPECT_EQ(HoverMagnifier::sourceSizeOf(card, nullptr), QSizeF(400, 400));
}

// The poster is asked for on the first look and its size wins once made; the
// stored size stands in until then.
TEST_F(HoverMagnifierTest, AVideoTakesItsPosterSizeOnceMade)
{
    if (!hasFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const QString file = path(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(makeColourSequence(file)); // 64x48
    auto video = QorCard::create(CardType::video, QByteArray());
    video->setSourceFilePath(file);
    video->setOriginalWidth(320);
    video->setOriginalHeight(180);
    VideoThumbnailCache posters;
    const VideoCardRef ref = VideoCardRef::fromCard(video);

    // Asking for the size has a side effect: it returns the stored 320x180 at once and starts a
    // poster job, which the next line looks for.
    EXPECT_EQ(HoverMagnifier::sourceSizeOf(video, nullptr, &posters), QSizeF(320, 180));
    EXPECT_TRUE(posters.hasJob(ref.posterKey()));
    QElapsedTimer bound;
    bound.start();
    // Events have to be processed for the poster to arrive, so a plain sleep would not do. The
    // limit of 20 seconds turns a poster that never comes into a failed assertion instead of a
    // hang.
    while (!posters.cachedThumbnail(ref) && bound.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(posters.cachedThumbnail(ref));
    EXPECT_EQ(HoverMagnifier::sourceSizeOf(video, nullptr, &posters), QSizeF(64, 48));
    // The finished job must be gone, and asking for the size again must not have started another.
    EXPECT_FALSE(posters.hasJob(ref.posterKey()));
}

} // namespace

} // namespace quorvane::test
