/*
 * Checks when the card loader asks for a picture, which kind it asks for and what it does with the
 * answer. The sources are scripted: they record each request in order and answer only when a test
 * calls finish() with the request's index, so answers can come late, out of order or as a null
 * image for a failure. Time is manual as well. A typical test calls update() with the conditions,
 * advances past the 50 millisecond settling time, looks at the request and then finishes it. The
 * cards live in a real store in a temporary folder, because saved and unsaved cards load
 * differently.
 */
#include "views/cards/CardContentLoader.h"
#include "support/ManualClock.h"
#include "support/ManualScheduler.h"

#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "support/TempDir.h"
#include "views/cards/ScriptedCardSources.h"

#include <QBuffer>
#include <QFile>
#include <QTimeZone>
#include <QImageWriter>

#include <limits>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;
using Kind = ScriptedCardSources::Kind;

namespace {

class CardContentLoaderTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        auto opened = ModelContainer::open(path(QStringLiteral("Quorvane.store")));
        ASSERT_TRUE(opened.ok());
        container = opened.value();
    }

    // The single byte is no picture, which does no harm because the scripted sources supply the
    // images. Saving matters: a card that is not in the store and not marked local loads nothing.
    std::shared_ptr<QorCard> storedCard(CardType type = CardType::image)
    {
        auto card = QorCard::create(type, QByteArray("x"));
        card->setWidth(300);
        card->setHeight(200);
        container->mainContext()->insert(card);
        EXPECT_TRUE(container->mainContext()->save().ok());
        return card;
    }

    std::unique_ptr<CardContentLoader> loaderFor(std::shared_ptr<QorCard> card)
    {
        return std::make_unique<CardContentLoader>(std::move(card), false, sources, scheduler);
    }

    // Leaves the other conditions at their defaults, so a test changes only what it is about.
    static CardLoadConditions shown()
    {
        CardLoadConditions conditions;
        conditions.isVisible = true;
        return conditions;
    }

    std::shared_ptr<ModelContainer> container;
    ScriptedCardSources sources;
    ManualClock clock;
    // Takes the clock's address, so it stays declared after the clock.
    ManualScheduler scheduler{&clock};
};

TEST_F(CardContentLoaderTest, SettlesThenRequestsTheGridThumbnail)
{
    auto loader = loaderFor(storedCard());
    loader->update(shown());
    // One millisecond short of the settling time; the next step takes the total to 51.
    scheduler.advance(0.049);
    EXPECT_TRUE(sources.requests.empty());
    scheduler.advance(0.002);
    ASSERT_EQ(sources.requests.size(), 1u);
    EXPECT_EQ(sources.requests[0].kind, Kind::thumbnail);
    EXPECT_EQ(sources.requests[0].maxPixel, 540); // no main window: scale 2

    sources.finish(0, ScriptedCardSources::solid(Qt::red));
    EXPECT_EQ(loader->image().pixelColor(0, 0), QColor(Qt::red));
}

// The thumbnail must have at least as many pixels as the tile shows, with the usual grid size as
// the lower limit.
TEST_F(CardContentLoaderTest, ATileAsksForAThumbnailItNeverHasToMagnify)
{
    auto card = storedCard();
    card->setWidth(1200);
    card->setHeight(400);
    auto loader = loaderFor(card);
    CardLoadConditions conditions = shown();
    conditions.screenScale = 1;
    conditions.tileSize = QSizeF(270, 90);
    loader->update(conditions);
    scheduler.advance(0.06);
    ASSERT_EQ(sources.requests.size(), 1u);
    EXPECT_EQ(sources.requests[0].maxPixel, 270) << "a narrow tile keeps the usual size";

    // The default top band shows it 540 points wide: a 270-pixel thumbnail
    // would be doubled.
    conditions.tileSize = QSizeF(540, 180);
    // Only the tile size has changed, and that alone has to lead to a new request.
    loader->update(conditions);
    scheduler.advance(0.06);
    ASSERT_EQ(sources.requests.size(), 2u);
    EXPECT_GE(sources.requests[1].maxPixel, 540);
    // Sizes are rounded to a fixed step, so the test asks for a multiple and a minimum and not for
    // an exact number.
    EXPECT_EQ(sources.requests[1].maxPixel % CardContentLoader::thumbnailStep, 0);

    // Filled into a tall tile, the wide picture is cropped at its sides and
    // needs its longest side at the fill scale; at scale 2 twice that.
    const struct {
        double scale;
        QSizeF tile;
        int atLeast;
    } cases[] = {{1, {100, 200}, 600}, {2, {540, 180}, 1080}, {2, {10, 10}, 540}};
    // The fill scale is the larger of the two side ratios. A 100 by 200 tile gives max(100/1200,
    // 200/400) = 0.5, so 600 pixels. At 540 by 180 it is 0.45, so 540, doubled to 1080 at scale 2.
    // A 10 by 10 tile would need only 60 and gets the grid's 540.
    for (const auto& c : cases)
        EXPECT_GE(CardContentLoader::maxPixel(c.scale, c.tile, QSizeF(1200, 400)), c.atLeast) << c.tile.width();

    // The grid's size is 270 points at the screen's scale; a scale that is
    // unknown or makes no sense is taken as 2.
    const struct {
        double scale;
        int pixels;
    } grid[] = {{2.0, 540}, {1.0, 270}, {0.0, 540}, {-1.0, 540}, {std::numeric_limits<double>::quiet_NaN(), 540}};
    // NaN compares false with everything, so a plain check for zero or less would let it through.
    for (const auto& c : grid)
        EXPECT_EQ(CardContentLoader::maxPixel(c.scale), c.pixels) << c.scale;
}

