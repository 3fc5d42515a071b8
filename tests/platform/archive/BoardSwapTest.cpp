#include "ArchiveTestSupport.h"

#include "platform/archive/BoardSwap.h"
#include "platform/archive/DurableFiles.h"

#include <gtest/gtest.h>

#include <QUuid>

namespace quorvane::test {
namespace {

class SwapTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        data = path(QStringLiteral("Quorvane"));
        ASSERT_TRUE(writeBytes(data + QStringLiteral("/Quorvane.store"), "old store"));
        ASSERT_TRUE(writeBytes(data + QStringLiteral("/Quorvane.store-wal"), "old wal"));
        ASSERT_TRUE(writeBytes(data + QStringLiteral("/Quorvane.store-shm"), "old shm"));
        ASSERT_TRUE(writeBytes(data + QStringLiteral("/.Quorvane_SUPPORT/OLD.png"), "old media"));
        ASSERT_TRUE(writeBytes(data + QStringLiteral("/settings-beside.json"), "untouched"));
        oldBoard = hashTree(data);

        staging = data + QStringLiteral("/.open-staging-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        ASSERT_TRUE(writeBytes(staging + QStringLiteral("/Quorvane.store"), "new store"));
        ASSERT_TRUE(writeBytes(staging + QStringLiteral("/media/NEW.png"), "new media"));
    }

    QString data;
    QString staging;
    QMap<QString, QByteArray> oldBoard;
};

TEST_F(SwapTest, SwapsInTheNewBoardAndCommitDropsTheOldOne)
{
    ASSERT_TRUE(BoardSwap::swapIn(staging, data).ok());
    DurableFiles::removeTree(BoardSwap::commitLeavingOldBoard(data));
    EXPECT_EQ(readFileBytes(data + QStringLiteral("/Quorvane.store")), QByteArray("new store"));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/Quorvane.store-wal")));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/Quorvane.store-shm")));
    EXPECT_EQ(hashTree(data + QStringLiteral("/.Quorvane_SUPPORT")).keys(), QStringList{QStringLiteral("NEW.png")});
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/.board-swap")));
    EXPECT_EQ(readFileBytes(data + QStringLiteral("/settings-beside.json")), QByteArray("untouched"));
}

// The old board can be dropped after the user stops waiting: once the
// commit returns the new board is final, and a crash before the old one is
// removed only leaves a folder the launch sweeps up.
TEST_F(SwapTest, CommitCanLeaveTheOldBoardForLaterAndTheLaunchSweepsItUp)
{
    ASSERT_TRUE(BoardSwap::swapIn(staging, data).ok());
    const QString oldBoard = BoardSwap::commitLeavingOldBoard(data);
    EXPECT_EQ(oldBoard, staging);
    EXPECT_TRUE(QFileInfo(oldBoard).isDir());
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/.board-swap")));
    EXPECT_EQ(readFileBytes(data + QStringLiteral("/Quorvane.store")), QByteArray("new store"));

    BoardSwap::recoverAtLaunch(data);
    EXPECT_FALSE(QFileInfo::exists(oldBoard));
    EXPECT_EQ(readFileBytes(data + QStringLiteral("/Quorvane.store")), QByteArray("new store"));
    EXPECT_EQ(hashTree(data + QStringLiteral("/.Quorvane_SUPPORT")).keys(), QStringList{QStringLiteral("NEW.png")});
    EXPECT_EQ(readFileBytes(data + QStringLiteral("/settings-beside.json")), QByteArray("untouched"));
}

TEST_F(SwapTest, RollBackAfterAFullSwapPutsTheOldBoardBack)
{
    ASSERT_TRUE(BoardSwap::swapIn(staging, data).ok());
    ASSERT_TRUE(BoardSwap::rollBack(data).ok());
    EXPECT_EQ(hashTree(data), oldBoard);
}

TEST_F(SwapTest, ABoardWithoutALogGetsNoneFromTheOldBoard)
{
    // The new board has no -wal: the old one's must not stay beside the new store.
    ASSERT_TRUE(BoardSwap::swapIn(staging, data).ok());
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/Quorvane.store-wal")));
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/.board-swap")));
}

// A crash right after each step of the swap: the launch recovery gives back
// the old board exactly, and removes every trace of the attempt.
TEST_F(SwapTest, ACrashAfterAnyStepIsRolledBackAtLaunch)
{
    std::vector<std::pair<BoardSwap::Step, QString>> steps;
    {
        // Learn the steps from a full run on a copy of the fixture.
        const QString probeData = path(QStringLiteral("probe/Quorvane"));
        for (auto it = oldBoard.constBegin(); it != oldBoard.constEnd(); ++it) {
            if (it.value() != "folder") {
                ASSERT_TRUE(writeBytes(probeData + QLatin1Char('/') + it.key(), readFileBytes(data + QLatin1Char('/') + it.key())));
            }
        }
        ASSERT_TRUE(writeBytes(probeData + QStringLiteral("/.open-staging-test/Quorvane.store"), "new store"));
        ASSERT_TRUE(writeBytes(probeData + QStringLiteral("/.open-staging-test/media/NEW.png"), "new media"));
        ASSERT_TRUE(BoardSwap::swapIn(probeData + QStringLiteral("/.open-staging-test"), probeData,
                                      [&](BoardSwap::Step step, const QString& name) {
                                          steps.emplace_back(step, name);
                                          return false;
                                      })
                        .ok());
    }
    ASSERT_EQ(steps.size(), 1u + 4u + 2u); // marker, four names aside, store and media in

    for (std::size_t stopAt = 0; stopAt < steps.size(); ++stopAt) {
        SCOPED_TRACE(stopAt);
        std::size_t seen = 0;
        const auto swapped = BoardSwap::swapIn(staging, data, [&](BoardSwap::Step, const QString&) {
            return seen++ == stopAt;
        });
        ASSERT_FALSE(swapped.ok());
        BoardSwap::recoverAtLaunch(data);
        EXPECT_EQ(hashTree(data), oldBoard);
        // The next attempt needs its staging folder again.
        ASSERT_TRUE(writeBytes(staging + QStringLiteral("/Quorvane.store"), "new store"));
        ASSERT_TRUE(writeBytes(staging + QStringLiteral("/media/NEW.png"), "new media"));
    }
}

