/*
 * Tests editing the folder tree: creating, renaming, deleting and moving folders, and filing cards
 * into them. An edit bundles the store context, the folder list, the lookup caches and a time; the
 * operations change the folders, after which the caches must be rebuilt before children or levels
 * are read from them. The fixture offers helpers for these steps, so most tests load a small tree,
 * apply an edit, rebuild and compare folder numbers. The limit of six levels, the numbering of new
 * folders and the order among siblings are the main rules checked.
 */
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "support/TempDir.h"
#include "viewmodels/folders/FolderOperations.h"
#include "viewmodels/folders/ModalAlertRunner.h"
#include "support/ScriptedAlertPresenter.h"
#include "viewmodels/logic/LogicTestCards.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using test::makeFolder;
using FolderList = FolderTree::FolderList;
using CardList = FolderOperations::CardList;

// A store of its own, the folder list the view model keeps, and caches
// rebuilt after every edit the way the view model does.
class FolderOperationsTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        auto opened = ModelContainer::open(path(QStringLiteral("Board.store")));
        ASSERT_TRUE(opened.ok()) << opened.errorString().toStdString();
        container = opened.value();
        // The context is obtained from the container as a raw pointer, so the fixture keeps the
        // container as a member for as long as the context is used.
        context = container->mainContext();
    }

    // Bundles the fixture's current state for one operation, with a fixed time of 100 that tests
    // can look for in timestamps. Folders added through the edit appear in the fixture's own list,
    // from which rebuild then works.
    FolderOperations::FolderTreeEdit edit()
    {
        return FolderOperations::FolderTreeEdit{context, folders, caches, test::at(100)};
    }

    // referenced lists the folder numbers that cards still use. They count as taken when the next
    // folder number is chosen, even if no such folder exists any more.
    void rebuild(const std::vector<qint64>& referenced = {})
    {
        caches = FolderTree::buildFolderCaches(folders, referenced);
    }

    // Creates a folder and rebuilds at once, so a following call already sees it as a parent or
    // sibling. The result is null when the creation was refused.
    ExplorerFolderPtr create(std::optional<qint64> parent = std::nullopt)
    {
        auto e = edit();
        auto folder = FolderOperations::createFolder(e, parent, &alerts);
        rebuild();
        return folder;
    }

    // Adds existing folders (as if loaded).
    void load(const FolderList& list)
    {
        // Folders go into both the context and the list, since the operations work on both. They
        // are appended, so several calls build up one tree, and nothing is saved here.
        for (const auto& folder : list) {
            context->insert(folder);
            folders.push_back(folder);
        }
        rebuild();
    }

    // Reads the caches, so after an edit it shows the old order until rebuild has run.
    QList<qint64> childrenOf(std::optional<qint64> parent) const
    {
        return test::numbersOf(caches.folderChildrenLookup.value(FolderTree::childrenKey(parent)));
    }

    QList<qint64> orderIndexesOf(std::optional<qint64> parent) const
    {
        QList<qint64> indexes;
        for (const auto& folder : caches.folderChildrenLookup.value(FolderTree::childrenKey(parent)))
            indexes << folder->orderIndex();
        return indexes;
    }

    // A chain of `levels` nested folders numbered from `first`; returns the deepest.
    qint64 chain(qint64 first, int levels, std::optional<qint64> parent = std::nullopt)
    {
        // Example: chain(10, 3, 1) puts 10 under 1, 11 under 10 and 12 under 11, and returns 12.
        FolderList list;
        for (int i = 0; i < levels; ++i) {
            list.push_back(makeFolder(first + i, parent));
            // The parameter is reused as the running parent, so the next folder hangs below the
            // one just made.
            parent = first + i;
        }
        load(list);
        return first + levels - 1;
    }

    std::shared_ptr<ModelContainer> container;
    ModelContext* context = nullptr;
    FolderList folders;
    FolderTree::FolderCaches caches;
    ScriptedAlertPresenter presenter;
    ModalAlertRunner alerts{presenter};
};

