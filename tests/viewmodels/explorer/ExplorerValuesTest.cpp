/*
 * Checks the small value types the explorer works with: what is shown, where a dragged folder
 * lands, a request to move cards, and the list of folder icons. Most of the tests settle equality
 * and order, which callers depend on when they compare or hash these values. The icon tests cover
 * a filter with a cap, which walks the candidates in order, skips unavailable names and stops at
 * 210.
 */
#include "viewmodels/explorer/ExplorerTarget.h"
#include "viewmodels/explorer/FolderDropPlacement.h"
#include "viewmodels/explorer/FolderIconCatalog.h"
#include "viewmodels/explorer/FolderMoveRequest.h"

#include <QSet>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(ExplorerTarget, EqualityByCaseAndFolderNumber)
{
    const std::vector<ExplorerTarget> distinct = {
        ExplorerTarget::folder(3), ExplorerTarget::folder(4), ExplorerTarget::all(),
        ExplorerTarget::unfiled(), ExplorerTarget::recent(),  ExplorerTarget::trash(),
    };
    // Compares every pair in both directions and each value with itself, so an equality that
    // ignored the case or the folder number would fail.
    for (size_t i = 0; i < distinct.size(); ++i) {
        for (size_t j = 0; j < distinct.size(); ++j)
            EXPECT_EQ(distinct[i] == distinct[j], i == j) << i << " vs " << j;
    }
    EXPECT_EQ(ExplorerTarget::folder(3), ExplorerTarget::folder(3));
    EXPECT_EQ(ExplorerTarget(), ExplorerTarget::all());
    EXPECT_TRUE(ExplorerTarget::folder(0).isFolder());
    EXPECT_EQ(ExplorerTarget::folder(9).folderID(), 9);
    // Folder number 0 is an ordinary folder and must not be taken for a target without one.
    EXPECT_NE(ExplorerTarget::folder(0), ExplorerTarget::all());
}

TEST(FolderMoveRequest, EveryRequestIsNew)
{
    const QSet<QUuid> cards{QUuid::createUuid(), QUuid::createUuid()};
    const FolderMoveRequest first(cards);
    // Made from the same cards, yet unequal to the first because each request gets its own id.
    // Asking twice for the same move therefore counts as two requests.
    const FolderMoveRequest second(cards);
    EXPECT_EQ(first.cardIDs, cards);
    EXPECT_FALSE(first.id.isNull());
    EXPECT_NE(first, second);
    EXPECT_EQ(first, first);
    // The copy keeps the id and changes the cards, which shows that equality looks at both.
    FolderMoveRequest changed = first;
    changed.cardIDs.insert(QUuid::createUuid());
    EXPECT_NE(changed, first);
}

TEST(FolderDropPlacement, CasesInOrder)
{
    EXPECT_LT(int(FolderDropPlacement::before), int(FolderDropPlacement::into));
    EXPECT_LT(int(FolderDropPlacement::into), int(FolderDropPlacement::after));
    // Four entries with one repeated give a set of three.
    QSet<FolderDropPlacement> placements{FolderDropPlacement::before, FolderDropPlacement::into,
                                         FolderDropPlacement::after, FolderDropPlacement::into};
    EXPECT_EQ(placements.size(), 3);
}

TEST(FolderIconCatalog, CandidatesAreUniqueAndStartWithFolder)
{
    const QStringList& candidates = FolderIconCatalog::candidateSymbols();
    EXPECT_EQ(candidates.size(), 279);
    // Putting the names in a set drops repeats, so an equal count proves there are none.
    EXPECT_EQ(QSet<QString>(candidates.begin(), candidates.end()).size(), 279);
    EXPECT_EQ(candidates.front(), QStringLiteral("folder"));
    EXPECT_EQ(candidates.back(), QStringLiteral("cup.and.saucer.fill"));
}

TEST(FolderIconCatalog, OfferedSymbolsAreTheFirstTwoHundredTenAvailable)
{
    const QStringList& offered = FolderIconCatalog::symbols();
    ASSERT_EQ(offered.size(), 210);
    EXPECT_EQ(offered.front(), QStringLiteral("folder"));
    EXPECT_EQ(offered.back(), QStringLiteral("mappin"));
    EXPECT_FALSE(offered.contains(QStringLiteral("mappin.circle")));
    // Equal to the plain start of the candidates, so none of the first 210 is treated as
    // unavailable here.
    EXPECT_EQ(offered, FolderIconCatalog::candidateSymbols().mid(0, 210));
    // Comparing addresses shows that both calls return the same list object.
    EXPECT_EQ(&FolderIconCatalog::symbols(), &offered); // worked out once

    // Unavailable names are skipped and later candidates move up.
    const QStringList withoutFills = FolderIconCatalog::availableSymbols(
        [](const QString& name) { return !name.endsWith(QStringLiteral(".fill")); });
    // Works out the expected list separately by the same rule. If fewer than 210 names remain, mid
    // returns all of them, so the comparison holds either way.
    QStringList expected;
    for (const QString& name : FolderIconCatalog::candidateSymbols()) {
        if (!name.endsWith(QStringLiteral(".fill")))
            expected.push_back(name);
    }
    EXPECT_EQ(withoutFills, expected.mid(0, 210));
    // The second candidate ended in .fill, so the one after it moves up to index 1.
    EXPECT_EQ(withoutFills[1], QStringLiteral("folder.badge.plus"));

    // With more than enough left, the cap still applies after skipping.
    const QStringList withoutSecond = FolderIconCatalog::availableSymbols(
        [](const QString& name) { return name != QStringLiteral("folder.fill"); });
    ASSERT_EQ(withoutSecond.size(), 210);
    EXPECT_EQ(withoutSecond[1], QStringLiteral("folder.badge.plus"));
    // With one name skipped, 278 remain and the list is still cut at 210. Its last place goes to
    // the 211th candidate, the one just after "mappin".
    EXPECT_EQ(withoutSecond.back(), QStringLiteral("mappin.circle"));

    const QStringList few = FolderIconCatalog::availableSymbols(
        [](const QString& name) { return name.startsWith(QStringLiteral("tray")); });
    // Six matches give six entries in candidate order; a short list is not filled up with other
    // names.
    EXPECT_EQ(few, (QStringList{"tray", "tray.fill", "tray.2", "tray.2.fill", "tray.full", "tray.full.fill"}));
    EXPECT_TRUE(FolderIconCatalog::availableSymbols([](const QString&) { return false; }).isEmpty());
}

} // namespace
} // namespace quorvane
