/*
 * Checks how several image caches share one byte budget. Equal-sized tiles go into caches whose
 * own limits are mostly far too high to matter, so evictions come from the budget, which compares
 * the age of entries across all its caches. The later tests add a steady size below the hard
 * limit: usage above it starts a timed period, at the end of which entries not used meanwhile
 * leave, oldest first. A ManualScheduler moves that time forward by hand, so nothing really waits.
 * Each budget is declared before its caches and so outlives them.
 */
#include "media/images/ImageMemoryCache.h"
#include "media/images/MemoryBudget.h"
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// 10 × 10 pixels at 4 bytes each is 400 bytes, which lets the tests count in whole tiles.
constexpr qint64 tileCost = 10 * 10 * 4;

QImage tile()
{
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::gray);
    return image;
}

// Uses two caches to show that age is compared across both, not within the cache being filled.
TEST(MemoryBudget, CachesTogetherStayWithinItOldestEntryOfAllFirst)
{
    MemoryBudget budget(4 * tileCost);
    ImageMemoryCache thumbnails(1000 * tileCost, ImageMemoryCache::noCountLimit, &budget);
    ImageMemoryCache images(1000 * tileCost, ImageMemoryCache::noCountLimit, &budget);
    thumbnails.insert(QStringLiteral("t1"), tile());
    thumbnails.insert(QStringLiteral("t2"), tile());
    images.insert(QStringLiteral("i1"), tile());
    images.insert(QStringLiteral("i2"), tile());
    EXPECT_EQ(budget.usedBytes(), 4 * tileCost);

    // t1 is used again: t2 is now the oldest of all.
    ASSERT_FALSE(thumbnails.object(QStringLiteral("t1")).isNull());
    // The fifth tile goes into images, but the oldest entry is t2 in thumbnails, so the other
    // cache gives way.
    images.insert(QStringLiteral("i3"), tile());
    EXPECT_EQ(budget.usedBytes(), 4 * tileCost);
    EXPECT_TRUE(thumbnails.contains(QStringLiteral("t1")));
    EXPECT_FALSE(thumbnails.contains(QStringLiteral("t2")));
    EXPECT_EQ(images.count(), 3);

    // Then the images' own oldest, i1.
    thumbnails.insert(QStringLiteral("t3"), tile());
    EXPECT_FALSE(images.contains(QStringLiteral("i1")));
    EXPECT_EQ(budget.usedBytes(), 4 * tileCost);
}

// The budget has room for 100 tiles, so it is the cache's own cap of 2 that removes three of the
// five.
TEST(MemoryBudget, EachCacheKeepsItsOwnCapToo)
{
    MemoryBudget budget(100 * tileCost);
    ImageMemoryCache small(2 * tileCost, ImageMemoryCache::noCountLimit, &budget);
    for (int i = 0; i < 5; ++i)
        small.insert(QString::number(i), tile());
    EXPECT_EQ(small.count(), 2);
    EXPECT_EQ(budget.usedBytes(), 2 * tileCost);
}

// One byte short of a tile is enough to refuse it, and nothing may stay counted as used.
TEST(MemoryBudget, AnEntryLargerThanTheBudgetIsNotKept)
{
    MemoryBudget budget(tileCost - 1);
    ImageMemoryCache cache(1000 * tileCost, ImageMemoryCache::noCountLimit, &budget);
    cache.insert(QStringLiteral("big"), tile());
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(budget.usedBytes(), 0);
}

// The order of insertion is k0, b0, k1, b1, k2, b2, k3, b3. With room for three tiles, b2, k3 and
// b3 remain: two in brief and one in kept.
TEST(MemoryBudget, OldestEntriesGoFirstAcrossCachesAndCachesDetachWhenTheyGo)
{
    MemoryBudget budget(3 * tileCost);
    ImageMemoryCache kept(1000 * tileCost, ImageMemoryCache::noCountLimit, &budget);
    {
        ImageMemoryCache brief(1000 * tileCost, ImageMemoryCache::noCountLimit, &budget);
        for (int i = 0; i < 4; ++i) {
            kept.insert(QStringLiteral("k%1").arg(i), tile());
            brief.insert(QStringLiteral("b%1").arg(i), tile());
        }
        EXPECT_EQ(budget.memberCount(), 2);
        EXPECT_EQ(budget.usedBytes(), 3 * tileCost);
        EXPECT_EQ(brief.count(), 2) << "the newest entries stay, whichever cache holds them";
        EXPECT_EQ(kept.count(), 1);
    }
    // Destroying brief must give back its two tiles and end its membership, leaving only k3
    // counted.
    EXPECT_EQ(budget.memberCount(), 1);
    EXPECT_EQ(budget.usedBytes(), tileCost);
}

