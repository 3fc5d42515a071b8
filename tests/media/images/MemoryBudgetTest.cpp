#include "media/images/ImageMemoryCache.h"
#include "media/images/MemoryBudget.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

constexpr qint64 tileCost = 10 * 10 * 4;

QImage tile()
{
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::gray);
    return image;
}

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

TEST(MemoryBudget, EachCacheKeepsItsOwnCapToo)
{
    MemoryBudget budget(100 * tileCost);
    ImageMemoryCache small(2 * tileCost, ImageMemoryCache::noCountLimit, &budget);
    for (int i = 0; i < 5; ++i)
        small.insert(QString::number(i), tile());
    EXPECT_EQ(small.count(), 2);
    EXPECT_EQ(budget.usedBytes(), 2 * tileCost);
}

TEST(MemoryBudget, AnEntryLargerThanTheBudgetIsNotKept)
{
    MemoryBudget budget(tileCost - 1);
    ImageMemoryCache cache(1000 * tileCost, ImageMemoryCache::noCountLimit, &budget);
    cache.insert(QStringLiteral("big"), tile());
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(budget.usedBytes(), 0);
}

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
    EXPECT_EQ(budget.memberCount(), 1);
    EXPECT_EQ(budget.usedBytes(), tileCost);
}

} // namespace
