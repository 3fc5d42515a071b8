#include "AppTestSupport.h"

#include "app/BoardFileWiring.h"
#include "platform/store/StoreHost.h"

#include <QFile>

namespace quorvane::test {
namespace {

class BoardFileWiringTest : public AppTest {};

TEST_F(BoardFileWiringTest, TheStoreSwitchClosesAndReopensThroughTheStoreHost)
{
    seedStore(storePath(), 2);
    Application& application = makeApp(true);
    application.launch();
    scheduler.runPending();
    StoreHostBoardSwitcher switcher(application.storeHost());
    EXPECT_EQ(switcher.dataFolder(), QFileInfo(storePath()).absolutePath());

    ASSERT_TRUE(switcher.closeStore().ok());
    EXPECT_EQ(board->modelContext(), nullptr);
    // The load path replaces the store files while nothing holds them open.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(storePath() + suffix);
    seedStore(storePath(), 5);

    ASSERT_TRUE(switcher.reopenStore().ok());
    EXPECT_EQ(board->modelContext(), application.storeHost().mainContext());
    EXPECT_EQ(board->allCardsCache().size(), 5u);
}

} // namespace
} // namespace quorvane::test
