/*
 * Exercises the least-recently-used image cache with images whose byte cost is known in advance.
 * The tests insert one-row pictures, look some up to change their age, and then compare count(),
 * totalCost(), contains() and keys() with totals worked out by hand. A lookup through object()
 * makes an entry recent, so the order of calls is part of what is tested. Each test builds its own
 * cache, and no state passes between them.
 */
#include "media/images/ImageMemoryCache.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quorvane;

namespace {

// RGB32 takes 4 bytes a pixel and a single row needs no padding, so the cost is 4 × pixels: a
// width of 100 costs 400 bytes.
QImage imageOfCost(int pixels)
{
    QImage image(pixels, 1, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

// Two entries take 800 of the 1000 bytes. The third would make 1200, so one has to go, and the
// lookup of a just before has left b as the oldest.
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

// The cost drops from 400 to 40 on replacement; adding without subtracting would give 440.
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

// The 4000-byte entry exceeds the whole budget of 100. It must be turned away without pushing out
// the 40-byte entry already held.
TEST(ImageMemoryCache, AnEntryLargerThanTheBudgetIsNotKept)
{
    ImageMemoryCache cache(100);
    cache.insert(QStringLiteral("small"), imageOfCost(10));
    cache.insert(QStringLiteral("huge"), imageOfCost(1000));
    EXPECT_FALSE(cache.contains(QStringLiteral("huge")));
    EXPECT_TRUE(cache.contains(QStringLiteral("small")));
}

TEST(ImageMemoryCache, RemoveIf)
{
    ImageMemoryCache cache(10000);
    for (const char* key : {"X-1", "X-2", "Y-1"})
        cache.insert(QString::fromLatin1(key), imageOfCost(10));
    cache.removeIf([](const QString& key) { return key.startsWith(u'X'); });
    EXPECT_EQ(cache.keys(), QStringList{QStringLiteral("Y-1")});
    EXPECT_EQ(cache.totalCost(), 40);
}

// The limits are 10 bytes and 5 entries. Three pixels cost 12 bytes and are refused, while two
// cost 8 and fit. Removing an absent key must leave the total alone, not take it below zero.
TEST(ImageMemoryCache, NullImagesAndAbsentKeys)
{
    ImageMemoryCache cache(10, 5);
    cache.insert(QStringLiteral("big"), imageOfCost(3));
    cache.insert(QStringLiteral("null"), QImage());
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.totalCost(), 0);
    cache.insert(QStringLiteral("fits"), imageOfCost(2));
    cache.remove(QStringLiteral("fits"));
    cache.remove(QStringLiteral("absent"));
    EXPECT_EQ(cache.totalCost(), 0);
    EXPECT_TRUE(cache.object(QStringLiteral("fits")).isNull());
    cache.insert(QStringLiteral("b"), imageOfCost(1));
    cache.clear();
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.totalCost(), 0);
    EXPECT_TRUE(cache.object(QStringLiteral("b")).isNull());
}

TEST(ImageMemoryCache, CountLimitAndReplacement)
{
    ImageMemoryCache cache(1000, 2);
    cache.insert(QStringLiteral("a"), imageOfCost(1));
    cache.insert(QStringLiteral("b"), imageOfCost(1));
    // The total becomes 8 + 4 = 12 bytes. The replacement also makes a newer than b, so b is the
    // one that leaves when c arrives.
    cache.insert(QStringLiteral("a"), imageOfCost(2)); // replacing keeps one entry and its new cost
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(cache.totalCost(), 12);
    cache.insert(QStringLiteral("c"), imageOfCost(1));
    EXPECT_FALSE(cache.contains(QStringLiteral("b")));
    EXPECT_EQ(cache.count(), 2);

    // A count limit of zero keeps nothing, however much room the byte limit leaves.
    ImageMemoryCache none(1000, 0);
    none.insert(QStringLiteral("a"), imageOfCost(1));
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(none.totalCost(), 0);
}

TEST(ImageMemoryCache, EvictsLeastRecentlyUsedByCountAndByBytes)
{
    struct Case {
        const char* name;
        int countLimit;
        qint64 byteLimit;
        std::vector<int> widths;      // inserted as keys "0", "1", ...
        std::vector<QString> touched; // looked up after inserting all
        QString inserted;             // one more entry of width 10 after the lookups
        std::vector<QString> expectedKept;
    };
    // In "bytes", 40 + 40 + 40 = 120 exceeds 100, so key 0 goes. In "bytes after touch", 20 + 40 +
    // 40 = 100 exceeds 90, and the lookup of 0 makes key 1 the one to go.
    const Case cases[] = {
        {"count", 2, 1'000'000, {10, 10}, {QStringLiteral("0")}, QStringLiteral("x"), {QStringLiteral("0"), QStringLiteral("x")}},
        {"bytes", 100, 100, {10, 10}, {}, QStringLiteral("x"), {QStringLiteral("1"), QStringLiteral("x")}},
        {"bytes after touch", 100, 90, {5, 10}, {QStringLiteral("0")}, QStringLiteral("x"), {QStringLiteral("0"), QStringLiteral("x")}},
        {"one oversized entry is not kept", 5, 10, {1}, {}, QStringLiteral("x"), {QStringLiteral("0")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageMemoryCache cache(c.byteLimit, c.countLimit);
        for (size_t i = 0; i < c.widths.size(); ++i)
            cache.insert(QString::number(i), imageOfCost(c.widths[i]));
        for (const QString& key : c.touched)
            EXPECT_FALSE(cache.object(key).isNull());
        cache.insert(c.inserted, imageOfCost(10));
        EXPECT_EQ(cache.count(), int(c.expectedKept.size()));
        qint64 bytes = 0;
        for (const QString& key : c.expectedKept) {
            EXPECT_TRUE(cache.contains(key)) << key.toStdString();
            // This lookup changes the recency order too, which does no harm because nothing is
            // inserted afterwards.
            bytes += ImageMemoryCache::imageCost(cache.object(key));
        }
        EXPECT_EQ(cache.totalCost(), bytes);
    }
}

} // namespace
