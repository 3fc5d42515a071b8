/*
 * Checks how StoreHost chooses, swaps and closes the store file behind the board. A test builds
 * files on disk first, with seedStore for a store of the test schema or writeForeignStore for one
 * the host must refuse, and then drives a host over the two paths of locations(). Lambdas set as
 * context and drain handlers record what the host hands out and when, and the fixture's contextOf
 * and titles show which file is really behind that context. Handlers are set before open(),
 * because opening already hands a context over.
 */
#include "StoreTestSupport.h"

#include "platform/store/StoreHost.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

namespace quorvane::test {
namespace {

class StoreHostTest : public StoreTest {
protected:
    StoreHost::Locations locations() const
    {
        return {path(QStringLiteral("data/Quorvane.store")), path(QStringLiteral("data/default.store"))};
    }

    // Saves one note with this title in the store at `file`.
    void seedStore(const QString& file, const QString& title)
    {
        // The container is a local, so this helper gives up its hold on the file before the host
        // under test opens it. The ASSERT_ macros return from this helper only and need its return
        // type to be void.
        auto opened = ModelContainer::open(file, testSchema());
        ASSERT_TRUE(opened.ok()) << opened.errorString().toStdString();
        auto note = std::make_shared<Note>();
        note->setTitle(title);
        opened.value()->mainContext()->insert(note);
        ASSERT_TRUE(opened.value()->mainContext()->save().ok());
    }

    static ModelContext* contextOf(const StoreHost& host)
    {
        // Null while the host has no container, so it can be called in any state of the host.
        return host.container() ? host.container()->mainContext() : nullptr;
    }

    static QStringList titles(ModelContext* context)
    {
        QStringList out;
        // A context that was never handed over gives an empty list, so the comparison in the test
        // fails instead of crashing.
        if (!context)
            return out;
        auto notes = context->fetch<Note>();
        for (const auto& note : notes.value())
            out << note->title();
        return out;
    }

