/*
 * Checks which images an image cache keeps under a count limit and a byte limit, and that its byte
 * total follows replacements and removals. The first test runs a table of insert, look up, insert
 * again; the second takes one cache through replacing, removing and clearing.
 */
#include "media/video/FrameMemoryCache.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

QImage imageOfBytes(int width)
{
    return QImage(width, 1, QImage::Format_ARGB32); // 4 bytes per pixel
}

TEST(FrameMemoryCache, EvictsLeastRecentlyUsedByCountAndByBytes)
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
    // An image of width 10 takes 40 bytes. In "bytes after touch", 20 + 40 + 40 = 100 exceeds 90;
    // the lookup made "0" more recent than "1", so "1" goes and 60 bytes stay. A byte limit of 0
    // means no limit: the "count" row keeps 80 bytes under it.
    const Case cases[] = {
        {"count", 2, 0, {10, 10}, {QStringLiteral("0")}, QStringLiteral("x"), {QStringLiteral("0"), QStringLiteral("x")}},
        {"bytes", 100, 100, {10, 10}, {}, QStringLiteral("x"), {QStringLiteral("1"), QStringLiteral("x")}},
        {"bytes after touch", 100, 90, {5, 10}, {QStringLiteral("0")}, QStringLiteral("x"), {QStringLiteral("0"), QStringLiteral("x")}},
        {"one oversized entry stays", 5, 10, {}, {}, QStringLiteral("x"), {QStringLiteral("x")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameMemoryCache cache(c.countLimit, c.byteLimit);
        for (size_t i = 0; i < c.widths.size(); ++i)
            cache.setObject(QString::number(i), imageOfBytes(c.widths[i]));
        for (const QString& key : c.touched)
            EXPECT_TRUE(cache.object(key));
        cache.setObject(c.inserted, imageOfBytes(10));
        EXPECT_EQ(cache.count(), int(c.expectedKept.size()));
        for (const QString& key : c.expectedKept)
            EXPECT_TRUE(cache.contains(key)) << key.toStdString();
        qint64 bytes = 0;
        for (const QString& key : c.expectedKept)
            bytes += cache.object(key)->sizeInBytes();
        EXPECT_EQ(cache.totalBytes(), bytes);
    }
}

TEST(FrameMemoryCache, ReplacingAndRemovingKeepTheByteCountRight)
{
    FrameMemoryCache cache(10, 0);
    cache.setObject(QStringLiteral("a"), imageOfBytes(10));
    // The new image takes the place of the old 40 bytes, so the total is 80, not 120.
    cache.setObject(QStringLiteral("a"), imageOfBytes(20));
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(cache.totalBytes(), 80);
    cache.removeObject(QStringLiteral("a"));
    // Removing an absent key must leave the total alone.
    cache.removeObject(QStringLiteral("never there"));
    EXPECT_EQ(cache.totalBytes(), 0);
    cache.setObject(QStringLiteral("b"), imageOfBytes(1));
    cache.removeAllObjects();
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.totalBytes(), 0);
    EXPECT_FALSE(cache.object(QStringLiteral("b")));
}

} // namespace
