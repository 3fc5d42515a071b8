#include "media/images/ImageMemoryCache.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

QImage imageOfCost(int pixels)
{
    QImage image(pixels, 1, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

TEST(ImageMemoryCache, EvictsLeastRecentlyUsedPastTheByteBudget)
{
    ImageMemoryCache cache(1000); // bytes: room for two entries of 400
    cache.insert(QStringLiteral("a"), imageOfCost(100));
    cache.insert(QStringLiteral("b"), imageOfCost(100));
    EXPECT_EQ(cache.totalCost(), 800);
    EXPECT_FALSE(cache.object(QStringLiteral("a")).isNull()); // a is now the most recent
    cache.insert(QStringLiteral("c"), imageOfCost(100));
    EXPECT_TRUE(cache.contains(QStringLiteral("a")));
    EXPECT_FALSE(cache.contains(QStringLiteral("b")));
    EXPECT_TRUE(cache.contains(QStringLiteral("c")));
    EXPECT_EQ(cache.totalCost(), 800);
}

TEST(ImageMemoryCache, ReplacingAnEntryReplacesItsCost)
{
    ImageMemoryCache cache(10000);
    cache.insert(QStringLiteral("a"), imageOfCost(100));
    cache.insert(QStringLiteral("a"), imageOfCost(10));
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(cache.totalCost(), 40);
    cache.remove(QStringLiteral("a"));
    EXPECT_EQ(cache.totalCost(), 0);
}

TEST(ImageMemoryCache, AnEntryLargerThanTheBudgetIsNotKept)
{
    ImageMemoryCache cache(100);
    cache.insert(QStringLiteral("small"), imageOfCost(10));
    cache.insert(QStringLiteral("huge"), imageOfCost(1000));
    EXPECT_FALSE(cache.contains(QStringLiteral("huge")));
    EXPECT_TRUE(cache.contains(QStringLiteral("small")));
}

TEST(ImageMemoryCache, RemoveIfAndShrinkingTheBudget)
{
    ImageMemoryCache cache(10000);
    for (const char* key : {"X-1", "X-2", "Y-1"})
        cache.insert(QString::fromLatin1(key), imageOfCost(10));
    cache.removeIf([](const QString& key) { return key.startsWith(u'X'); });
    EXPECT_EQ(cache.keys(), QStringList{QStringLiteral("Y-1")});
    EXPECT_EQ(cache.totalCost(), 40);
    cache.insert(QStringLiteral("Z"), imageOfCost(10));
    cache.setMaxCost(40);
    EXPECT_EQ(cache.keys(), QStringList{QStringLiteral("Z")});
}

} // namespace
