#include "media/async/FramePacer.h"
#include "media/images/ImageFixtures.h"

#include <gtest/gtest.h>

using quorvane::FramePacer;
using quorvane::test::processEventsUntil;

namespace {

// A delivery that asks the pacer first, as the caches' deliveries do.
struct PacedDelivery {
    QObject owner;
    int runs = 0;
    int laterRuns = 0;
    FramePacer pacer;
    explicit PacedDelivery(int frameMs)
        : pacer(&owner, [this] { ++laterRuns; deliver(); }, frameMs)
    {
    }
    void deliver()
    {
        if (pacer.admit())
            ++runs;
    }
};

} // namespace

TEST(FramePacerTest, TheFirstDeliveryRunsAtOnce)
{
    PacedDelivery delivery(60000);
    delivery.deliver();
    EXPECT_EQ(delivery.runs, 1);
    EXPECT_FALSE(delivery.pacer.isWaiting());
}

TEST(FramePacerTest, DeliveriesWithinAFrameRunOnceWhenItEnds)
{
    PacedDelivery delivery(40);
    delivery.deliver();
    // Asked three more times within the frame: held, and run once after it.
    delivery.deliver();
    delivery.deliver();
    delivery.deliver();
    EXPECT_EQ(delivery.runs, 1);
    EXPECT_TRUE(delivery.pacer.isWaiting());
    ASSERT_TRUE(processEventsUntil([&] { return delivery.runs == 2; }));
    EXPECT_EQ(delivery.laterRuns, 1);
    // Nothing more was asked for: nothing more is due.
    EXPECT_FALSE(delivery.pacer.isWaiting());
}

TEST(FramePacerTest, ARunCutShortGoesOnAtOnce)
{
    PacedDelivery delivery(60000);
    delivery.deliver();
    delivery.pacer.continueAtOnce();
    delivery.deliver();
    EXPECT_EQ(delivery.runs, 2);
    // Only the one run that was cut short skips the wait.
    delivery.deliver();
    EXPECT_EQ(delivery.runs, 2);
    EXPECT_TRUE(delivery.pacer.isWaiting());
}

TEST(FramePacerTest, AWaitingRunIsDroppedWithItsOwner)
{
    int ran = 0;
    {
        QObject owner;
        FramePacer pacer(&owner, [&ran] { ++ran; }, 20);
        ASSERT_TRUE(pacer.admit());
        ASSERT_FALSE(pacer.admit());
        ASSERT_TRUE(pacer.isWaiting());
    }
    // The timer went with them: past the frame, nothing has run for an
    // owner that is gone.
    processEventsUntil([] { return false; }, 80);
    EXPECT_EQ(ran, 0);
}