TEST_F(FolderOperationsTest, NewFoldersAreNumberedFromZeroAndSaved)
{
    const auto first = create();
    ASSERT_TRUE(first);
    // Zero is a valid folder number, so it must not be read as "no folder"; unfiled cards use -1.
    EXPECT_EQ(first->numericID(), 0);
    EXPECT_EQ(first->orderIndex(), 0);
    EXPECT_EQ(first->name(), "New Folder");
    EXPECT_EQ(first->colorHex(), "#EF4444");
    EXPECT_EQ(first->iconName(), "folder");
    EXPECT_FALSE(first->parentFolderID());
    // The creation time is the one carried by the edit, not the clock.
    EXPECT_EQ(first->createdAt(), test::at(100));
    const auto second = create();
    EXPECT_EQ(second->numericID(), 1);
    EXPECT_EQ(second->orderIndex(), 1);

    ASSERT_TRUE(context->save().ok());
    auto stored = context->fetch<ExplorerFolder>();
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value().size(), 2u);
}

TEST_F(FolderOperationsTest, WithoutAStoreNothingIsCreated)
{
    // Without a context the call has to return null before it touches the list, or the list would
    // hold a folder that no store knows.
    FolderOperations::FolderTreeEdit noStore{nullptr, folders, caches};
    EXPECT_FALSE(FolderOperations::createFolder(noStore, std::nullopt, &alerts));
    EXPECT_TRUE(folders.empty());
}

TEST_F(FolderOperationsTest, NestingStopsAtTheSixthLevel)
{
    // Levels count from 1 for a folder without a parent.
    const qint64 top = create()->numericID();
    const auto level2 = create(top);
    EXPECT_EQ(FolderTree::levelOf(level2->numericID(), caches.folderLookup), 2);

    // Loaded directly instead of created: 10, 11 and 12 lie below level 2, so the returned 12 is
    // at level 5 and has room for exactly one more level.
    const qint64 level5 = chain(10, 3, level2->numericID()); // levels 3, 4, 5
    const auto level6 = create(level5);
    ASSERT_TRUE(level6);
    EXPECT_EQ(FolderTree::levelOf(level6->numericID(), caches.folderLookup), 6);
    EXPECT_TRUE(presenter.shown().empty());

    const size_t before = folders.size();
    // The new folder would be at level 7. The refusal returns null, leaves the list as long as
    // before and tells the user through the runner.
    EXPECT_FALSE(create(level6->numericID()));
    EXPECT_EQ(folders.size(), before);
    ASSERT_EQ(presenter.shown().size(), 1u);
    const auto& shown = presenter.shown().front();
    EXPECT_EQ(shown.alert.messageText, "Cannot Create Subfolder");
    EXPECT_EQ(shown.alert.informativeText, "Folders can only be nested up to 6 levels deep.");
    EXPECT_EQ(shown.alert.buttons, QStringList{"OK"});
    // Unlike the delete question, which asks for a centred placement.
    EXPECT_FALSE(shown.placement.centred);
}

TEST_F(FolderOperationsTest, AnUnknownParentCreatesATopLevelFolder)
{
    // No folder 77 exists. Keeping that number as the parent would leave a folder that hangs below
    // nothing, so the parent is dropped.
    const auto folder = create(77);
    ASSERT_TRUE(folder);
    EXPECT_FALSE(folder->parentFolderID());
}

TEST_F(FolderOperationsTest, NumbersStillReferencedAreNeverReused)
{
    create();
    const auto highest = create();
    ASSERT_EQ(highest->numericID(), 1);
    const auto card = test::makeCard({});
    card->setFolderID(1);
    card->setTrashedAt(test::at(5));

    // The folder goes, its card keeps naming it (refiled later, or restored
    // from an older file): the view model passes the numbers cards use.
    std::erase(folders, highest);
    // The highest folder left is 0, so counting from the list alone would hand out 1 again, and
    // the card still naming 1 would turn up in the new folder. With 1 passed as referenced, the
    // next number is 2.
    rebuild({card->folderID()});
    auto e = edit();
    const auto next = FolderOperations::createFolder(e, std::nullopt, &alerts);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->numericID(), 2);
}

