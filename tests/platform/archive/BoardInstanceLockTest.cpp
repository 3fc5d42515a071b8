#include "platform/archive/BoardInstanceLock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

using InstanceLockTest = TempDirTest;

// Each lock object opens the file itself, as another process would.
TEST_F(InstanceLockTest, ASwapWaitsForNoOtherInstance)
{
    BoardInstanceLock mine(path());
    BoardInstanceLock other(path());
    ASSERT_TRUE(mine.acquireShared().ok());
    ASSERT_TRUE(other.acquireShared().ok());
    const auto refused = mine.acquireExclusive();
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.errorString().contains(QLatin1String("Another Quorvane window")));
    // The refusal leaves this instance's shared lock in place.
    BoardInstanceLock third(path());
    EXPECT_TRUE(third.acquireShared().ok());

    BoardInstanceLock alone(path() + QStringLiteral("/alone"));
    QDir().mkpath(path(QStringLiteral("alone")));
    ASSERT_TRUE(alone.acquireShared().ok());
    EXPECT_TRUE(alone.acquireExclusive().ok());
    alone.releaseExclusive();
}

} // namespace
} // namespace quorvane::test