TEST_F(SwapTest, ACrashAfterCommitKeepsTheNewBoard)
{
    ASSERT_TRUE(BoardSwap::swapIn(staging, data).ok());
    // As if commit died right after rewriting the marker.
    QFile marker(data + QStringLiteral("/.board-swap"));
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    QByteArray text = marker.readAll();
    marker.close();
    text.replace("swapping", "committed");
    ASSERT_TRUE(writeBytes(data + QStringLiteral("/.board-swap"), text));

    BoardSwap::recoverAtLaunch(data);
    EXPECT_EQ(readFileBytes(data + QStringLiteral("/Quorvane.store")), QByteArray("new store"));
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/.board-swap")));
}

// Killed after the commit but before the board file was remembered: the
// launch keeps the new board and hands over the file it came from, whatever
// its name holds; until that is kept, the marker stays for the next launch.
TEST_F(SwapTest, ACommittedSwapHandsItsBoardFileToTheLaunchUntilItIsKept)
{
    const QString boardFile = path(QStringLiteral("boards/näme with\nline %2F.qor"));
    ASSERT_TRUE(BoardSwap::swapIn(staging, data).ok());
    ASSERT_TRUE(BoardSwap::markCommitted(data, boardFile).ok());

    QStringList handed;
    BoardSwap::recoverAtLaunch(data, [&](const QString& file) {
        handed << file;
        return false;
    });
    EXPECT_EQ(handed, QStringList{boardFile});
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/.board-swap")));
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_EQ(readFileBytes(data + QStringLiteral("/Quorvane.store")), QByteArray("new store"));

    BoardSwap::recoverAtLaunch(data, [&](const QString& file) {
        handed << file;
        return true;
    });
    EXPECT_EQ(handed, (QStringList{boardFile, boardFile}));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/.board-swap")));
    EXPECT_EQ(readFileBytes(data + QStringLiteral("/Quorvane.store")), QByteArray("new store"));
}

// Before the commit nothing is handed over (the old board and its file stay);
// after finishCommit() there is nothing left to hand over.
TEST_F(SwapTest, OnlyACommittedUnfinishedSwapNamesABoardFile)
{
    QStringList handed;
    const auto remember = [&](const QString& file) {
        handed << file;
        return true;
    };
    ASSERT_TRUE(BoardSwap::swapIn(staging, data).ok());
    BoardSwap::recoverAtLaunch(data, remember);
    EXPECT_EQ(hashTree(data), oldBoard);

    ASSERT_TRUE(writeBytes(staging + QStringLiteral("/Quorvane.store"), "new store"));
    ASSERT_TRUE(writeBytes(staging + QStringLiteral("/media/NEW.png"), "new media"));
    ASSERT_TRUE(BoardSwap::swapIn(staging, data).ok());
    ASSERT_TRUE(BoardSwap::markCommitted(data, path(QStringLiteral("b.qor"))).ok());
    EXPECT_EQ(BoardSwap::finishCommit(data), staging);
    BoardSwap::recoverAtLaunch(data, remember);
    EXPECT_EQ(handed, QStringList{});
    EXPECT_EQ(readFileBytes(data + QStringLiteral("/Quorvane.store")), QByteArray("new store"));

    // A marker of an older build (three lines) or with a relative path names none.
    for (const QByteArray& text : {QByteArray("committed\n.open-staging-x\nQuorvane.store\n"),
                                   QByteArray("committed\n.open-staging-x\nQuorvane.store\nboards/b.qor\n")}) {
        ASSERT_TRUE(writeBytes(data + QStringLiteral("/.board-swap"), text));
        BoardSwap::recoverAtLaunch(data, remember);
        EXPECT_EQ(handed, QStringList{});
        EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/.board-swap")));
    }
}

TEST_F(SwapTest, LaunchRecoveryRemovesLeftoverStagingFoldersAndIgnoresAForeignMarkerPath)
{
    const QString killedSave = data + QStringLiteral("/.save-staging-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASSERT_TRUE(writeBytes(killedSave + QStringLiteral("/x"), "x"));
    // Only our own names go: a look-alike the user made stays.
    ASSERT_TRUE(writeBytes(data + QStringLiteral("/.save-staging-notes/x"), "mine"));
    // A marker naming something outside the data folder must not be followed.
    ASSERT_TRUE(writeBytes(path(QStringLiteral("victim/keep")), "keep"));
    ASSERT_TRUE(writeBytes(data + QStringLiteral("/.board-swap"), "swapping\n../victim\n\n"));
    BoardSwap::recoverAtLaunch(data);
    EXPECT_FALSE(QFileInfo::exists(killedSave));
    EXPECT_EQ(readFileBytes(data + QStringLiteral("/.save-staging-notes/x")), QByteArray("mine"));
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_EQ(readFileBytes(path(QStringLiteral("victim/keep"))), QByteArray("keep"));
    EXPECT_EQ(readFileBytes(data + QStringLiteral("/Quorvane.store")), QByteArray("old store"));
}

} // namespace
} // namespace quorvane::test
