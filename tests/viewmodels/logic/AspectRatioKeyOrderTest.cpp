/*
 * Checks compareAspectRatioKeys as a sort comparator. One test sorts the standard bucket keys back
 * into their listed order, the other tries every pair and triple of a list of odd keys against the
 * rules std::sort relies on.
 */
#include "models/SidebarVocabulary.h"
#include "viewmodels/sidebar/SidebarFacets.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quorvane {
namespace {

// The filter panel lists the facet keys the board produces in this order.
TEST(AspectRatioKeyOrder, TheBucketKeysListFromNarrowestToWidestWithOtherLast)
{
    QStringList keys;
    for (const auto& bucket : SidebarFacets::standardAspectRatioBuckets())
        keys << QString::fromUtf16(bucket.key);
    QStringList shuffled = keys;
    std::reverse(shuffled.begin(), shuffled.end());
    // Putting the key in the middle of the reversed list means the sort itself has to move it to
    // the end. Index 3 needs at least three buckets.
    shuffled.insert(3, kOtherAspectRatioKey);
    std::sort(shuffled.begin(), shuffled.end(), compareAspectRatioKeys);
    keys << kOtherAspectRatioKey;
    EXPECT_EQ(shuffled, keys);
}

TEST(AspectRatioKeyOrder, AwkwardKeysStillSortWithAStrictWeakOrdering)
{
    // std::sort has undefined behaviour if its comparator breaks these rules, so malformed, zero,
    // negative and overflowing keys must still get a consistent place. "Other" is listed twice to
    // compare equal keys at different positions.
    const QStringList keys = {"16:9", "Other", "5:8", "10:16", "16::9", "1:2:3", "0:5", "5:0", "0:0", "a:b",
                              "", ":", "-1:2", "+16:9", "9:16", "99999999999999999999:1", "Other", "1:1"};
    const auto less = compareAspectRatioKeys;
    for (const auto& a : keys) {
        EXPECT_FALSE(less(a, a)) << a.toStdString();
        for (const auto& b : keys) {
            EXPECT_FALSE(less(a, b) && less(b, a)) << a.toStdString() << " " << b.toStdString();
            for (const auto& c : keys) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c)) << a.toStdString() << " " << b.toStdString() << " " << c.toStdString();
                }
                // Incomparability is transitive too.
                const bool abEqual = !less(a, b) && !less(b, a);
                const bool bcEqual = !less(b, c) && !less(c, b);
                if (abEqual && bcEqual) {
                    EXPECT_TRUE(!less(a, c) && !less(c, a))
                        << a.toStdString() << " " << b.toStdString() << " " << c.toStdString();
                }
            }
        }
    }
    // Both ratios are 0.625, so the ratio alone cannot decide, yet the keys still have a fixed
    // order.
    EXPECT_TRUE(less("5:8", "10:16"));
    EXPECT_FALSE(less("Other", "Other"));
}

} // namespace
} // namespace quorvane