TEST_F(CardContentLoaderTest, AnAnimatedCardEditedToAnotherFileLoadsFromTheNewFile)
{
    const QString first = path(QStringLiteral("first.gif"));
    const QString second = path(QStringLiteral("second.gif"));
    for (const QString& file : {first, second}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The signature is all these files hold; the test looks only at which path is requested.
        out.write("GIF89a");
    }
    auto card = storedCard();
    card->setIsAnimatedImage(true);
    card->setName(QStringLiteral("clip.gif"));
    card->setSourceFilePath(first);
    auto loader = loaderFor(card);
    loader->update(shown());
    scheduler.advance(0.06);
    ASSERT_FALSE(sources.requests.empty());
    EXPECT_EQ(sources.requests.back().kind, Kind::file);
    EXPECT_EQ(sources.requests.back().path, first);

    card->setSourceFilePath(second);
    // The load identity contains the update time but not the path, so an edit shows through the
    // later time.
    card->setUpdatedAt(card->updatedAt().addSecs(3));
    loader->update(shown());
    scheduler.advance(0.06);
    EXPECT_EQ(sources.requests.back().path, second);
    ASSERT_TRUE(loader->localImageURL().has_value());
    EXPECT_EQ(loader->localImageURL()->toLocalFile(), second);
}

// Two loads are open at once and the newer one is answered first. The older answer must not
// replace its picture.
TEST_F(CardContentLoaderTest, ResultOfASupersededLoadIsDropped)
{
    auto card = storedCard();
    auto loader = loaderFor(card);
    loader->update(shown());
    scheduler.advance(0.06);
    ASSERT_EQ(sources.requests.size(), 1u);

    card->setUpdatedAt(card->updatedAt().addSecs(5)); // an edit
    loader->update(shown());
    scheduler.advance(0.06);
    ASSERT_EQ(sources.requests.size(), 2u);

    sources.finish(1, ScriptedCardSources::solid(Qt::blue));
    sources.finish(0, ScriptedCardSources::solid(Qt::red)); // the old picture arrives late
    EXPECT_EQ(loader->image().pixelColor(0, 0), QColor(Qt::blue));
}

// Hiding has to drop the picture already shown as well as an answer still to come.
TEST_F(CardContentLoaderTest, HidingDropsImagesAndLateResults)
{
    auto loader = loaderFor(storedCard());
    loader->update(shown());
    scheduler.advance(0.06);
    sources.finish(0, ScriptedCardSources::solid(Qt::red));
    ASSERT_FALSE(loader->image().isNull());

    loader->update(shown());
    CardLoadConditions hidden = shown();
    hidden.isVisible = false;
    loader->update(hidden);
    EXPECT_TRUE(loader->image().isNull());

    // Shown again, then hidden before the answer comes.
    loader->update(shown());
    scheduler.advance(0.06);
    // The picture was given up on hiding, so showing the same unchanged card needs a second
    // request.
    ASSERT_EQ(sources.requests.size(), 2u);
    // Request 1 is still open here; its answer below arrives for a hidden card.
    loader->update(hidden);
    sources.finish(1, ScriptedCardSources::solid(Qt::green));
    EXPECT_TRUE(loader->image().isNull());
}