TEST_F(FolderOperationsTest, StaleCachesNeverHandOutATakenNumber)
{
    create();
    auto e = edit();
    const auto a = FolderOperations::createFolder(e, std::nullopt, &alerts); // caches not rebuilt
    // The caches still describe the tree with folder 0 alone. A number derived purely from them
    // would come out the same as for a, so the folders already in the list have to be considered
    // too.
    const auto b = FolderOperations::createFolder(e, std::nullopt, &alerts);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->numericID(), b->numericID());
}

struct RenameCase {
    const char* label;
    QString typed;
    // The expected return value: whether the call altered anything, not whether the input was
    // acceptable.
    bool changed;
    QString stored;
};

TEST_F(FolderOperationsTest, Rename)
{
    const qint64 number = create()->numericID();
    // The order matters, as the rows share one folder: the first two must leave New Folder in
    // place, and the last one replaces it. Input is trimmed before it is compared, so blank input
    // and the current name padded with spaces both count as no change.
    const std::vector<RenameCase> cases = {
        {"spaces only", QStringLiteral("   "), false, QStringLiteral("New Folder")},
        {"current name with spaces", QStringLiteral("  New Folder \n"), false, QStringLiteral("New Folder")},
        {"new name trimmed", QStringLiteral("  Trips "), true, QStringLiteral("Trips")},
    };
    for (const auto& c : cases) {
        auto e = edit();
        EXPECT_EQ(FolderOperations::renameFolder(e, number, c.typed), c.changed) << c.label;
        // The lookup needs no rebuild here, because it refers to the same folder object that was
        // renamed.
        EXPECT_EQ(caches.folderLookup.value(number)->name(), c.stored) << c.label;
    }
    auto e = edit();
    EXPECT_FALSE(FolderOperations::renameFolder(e, 99, QStringLiteral("x")));
    EXPECT_TRUE(FolderOperations::updateFolderColor(e, number, QStringLiteral("#000000")));
    // Setting the value that is already there reports no change, so a caller can tell that there
    // is nothing to save.
    EXPECT_FALSE(FolderOperations::updateFolderColor(e, number, QStringLiteral("#000000")));
    EXPECT_TRUE(FolderOperations::updateFolderIcon(e, number, QStringLiteral("star")));
    EXPECT_FALSE(FolderOperations::updateFolderIcon(e, number, QStringLiteral("star")));
    EXPECT_EQ(caches.folderLookup.value(number)->updatedAt(), test::at(100));
}

// The four delete combinations over: 0 > 1 > 2, with a card in each, and a
// trashed card in 0.
struct DeleteCase {
    bool deleteCards;
    bool deleteDescendants;
    QList<qint64> cardFolders;  // folders of the cards left, in card order (-1 unfiled)
    QList<qint64> removedCards; // indexes of the cards handed over for deletion
    QList<qint64> folderNumbers;
    // True when folder 1 survives and moves to the top level; false when it was removed together
    // with 0.
    bool childLifted;
};

