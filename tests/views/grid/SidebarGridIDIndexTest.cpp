/*
 * Checks the lookup from an identifier to its place in a list: assign takes a whole list and
 * replaces the previous one, and indexOf gives the place or -1.
 */
#include "views/grid/SidebarGridIDIndex.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quorvane;

namespace {

TEST(SidebarGridIDIndex, FindsEveryPlaceAndNothingElse)
{
    SidebarGridIDIndex index;
    const QUuid stranger = QUuid::createUuid();
    EXPECT_EQ(index.indexOf(stranger), -1) << "nothing assigned";

    // Enough identifiers that probes run past occupied slots and wrap.
    std::vector<QUuid> ids;
    for (int i = 0; i < 5000; ++i)
        ids.push_back(QUuid::createUuid());
    index.assign(ids);
    for (size_t i = 0; i < ids.size(); ++i)
        ASSERT_EQ(index.indexOf(ids[i]), int(i));
    EXPECT_EQ(index.indexOf(stranger), -1);
    EXPECT_FALSE(index.contains(QUuid()));

    // A second list replaces the first.
    index.assign({ids[7], stranger});
    EXPECT_EQ(index.indexOf(stranger), 1);
    EXPECT_EQ(index.indexOf(ids[7]), 0);
    EXPECT_EQ(index.indexOf(ids[8]), -1);

    index.assign({});
    EXPECT_FALSE(index.contains(ids[7]));
}

TEST(SidebarGridIDIndex, AnIdentifierListedTwiceIsFoundAtItsLastPlace)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    SidebarGridIDIndex index;
    // The null identifier can be stored like another one. It is listed at 3 and 4 and found at 4,
    // whereas the test above, which never assigns it, must not find it.
    index.assign({a, b, a, QUuid(), QUuid()});
    EXPECT_EQ(index.indexOf(a), 2);
    EXPECT_EQ(index.indexOf(b), 1);
    EXPECT_EQ(index.indexOf(QUuid()), 4);
}

} // namespace