// Hidden 20 milliseconds into the 50 of settling, so the pending start must be cancelled and not
// merely delayed.
TEST_F(CardContentLoaderTest, HiddenBeforeSettlingStartsNothing)
{
    auto loader = loaderFor(storedCard());
    loader->update(shown());
    scheduler.advance(0.02);
    CardLoadConditions hidden = shown();
    hidden.isVisible = false;
    loader->update(hidden);
    scheduler.advance(1.0);
    EXPECT_TRUE(sources.requests.empty());
}

// A null image stands for a failed load. The wait counts from the failure: nothing after 99
// milliseconds, the second request after 101.
TEST_F(CardContentLoaderTest, RetriesOnceAfter100Milliseconds)
{
    auto loader = loaderFor(storedCard());
    loader->update(shown());
    scheduler.advance(0.06);
    sources.finish(0, QImage());
    scheduler.advance(0.099);
    EXPECT_EQ(sources.requests.size(), 1u);
    scheduler.advance(0.002);
    ASSERT_EQ(sources.requests.size(), 2u);
    sources.finish(1, QImage());
    // Long enough to show that the second failure is final.
    scheduler.advance(5);
    EXPECT_EQ(sources.requests.size(), 2u); // no third try
    EXPECT_TRUE(loader->image().isNull());
}

TEST_F(CardContentLoaderTest, RetrySucceeds)
{
    auto loader = loaderFor(storedCard());
    loader->update(shown());
    scheduler.advance(0.06);
    sources.finish(0, QImage());
    scheduler.advance(0.11);
    sources.finish(1, ScriptedCardSources::solid(Qt::yellow));
    EXPECT_EQ(loader->image().pixelColor(1, 1), QColor(Qt::yellow));
}

// The loader holds back while the store is changing, but not without limit. 1.4 seconds after
// settling it still waits; 0.2 more passes the limit, and it asks although the transition has not
// ended.
TEST_F(CardContentLoaderTest, WaitsOutAShortStoreTransitionAndGivesUpAfter1500ms)
{
    sources.transitioning = true;
    auto loader = loaderFor(storedCard());
    loader->update(shown());
    scheduler.advance(0.05 + 1.4);
    EXPECT_TRUE(sources.requests.empty());
    scheduler.advance(0.2);
    EXPECT_EQ(sources.count(Kind::thumbnail), 1); // requested anyway

    auto second = loaderFor(storedCard());
    second->update(shown());
    scheduler.advance(0.2);
    sources.transitioning = false;
    // The end of the transition is noticed within 60 milliseconds, long before the limit. The
    // count of 2 includes the first loader's request.
    scheduler.advance(0.06);
    EXPECT_EQ(sources.count(Kind::thumbnail), 2);
}

// Either condition holds loading back for as long as it lasts, and a single request follows once
// both are over.
TEST_F(CardContentLoaderTest, NoLoadsWhileResizingOrZoomingThenAReload)
{
    auto loader = loaderFor(storedCard());
    CardLoadConditions busy = shown();
    busy.isWindowResizing = true;
    loader->update(busy);
    scheduler.advance(1);
    busy.isWindowResizing = false;
    busy.isCanvasZoomingOrPanning = true;
    loader->update(busy);
    scheduler.advance(1);
    EXPECT_TRUE(sources.requests.empty());
    loader->update(shown());
    scheduler.advance(0.06);
    EXPECT_EQ(sources.requests.size(), 1u);
}

// The buffer writes straight into the byte array, which holds the encoded picture once the writer
// is done.
QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