TEST_F(FolderOperationsTest, DeleteCombinations)
{
    // Keeping cards sets them to -1, but just in the folders that go: without descendants, the
    // cards in 1 and 2 stay filed. Deleting cards hands them to the callback and leaves their
    // folder number as it was, hence 0, 0, 1, 2 in those rows.
    const std::vector<DeleteCase> cases = {
        {false, false, {-1, -1, 1, 2}, {}, {1, 2}, true},
        {true, false, {0, 0, 1, 2}, {0, 1}, {1, 2}, true},
        {false, true, {-1, -1, -1, -1}, {}, {}, false},
        {true, true, {0, 0, 1, 2}, {0, 1, 2, 3}, {}, false},
    };
    for (const auto& c : cases) {
        folders.clear();
        load({makeFolder(0), makeFolder(1, 0), makeFolder(2, 1)});
        CardList cards;
        for (qint64 folder : {0, 0, 1, 2}) {
            auto card = test::makeCard({});
            card->setFolderID(folder);
            cards.push_back(card);
        }
        // The second card in folder 0 is in the trash, which makes no difference: it is unfiled or
        // handed over like the first.
        cards[1]->setTrashedAt(test::at(1));
        QList<qint64> removed;
        auto e = edit();
        // deleteFolder does not remove cards from the list; it passes them to the callback, and
        // the deletion is left to the caller. Here their positions are recorded, so {0, 1} stands
        // for the two cards of folder 0.
        const auto outcome = FolderOperations::deleteFolder(e, cards, 0, c.deleteCards, c.deleteDescendants,
                                                            [&](const CardList& gone) {
                                                                for (const auto& card : gone)
                                                                    removed << qint64(std::find(cards.begin(), cards.end(), card) - cards.begin());
                                                            });
        rebuild();
        const std::string label = std::to_string(c.deleteCards) + "/" + std::to_string(c.deleteDescendants);
        EXPECT_TRUE(outcome.changed) << label;
        QList<qint64> cardFolders;
        for (const auto& card : cards)
            cardFolders << card->folderID();
        EXPECT_EQ(cardFolders, c.cardFolders) << label;
        EXPECT_EQ(removed, c.removedCards) << label;
        QList<qint64> numbers = test::numbersOf(folders);
        // Sorted because this check is about which folders remain, not their order in the list.
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, c.folderNumbers) << label;
        if (c.childLifted) {
            EXPECT_FALSE(caches.folderLookup.value(1)->parentFolderID()) << label;
            // Only the direct child of the deleted folder is lifted; 2 stays below 1, so the rest
            // of the branch keeps its shape.
            EXPECT_EQ(caches.folderLookup.value(2)->parentFolderID(), 1) << label;
            EXPECT_EQ(outcome.removedFolders, QSet<qint64>{0}) << label;
        } else {
            EXPECT_EQ(outcome.removedFolders, (QSet<qint64>{0, 1, 2})) << label;
        }
    }
}

TEST_F(FolderOperationsTest, DeletedFoldersLeaveTheStore)
{
    load({makeFolder(0), makeFolder(1, 0), makeFolder(5)});
    ASSERT_TRUE(context->save().ok());
    auto e = edit();
    // Works without cards and with an empty callback. Folder 1 goes along as a descendant of 0,
    // while the unrelated 5 must stay.
    FolderOperations::deleteFolder(e, {}, 0, false, true, {});
    ASSERT_TRUE(context->save().ok());
    auto stored = context->fetch<ExplorerFolder>();
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(test::numbersOf(stored.value()), (QList<qint64>{5}));

    // Folder 0 has to vanish from the lookup first. Deleting a number that no longer exists is
    // then harmless and reports no change.
    rebuild();
    auto again = edit();
    EXPECT_FALSE(FolderOperations::deleteFolder(again, {}, 0, false, false, {}).changed);
}

TEST_F(FolderOperationsTest, LiftedChildrenMergeIntoTheTopLevelByOrderIndex)
{
    // Top: 0 (index 0), 1 (index 1); 1 has children 2 (index 0), 3 (index 1).
    load({makeFolder(0, std::nullopt, 0, 0), makeFolder(1, std::nullopt, 1, 0), makeFolder(2, 1, 0, 5),
          makeFolder(3, 1, 1, 5)});
    auto e = edit();
    // Folders 2 and 3 keep their indexes 0 and 1 when they are lifted. Folder 0 also has index 0
    // and stays ahead of 2, and 3 follows with index 1, which gives 0, 2, 3.
    FolderOperations::deleteFolder(e, {}, 1, false, false, {});
    rebuild();
    EXPECT_EQ(childrenOf(std::nullopt), (QList<qint64>{0, 2, 3}));
}

