/*
 * Tests the undo history alone, with small closures that log numbers in place of card edits.
 * Recording stores a pair of actions without running either; undo and redo then run one action at
 * a time and move its entry to the opposite side. The later tests cover the limit on entries and
 * what happens when an action calls back into the history.
 */
#include "viewmodels/history/CanvasHistory.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvane::test {
namespace {

// Entries that write their number into a log: +n when redone, -n when undone.
class CanvasHistoryTest : public ::testing::Test {
protected:
    void recordEntry(int n)
    {
        // The undo action is the first argument and the redo action the second.
        history.record([this, n] { log.push_back(-n); }, [this, n] { log.push_back(n); });
    }

    CanvasHistory history;
    std::vector<int> log;
};

TEST_F(CanvasHistoryTest, RecordingRunsNothingAndUndoRedoMoveOneEntry)
{
    recordEntry(1);
    recordEntry(2);
    EXPECT_TRUE(log.empty());
    history.undo();
    EXPECT_EQ(log, (std::vector<int>{-2}));
    EXPECT_EQ(history.undoCount(), 1);
    EXPECT_EQ(history.redoCount(), 1);
    history.redo();
    EXPECT_EQ(log, (std::vector<int>{-2, 2}));
    EXPECT_EQ(history.undoCount(), 2);
    EXPECT_EQ(history.redoCount(), 0);
}

TEST_F(CanvasHistoryTest, EmptySidesDoNothing)
{
    history.undo();
    history.redo();
    recordEntry(1);
    history.redo();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(history.undoCount(), 1);
}

TEST_F(CanvasHistoryTest, TheHundredAndFirstEntryDropsTheOldest)
{
    for (int n = 1; n <= 101; ++n)
        recordEntry(n);
    EXPECT_EQ(history.undoCount(), CanvasHistory::maxEntries);
    // Runs one undo more than there are entries. The log ends with 100 numbers, from -101 down to
    // -2, so the extra call did nothing.
    for (int i = 0; i < 101; ++i)
        history.undo();
    ASSERT_EQ(log.size(), 100u);
    EXPECT_EQ(log.front(), -101);
    EXPECT_EQ(log.back(), -2); // entry 1 is gone
}

TEST_F(CanvasHistoryTest, RecordingAfterAnUndoClearsTheRedoSide)
{
    recordEntry(1);
    recordEntry(2);
    history.undo();
    recordEntry(3);
    EXPECT_EQ(history.redoCount(), 0);
    // Entry 2 was dropped when entry 3 was recorded, so this runs nothing and the log stays at -2.
    history.redo();
    EXPECT_EQ(log, (std::vector<int>{-2}));
}

TEST_F(CanvasHistoryTest, NestedCallsWhileAnActionRunsAreIgnored)
{
    recordEntry(1);
    bool ran = false;
    history.record(
        [this, &ran] {
            ran = true;
            // An action that opens a modal lets the keys through again.
            history.undo();
            history.redo();
            recordEntry(9);
            EXPECT_TRUE(history.isRunning());
        },
        [] {});
    history.undo();
    EXPECT_TRUE(ran);
    // A nested undo that ran would have logged -1 for entry 1. The counts of one on each side also
    // show that entry 9 was not recorded.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(history.undoCount(), 1);
    EXPECT_EQ(history.redoCount(), 1);
    EXPECT_FALSE(history.isRunning());
}

TEST_F(CanvasHistoryTest, AClearDuringAnActionDropsThatEntry)
{
    // The clear happens while this entry is between the two sides, so undo must not put it on the
    // redo side afterwards.
    history.record([this] { history.clear(); }, [] {});
    history.undo();
    EXPECT_EQ(history.undoCount(), 0);
    EXPECT_EQ(history.redoCount(), 0);
}

} // namespace
} // namespace quorvane::test