TEST_F(CardContentLoaderTest, UnsavedCardLoadsFromItsBytesWithTheCropApplied)
{
    QImage halves(100, 50, QImage::Format_ARGB32_Premultiplied);
    halves.fill(Qt::red);
    for (int y = 0; y < 50; ++y)
        for (int x = 50; x < 100; ++x)
            halves.setPixelColor(x, y, Qt::blue);
    auto card = QorCard::create(CardType::image, pngBytes(halves));
    // Crop values are fractions of the picture: start 0.5 and width 0.5 of 100 pixels keep x 50 to
    // 99, the blue half, at full height.
    card->setCropX(0.5);
    card->setCropWidth(0.5);
    auto loader = loaderFor(card);
    CardLoadConditions local = shown();
    // Tells the loader that the card is not in the store on purpose, so it turns to the card's own
    // bytes and not to a stored thumbnail.
    local.isLocal = true;
    loader->update(local);
    scheduler.advance(0.06);
    ASSERT_EQ(sources.count(Kind::bytes), 1);
    EXPECT_EQ(sources.count(Kind::thumbnail), 0);
    // The source answers with the whole picture, so the cropping is the loader's own work. Pixel
    // (10, 10) of the result is (60, 10) of this one.
    sources.finish(0, halves);
    EXPECT_EQ(loader->image().size(), QSize(50, 50));
    EXPECT_EQ(loader->image().pixelColor(10, 10), QColor(Qt::blue));
    // Kept with the thumbnails as shown: a preview opening on the card finds it.
    ASSERT_EQ(sources.remembered.size(), 1u);
    EXPECT_EQ(sources.remembered[0].cardId, card->id());
    EXPECT_EQ(sources.remembered[0].maxPixel, sources.requests[0].maxPixel);
    // Equal cache keys mean the very same image data, not a second crop that merely looks alike.
    EXPECT_EQ(sources.remembered[0].picture.cacheKey(), loader->image().cacheKey());
}

TEST_F(CardContentLoaderTest, UnsavedCardWithoutBytesReadsItsFile)
{
    const QString file = path(QStringLiteral("a.png"));
    ASSERT_TRUE(ScriptedCardSources::solid(Qt::red).save(file));
    // With no bytes to decode, the source file is the next place to look.
    auto card = QorCard::create(CardType::image, {});
    card->setSourceFilePath(file);
    auto loader = loaderFor(card);
    CardLoadConditions local = shown();
    local.isLocal = true;
    loader->update(local);
    scheduler.advance(0.06);
    ASSERT_EQ(sources.count(Kind::file), 1);
    EXPECT_EQ(sources.requests[0].path, file);
}

TEST_F(CardContentLoaderTest, VectorImagesGoThroughTheFullImageCache)
{
    auto card = storedCard();
    // The capital letters are deliberate: the suffix has to be recognised in either case.
    card->setSourceFileName(QStringLiteral("icon.SVG"));
    auto loader = loaderFor(card);
    loader->update(shown());
    scheduler.advance(0.06);
    EXPECT_EQ(sources.count(Kind::full), 1);
    EXPECT_EQ(sources.count(Kind::thumbnail), 0);
}

TEST_F(CardContentLoaderTest, DeletedCardShowsNothing)
{
    // Never inserted in the store and not marked local, which the loader treats like a card that
    // has been deleted.
    auto card = QorCard::create(CardType::image, QByteArray("x"));
    auto loader = loaderFor(card);
    loader->update(shown());
    scheduler.advance(0.06);
    EXPECT_TRUE(sources.requests.empty());
    EXPECT_TRUE(loader->image().isNull());
}

TEST_F(CardContentLoaderTest, TextPreviewFollowsTheSetting)
{
    auto loader = loaderFor(storedCard(CardType::text));
    loader->update(shown());
    scheduler.advance(0.06);
    ASSERT_EQ(sources.count(Kind::textPreview), 1);
    sources.finish(0, ScriptedCardSources::solid(Qt::white));
    EXPECT_FALSE(loader->textPreview().isNull());

    // A failed render keeps the previous preview.
    loader->card()->setUpdatedAt(loader->card()->updatedAt().addSecs(1));
    loader->update(shown());
    scheduler.advance(0.06);
    sources.finish(1, QImage());
    EXPECT_FALSE(loader->textPreview().isNull());

    CardLoadConditions off = shown();
    // Turning the setting off clears the preview, unlike a failed render, which keeps it.
    off.textCardPreview = false;
    loader->card()->setUpdatedAt(loader->card()->updatedAt().addSecs(1));
    loader->update(off);
    scheduler.advance(0.06);
    EXPECT_TRUE(loader->textPreview().isNull());
}

// The time is written in seconds with three decimals, so 1700000000500 milliseconds become
// 1700000000.500 and edits within one second stay distinct. The identity is there right after
// update(), even while zooming holds loading back.
TEST_F(CardContentLoaderTest, IdentityJoinsTheFourParts)
{
    auto card = storedCard();
    card->setUpdatedAt(QDateTime::fromMSecsSinceEpoch(1700000000500, Qt::UTC));
    auto loader = loaderFor(card);
    CardLoadConditions conditions = shown();
    conditions.isCanvasZoomingOrPanning = true;
    loader->update(conditions);
    EXPECT_EQ(loader->identity(), QStringLiteral("true-false-1700000000.500-true"));
}

} // namespace