TEST_F(FolderOperationsTest, MovesNeverGoIntoTheMovedSubtree)
{
    // 0 > 1 > 2, and 3 at the top.
    load({makeFolder(0, std::nullopt, 0), makeFolder(1, 0), makeFolder(2, 1), makeFolder(3, std::nullopt, 1)});
    using P = FolderDropPlacement;
    using O = FolderOperations::MoveFolderOutcome;
    // Moving 0 beside or into something within its own branch would cut that branch off from the
    // top level as a loop. Missing folders and targets are answered the same way, as unchanged
    // rather than as an error.
    const struct {
        const char* label;
        qint64 folder;
        std::optional<qint64> target;
        P placement;
    } refused[] = {
        {"after itself", 0, 0, P::after},
        {"into itself", 0, 0, P::into},
        {"before a descendant", 0, 2, P::before},
        {"into a descendant", 0, 1, P::into},
        {"unknown target", 0, 42, P::into},
        {"no target", 0, std::nullopt, P::into},
        {"unknown folder", 42, 0, P::into},
    };
    for (const auto& c : refused) {
        auto e = edit();
        EXPECT_EQ(FolderOperations::moveFolder(e, c.folder, c.target, c.placement), O::unchanged) << c.label;
        // Rebuilt from the folders themselves, so a parent or index altered by a refused move
        // would show up in the lists below.
        rebuild();
        EXPECT_EQ(childrenOf(std::nullopt), (QList<qint64>{0, 3})) << c.label;
        EXPECT_EQ(childrenOf(0), QList<qint64>{1}) << c.label;
    }
}

TEST_F(FolderOperationsTest, MovingRenumbersBothSiblingLists)
{
    // Top: 0, 1, 2; 0 has children 10, 11.
    load({makeFolder(0, std::nullopt, 0), makeFolder(1, std::nullopt, 1), makeFolder(2, std::nullopt, 2),
          makeFolder(10, 0, 0), makeFolder(11, 0, 1)});
    using P = FolderDropPlacement;
    auto e = edit();
    // The new parent is that of the target: 1 is dropped after 10, so it becomes a child of 0.
    ASSERT_EQ(FolderOperations::moveFolder(e, 1, 10, P::after), FolderOperations::MoveFolderOutcome::moved);
    rebuild();
    EXPECT_EQ(childrenOf(0), (QList<qint64>{10, 1, 11}));
    // The list that receives the folder is numbered afresh without gaps, with 11 going from index
    // 1 to 2. The list it left closes up as well: 2 goes from index 2 to 1.
    EXPECT_EQ(orderIndexesOf(0), (QList<qint64>{0, 1, 2}));
    EXPECT_EQ(childrenOf(std::nullopt), (QList<qint64>{0, 2}));
    EXPECT_EQ(orderIndexesOf(std::nullopt), (QList<qint64>{0, 1}));

    // Into its own parent: to the end of the list.
    auto again = edit();
    // Dropping a folder into the parent it already has is a real move: 10 leaves the front and
    // goes to the end.
    FolderOperations::moveFolder(again, 10, 0, P::into);
    rebuild();
    EXPECT_EQ(childrenOf(0), (QList<qint64>{1, 11, 10}));

    auto before = edit();
    FolderOperations::moveFolder(before, 2, 0, P::before);
    rebuild();
    EXPECT_EQ(childrenOf(std::nullopt), (QList<qint64>{2, 0}));
    EXPECT_EQ(caches.folderLookup.value(2)->updatedAt(), test::at(100));
}

TEST_F(FolderOperationsTest, MovesKeepTheNestingLimitCountingTheSubtree)
{
    // chain returns the number of the deepest folder. Numbers start at 0, so level 6 is folder 5
    // and level 3 is folder 2.
    const qint64 level6 = chain(0, 6);                  // 0 > 1 > 2 > 3 > 4 > 5
    const qint64 level3 = chain(20, 3, std::nullopt);   // 20 > 21 > 22 (top level)
    ASSERT_EQ(level6, 5);
    ASSERT_EQ(level3, 22);
    using O = FolderOperations::MoveFolderOutcome;
    using P = FolderDropPlacement;

    // 20 with its two levels below into level 6 would reach level 9.
    auto e = edit();
    // The whole branch is counted, not just the folder that is dragged: 20 would be at level 7 and
    // 22 at level 9. Being too deep has its own outcome, distinct from unchanged.
    EXPECT_EQ(FolderOperations::moveFolder(e, 20, 5, P::into), O::refusedTooDeep);
    EXPECT_FALSE(caches.folderLookup.value(20)->parentFolderID());
    // Into level 3 it reaches exactly 6.
    EXPECT_EQ(FolderOperations::moveFolder(e, 20, 2, P::into), O::moved);
    rebuild();
    // Folder 2 is at level 3, so 20, 21 and 22 land on levels 4, 5 and 6.
    EXPECT_EQ(FolderTree::levelOf(22, caches.folderLookup), 6);
    // A leaf beside a level-6 folder is at level 6: allowed.
    auto leaf = edit();
    // Placed after 5, folder 22 shares its parent 4 and is at level 6. Placed into 5, as tried
    // next, it would be at level 7.
    EXPECT_EQ(FolderOperations::moveFolder(leaf, 22, 5, P::after), O::moved);
    rebuild();
    auto deeper = edit();
    EXPECT_EQ(FolderOperations::moveFolder(deeper, 22, 5, P::into), O::refusedTooDeep);
}

