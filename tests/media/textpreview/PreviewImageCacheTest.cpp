/*
 * Pins down how an image cache with a byte limit and an entry limit evicts and keeps its totals.
 * The tests insert images one pixel high, whose cost is width times 4 bytes, then check which keys
 * survive and what total is charged.
 */
#include "media/textpreview/PreviewImageCache.h"

#include <gtest/gtest.h>

using quorvane::PreviewImageCache;

namespace {

QImage imageOf(int width) // width x 1 pixels of 4 bytes
{
    QImage image(width, 1, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

} // namespace

TEST(PreviewImageCache, LeastRecentlyUsedLeavesWhenBytesRunOut)
{
    PreviewImageCache cache(100, 10);
    cache.insert("a", imageOf(10)); // 40 bytes
    cache.insert("b", imageOf(10));
    EXPECT_FALSE(cache.object("a").isNull()); // "b" is now the least recently used
    // 40 + 40 + 40 would be 120 bytes against a limit of 100, so one entry has to leave.
    cache.insert("c", imageOf(10));
    EXPECT_TRUE(cache.contains("a"));
    EXPECT_FALSE(cache.contains("b"));
    EXPECT_TRUE(cache.contains("c"));
    EXPECT_EQ(cache.totalBytes(), 80);
}

TEST(PreviewImageCache, CountLimitAndReplacement)
{
    PreviewImageCache cache(1000, 2);
    cache.insert("a", imageOf(1));
    cache.insert("b", imageOf(1));
    cache.insert("a", imageOf(2)); // replacing keeps one entry and its new cost
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(cache.totalBytes(), 12);
    // Inserting "a" again also made it the most recent, so "b" is evicted.
    cache.insert("c", imageOf(1));
    EXPECT_FALSE(cache.contains("b"));
    EXPECT_EQ(cache.count(), 2);
}

TEST(PreviewImageCache, OversizedAndNullImagesAreNotKept)
{
    PreviewImageCache cache(10, 5);
    // 3 x 4 = 12 bytes exceed the whole limit of 10; the later 2-pixel image costs 8.
    cache.insert("big", imageOf(3));
    cache.insert("null", QImage());
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.totalBytes(), 0);
    cache.insert("fits", imageOf(2));
    cache.remove("fits");
    cache.remove("absent");
    EXPECT_EQ(cache.totalBytes(), 0);
    EXPECT_TRUE(cache.object("fits").isNull());
}