TEST(MemoryBudget, PastTheSteadySizeEntriesUnusedForASettlePeriodLeaveOldestFirst)
{
    ManualScheduler scheduler;
    // The hard limit is 10 tiles and the steady size 3. Six tiles therefore fit but start the
    // settle period.
    MemoryBudget budget(10 * tileCost, 3 * tileCost, &scheduler);
    ImageMemoryCache thumbnails(1000 * tileCost, ImageMemoryCache::noCountLimit, &budget);
    ImageMemoryCache images(1000 * tileCost, ImageMemoryCache::noCountLimit, &budget);
    qint64 reportedFreed = 0;
    // The callback receives the bytes freed by a settle; adding them up would also reveal a
    // second, unexpected report.
    budget.setAfterSettle([&reportedFreed](qint64 freed) { reportedFreed += freed; });
    for (int i = 0; i < 3; ++i)
        thumbnails.insert(QStringLiteral("t%1").arg(i), tile());
    EXPECT_FALSE(budget.isSettling()) << "within the steady size nothing is timed";
    for (int i = 0; i < 3; ++i)
        images.insert(QStringLiteral("i%1").arg(i), tile());
    EXPECT_TRUE(budget.isSettling());
    EXPECT_EQ(budget.usedBytes(), 6 * tileCost) << "the whole budget serves while things move";

    // t0 is shown again during the period: it stays, the other oldest go.
    ASSERT_FALSE(thumbnails.object(QStringLiteral("t0")).isNull());
    // After the lookup the order from oldest is t1, t2, i0, i1, i2, t0. Dropping three brings 6
    // tiles down to 3, and i1 and i2 stay although they were not used again, because the steady
    // size is already reached.
    scheduler.advance(MemoryBudget::settleSeconds);
    EXPECT_EQ(budget.usedBytes(), 3 * tileCost);
    EXPECT_TRUE(thumbnails.contains(QStringLiteral("t0")));
    EXPECT_FALSE(thumbnails.contains(QStringLiteral("t1")));
    EXPECT_FALSE(thumbnails.contains(QStringLiteral("t2")));
    EXPECT_FALSE(images.contains(QStringLiteral("i0")));
    EXPECT_TRUE(images.contains(QStringLiteral("i1")));
    EXPECT_TRUE(images.contains(QStringLiteral("i2")));
    EXPECT_EQ(reportedFreed, 3 * tileCost);
    EXPECT_FALSE(budget.isSettling()) << "back within the steady size";
}

// Use protects an entry even above the steady size: five tiles stay against a steady size of two
// as long as each is looked up in every period.
TEST(MemoryBudget, EntriesInUseOutlastASettlePeriodUntilTheyGoUnused)
{
    ManualScheduler scheduler;
    MemoryBudget budget(10 * tileCost, 2 * tileCost, &scheduler);
    ImageMemoryCache cache(1000 * tileCost, ImageMemoryCache::noCountLimit, &budget);
    for (int i = 0; i < 5; ++i)
        cache.insert(QString::number(i), tile());
    // Every entry is used within each of the first three periods.
    for (int period = 0; period < 3; ++period) {
        for (int i = 0; i < 5; ++i)
            ASSERT_FALSE(cache.object(QString::number(i)).isNull());
        scheduler.advance(MemoryBudget::settleSeconds);
        EXPECT_EQ(cache.count(), 5) << "period " << period;
        // Usage is still above the steady size, so another period has to follow without a new
        // insert to start it.
        EXPECT_TRUE(budget.isSettling());
    }
    // Then only 3 and 4 are: the rest leave at the next settle.
    ASSERT_FALSE(cache.object(QStringLiteral("3")).isNull());
    ASSERT_FALSE(cache.object(QStringLiteral("4")).isNull());
    scheduler.advance(MemoryBudget::settleSeconds);
    // keys() lists the most recently used first: 4 was looked up after 3.
    EXPECT_EQ(cache.keys(), (QStringList{QStringLiteral("4"), QStringLiteral("3")}));
    EXPECT_FALSE(budget.isSettling());
}

// Four tiles fill the budget exactly, yet ten periods pass without a loss, since there is no
// steady size to return to.
TEST(MemoryBudget, WithoutASteadySizeNothingSettles)
{
    ManualScheduler scheduler;
    MemoryBudget budget(4 * tileCost, std::nullopt, &scheduler);
    ImageMemoryCache cache(1000 * tileCost, ImageMemoryCache::noCountLimit, &budget);
    for (int i = 0; i < 4; ++i)
        cache.insert(QString::number(i), tile());
    EXPECT_FALSE(budget.isSettling());
    scheduler.advance(10 * MemoryBudget::settleSeconds);
    EXPECT_EQ(cache.count(), 4);
}

} // namespace