    // A store of another program at `file`: never opened as ours, never changed.
    void writeForeignStore(const QString& file)
    {
        // SQLite creates a missing file but not a missing directory, so the directory has to be
        // there before RawDb opens the path.
        QDir().mkpath(QFileInfo(file).absolutePath());
        RawDb raw(file);
        ASSERT_TRUE(raw.exec(QStringLiteral("CREATE TABLE other(x); INSERT INTO other VALUES (1);")));
    }
};

TEST_F(StoreHostTest, OpensThePrimaryStoreAndHandsItsContextToTheBoard)
{
    seedStore(locations().primary, QStringLiteral("kept"));
    StoreHost host(locations(), testSchema());
    ModelContext* handed = nullptr;
    host.setContextHandler([&](ModelContext* context) { handed = context; });

    ASSERT_TRUE(host.open().ok());
    EXPECT_FALSE(host.isFallback());
    EXPECT_EQ(handed, contextOf(host));
    EXPECT_EQ(titles(handed), QStringList{QStringLiteral("kept")});
    // Opening the primary must not create the fallback as a side effect.
    EXPECT_FALSE(QFileInfo::exists(locations().fallback));
}

TEST_F(StoreHostTest, AForeignStoreFallsBackAndIsLeftUntouched)
{
    writeForeignStore(locations().primary);
    // Taken after the helper's connection is closed, so the digest covers the finished file and
    // any later difference comes from the host.
    const QByteArray before = fileDigest(locations().primary);
    StoreHost host(locations(), testSchema());

    ASSERT_TRUE(host.open().ok());
    EXPECT_TRUE(host.isFallback());
    EXPECT_EQ(host.currentPath(), QFileInfo(locations().fallback).absoluteFilePath());
    // open() succeeds on the fallback, so the reason the primary was refused is read from
    // primaryError().
    EXPECT_TRUE(host.primaryError().contains(locations().primary)) << host.primaryError().toStdString();
    EXPECT_EQ(fileDigest(locations().primary), before);
}

TEST_F(StoreHostTest, BothStoresRefusedIsAFailureNamingBoth)
{
    writeForeignStore(locations().primary);
    writeForeignStore(locations().fallback);
    StoreHost host(locations(), testSchema());
    // A counter rather than a stored pointer: a handler called with null would look the same as
    // one that was not called.
    int handed = 0;
    host.setContextHandler([&](ModelContext*) { ++handed; });

    auto opened = host.open();
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(opened.errorString().contains(locations().primary));
    EXPECT_TRUE(opened.errorString().contains(locations().fallback));
    EXPECT_FALSE(host.isOpen());
    EXPECT_EQ(handed, 0);
}

TEST_F(StoreHostTest, SwapDrainsThenHandsOverThenReleasesTheOldStore)
{
    seedStore(locations().primary, QStringLiteral("old"));
    const QString other = path(QStringLiteral("other/Board.store"));
    seedStore(other, QStringLiteral("new"));
    StoreHost host(locations(), testSchema());
    QStringList order;
    ModelContext* boardContext = nullptr;
    host.setContextHandler([&](ModelContext* context) {
        order << QStringLiteral("handed");
        boardContext = context;
    });
    host.addDrainHandler([&] { order << QStringLiteral("drained"); });
    ASSERT_TRUE(host.open().ok());
    // Weak on purpose: a shared_ptr here would itself keep the old container alive, and expired()
    // below could not become true.
    std::weak_ptr<ModelContainer> oldContainer = host.container();
    QSignalSpy replaced(&host, &StoreHost::containerReplaced);
    // open() has already logged one "handed". Clearing here leaves only the entries of the swap,
    // as the spy made after open() counts only the swap's signal.
    order.clear();

    ASSERT_TRUE(host.swapTo(other).ok());
    EXPECT_EQ(order, (QStringList{QStringLiteral("drained"), QStringLiteral("handed")}));
    EXPECT_EQ(replaced.count(), 1);
    // By the time swapTo() returns, nobody may hold the old container any more, neither the host
    // nor the board.
    EXPECT_TRUE(oldContainer.expired());
    EXPECT_EQ(boardContext, contextOf(host));
    EXPECT_EQ(titles(boardContext), QStringList{QStringLiteral("new")});
}

TEST_F(StoreHostTest, ASwapThatCannotOpenKeepsTheOldStore)
{
    seedStore(locations().primary, QStringLiteral("old"));
    const QString foreign = path(QStringLiteral("foreign.store"));
    writeForeignStore(foreign);
    StoreHost host(locations(), testSchema());
    int handed = 0;
    int drained = 0;
    host.setContextHandler([&](ModelContext*) { ++handed; });
    host.addDrainHandler([&] { ++drained; });
    ASSERT_TRUE(host.open().ok());
    ModelContext* before = contextOf(host);

    auto swapped = host.swapTo(foreign);
    EXPECT_FALSE(swapped.ok());
    EXPECT_EQ(contextOf(host), before);
    // The one call comes from open(). The failed swap adds none, so the board goes on with the
    // context it has.
    EXPECT_EQ(handed, 1);
    // The refusal is noticed before draining starts, so a bad file costs the running board
    // nothing. It also shows that open() runs no drain handlers.
    EXPECT_EQ(drained, 0);
    EXPECT_EQ(titles(contextOf(host)), QStringList{QStringLiteral("old")});
}

TEST_F(StoreHostTest, CloseThenReopenReadsTheReplacedFiles)
{
    seedStore(locations().primary, QStringLiteral("old"));
    StoreHost host(locations(), testSchema());
    ModelContext* boardContext = nullptr;
    host.setContextHandler([&](ModelContext* context) { boardContext = context; });
    ASSERT_TRUE(host.open().ok());

    ASSERT_TRUE(host.close().ok());
    // Closing hands null to the context handler, so the board lets go of the old context before
    // the files are replaced.
    EXPECT_EQ(boardContext, nullptr);
    EXPECT_FALSE(host.isOpen());
    // What a board file's load does between the two calls.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(locations().primary + suffix);
    // Must come after the removal: seeding the old file would add a second note, and the titles
    // would be "old" and "loaded" instead of "loaded" alone.
    seedStore(locations().primary, QStringLiteral("loaded"));

    ASSERT_TRUE(host.reopen().ok());
    EXPECT_EQ(boardContext, contextOf(host));
    EXPECT_EQ(titles(boardContext), QStringList{QStringLiteral("loaded")});
}

TEST_F(StoreHostTest, CloseReportsAContainerThatIsStillHeld)
{
    StoreHost host(locations(), testSchema());
    ASSERT_TRUE(host.open().ok());
    // A second owner that outlives the host's own reference, which is what close() has to report.
    std::shared_ptr<ModelContainer> loader = host.container();

    auto closed = host.close();
    EXPECT_FALSE(closed.ok());
    EXPECT_TRUE(closed.errorString().contains(QStringLiteral("still in use")));
    // A failed close still leaves the host without a store, so a caller must not take the error to
    // mean that the old one can still be used.
    EXPECT_FALSE(host.isOpen());
}

} // namespace
} // namespace quorvane::test