TEST_F(FolderOperationsTest, ATreeAlreadyTooDeepCanStillBeReordered)
{
    const qint64 deepest = chain(0, 8); // older data: 8 levels
    // The deepest folder is 7 and its parent 6, so folder 100 joins 7 at level 8, already beyond
    // the limit. Index 5 sorts it behind 7 at first.
    const auto sibling = makeFolder(100, deepest - 1, 5);
    load({sibling});
    auto e = edit();
    // The parent stays the same, so the move makes nothing deeper and the limit must not block it.
    EXPECT_EQ(FolderOperations::moveFolder(e, 100, deepest, FolderDropPlacement::before),
              FolderOperations::MoveFolderOutcome::moved);
    rebuild();
    EXPECT_EQ(childrenOf(deepest - 1), (QList<qint64>{100, deepest}));
}

TEST_F(FolderOperationsTest, MoveCards)
{
    load({makeFolder(3)});
    auto filed = test::makeCard({});
    auto trashed = test::makeCard({});
    trashed->setFolderID(3);
    trashed->setTrashedAt(test::at(1));
    // An early time, so that the update to 9 further down can be seen.
    trashed->setUpdatedAt(test::at(1));
    const CardList cards = {filed, trashed};
    const QSet<QUuid> both = {filed->id(), trashed->id()};
    using O = FolderOperations::MoveCardsOutcome;

    // An empty selection is refused, as is a selection aimed at a folder that is not in the
    // lookup. In both cases the cards keep their folder.
    EXPECT_EQ(FolderOperations::moveCards(cards, {}, 3, true, caches.folderLookup, test::at(9)), O::refused);
    EXPECT_EQ(FolderOperations::moveCards(cards, both, 42, true, caches.folderLookup, test::at(9)), O::refused);
    EXPECT_EQ(filed->folderID(), -1);

    // One card that really moves is enough for changed: the trashed card is already in folder 3.
    // With the flag set to false, it also stays in the trash.
    EXPECT_EQ(FolderOperations::moveCards(cards, both, 3, false, caches.folderLookup, test::at(9)), O::changed);
    EXPECT_EQ(filed->folderID(), 3);
    EXPECT_TRUE(trashed->trashedAt());
    EXPECT_EQ(FolderOperations::moveCards(cards, both, 3, false, caches.folderLookup, test::at(9)), O::unchanged);

    // The folder stays the same, yet taking the card out of the trash counts as a change and
    // updates its time.
    EXPECT_EQ(FolderOperations::moveCards(cards, {trashed->id()}, 3, true, caches.folderLookup, test::at(9)),
              O::changed);
    EXPECT_FALSE(trashed->trashedAt());
    EXPECT_EQ(trashed->updatedAt(), test::at(9));

    // The number -1 means unfiled and is accepted although the lookup has no such folder, unlike
    // 42 above.
    EXPECT_EQ(FolderOperations::moveCards(cards, both, -1, false, caches.folderLookup, test::at(9)), O::changed);
    EXPECT_EQ(filed->folderID(), -1);
    // No target means the same as -1. Both cards are unfiled by now, so nothing changes.
    EXPECT_EQ(FolderOperations::moveCards(cards, both, std::nullopt, false, caches.folderLookup, test::at(9)),
              O::unchanged);
}

} // namespace
} // namespace quorvane
