#include "ViewModelFixture.h"
#include "viewmodels/sidebar/SidebarFacets.h"
#include "viewmodels/sidebar/SidebarFilter.h"
#include "viewmodels/sidebar/SidebarOrdering.h"

#include <QCoreApplication>
#include <QSignalSpy>

namespace quorvane::test {
namespace {

class ViewModelVisibleListsTest : public ViewModelTest {
protected:
    CardPtr card(const QString& name, double age, std::function<void(QorCard&)> setup = {})
    {
        auto made = makeCard(name, CardType::image, age);
        if (setup)
            setup(*made);
        return storeCard(made);
    }
};

TEST_F(ViewModelVisibleListsTest, BothListsHoldTheSameCardsInTheirOwnOrder)
{
    card(QStringLiteral("banana"), 30);
    card(QStringLiteral("apple"), 10);
    card(QStringLiteral("cherry"), 20);
    vm->refreshSidebarCards();
    vm->setSelectedSidebarSortField(SidebarSortField::name);
    vm->setSidebarSortDirection(SidebarSortDirection::ascending);

    EXPECT_EQ(names(vm->sidebarCards()),
              (QStringList{QStringLiteral("apple"), QStringLiteral("banana"), QStringLiteral("cherry")}));
    EXPECT_EQ(names(vm->canvasCards()),
              (QStringList{QStringLiteral("apple"), QStringLiteral("cherry"), QStringLiteral("banana")}));
}

TEST_F(ViewModelVisibleListsTest, TargetsFiltersAndSearchNarrowBothLists)
{
    storeFolder(7);
    card(QStringLiteral("in folder"), 5, [](QorCard& c) { c.setFolderID(7); });
    card(QStringLiteral("trashed"), 4, [&](QorCard& c) { c.setTrashedAt(clock.now()); });
    card(QStringLiteral("wide"), 3, [](QorCard& c) {
        c.setSourcePixelWidth(1920);
        c.setSourcePixelHeight(1080);
    });
    vm->refreshSidebarCards();

    EXPECT_EQ(vm->sidebarCards().size(), 2u);
    vm->setExplorerTarget(ExplorerTarget::folder(7));
    EXPECT_EQ(names(vm->canvasCards()), QStringList{QStringLiteral("in folder")});
    vm->setExplorerTarget(ExplorerTarget::trash());
    EXPECT_EQ(names(vm->sidebarCards()), QStringList{QStringLiteral("trashed")});
    vm->setExplorerTarget(ExplorerTarget::unfiled());
    EXPECT_EQ(names(vm->sidebarCards()), QStringList{QStringLiteral("wide")});

    vm->setExplorerTarget(ExplorerTarget::all());
    vm->setSelectedSidebarAspectRatios({QStringLiteral("16:9")});
    EXPECT_EQ(names(vm->canvasCards()), QStringList{QStringLiteral("wide")});
    vm->resetSidebarFilters();
    postSearch(QStringLiteral("FOLDER"));
    EXPECT_EQ(names(vm->sidebarCards()), QStringList{QStringLiteral("in folder")});
    EXPECT_EQ(names(vm->canvasCards()), QStringList{QStringLiteral("in folder")});
}

TEST_F(ViewModelVisibleListsTest, LockedCountCoversOnlyTheShownCards)
{
    for (int i = 0; i < 3; ++i)
        card(QStringLiteral("locked %1").arg(i), i, [](QorCard& c) { c.setIsLocked(true); });
    card(QStringLiteral("free"), 5);
    vm->refreshSidebarCards();
    EXPECT_EQ(vm->lockedCardCount(), 3);
    postSearch(QStringLiteral("locked 1"));
    EXPECT_EQ(vm->lockedCardCount(), 1);
    postSearch(QStringLiteral("free"));
    EXPECT_EQ(vm->lockedCardCount(), 0);
}

TEST_F(ViewModelVisibleListsTest, SelectionFollowsWhatIsShown)
{
    auto shown = card(QStringLiteral("shown"), 2);
    auto hidden = card(QStringLiteral("hidden"), 1);
    vm->refreshSidebarCards();
    vm->setSelectedCardIDs({shown->id(), hidden->id()});
    vm->setSelectedCardID(hidden->id());
    vm->setVisibleCardIDs({shown->id(), hidden->id()});
    vm->setPlayingCardIDs({hidden->id(), shown->id()});

    postSearch(QStringLiteral("shown"));
    EXPECT_EQ(vm->selectedCardIDs(), QSet<QUuid>{shown->id()});
    EXPECT_FALSE(vm->selectedCardID().has_value());
    EXPECT_EQ(vm->visibleCardIDs(), QSet<QUuid>{shown->id()});
    EXPECT_EQ(vm->playingCardIDs(), std::vector<QUuid>{shown->id()});
}

TEST_F(ViewModelVisibleListsTest, PreviewOfAHiddenCardClosesAfterTheRebuildNotInsideIt)
{
    auto previewed = card(QStringLiteral("previewed"), 2);
    card(QStringLiteral("other"), 1);
    vm->refreshSidebarCards();
    windowManager.previewCardID = previewed->id();

    bool closedInsideRebuild = false;
    windowManager.onClosePreview = [&] { closedInsideRebuild = vm->isRebuildingVisibleLists(); };
    postSearch(QStringLiteral("other"));
    EXPECT_EQ(windowManager.closePreviewCalls, 0);

    scheduler.runPending();
    EXPECT_EQ(windowManager.closePreviewCalls, 1);
    EXPECT_FALSE(closedInsideRebuild);
    EXPECT_FALSE(windowManager.previewCardID.has_value());
}

TEST_F(ViewModelVisibleListsTest, RebuildDuringTheCloseQuestionQueuesNoSecondQuestion)
{
    auto previewed = card(QStringLiteral("previewed"), 2);
    card(QStringLiteral("other"), 1);
    vm->refreshSidebarCards();
    windowManager.previewCardID = previewed->id();
    // While "Save Changes?" is open the search changes again, and the user cancels.
    windowManager.closesPreview = false;
    windowManager.onClosePreview = [&] { postSearch(QStringLiteral("oth")); };

    postSearch(QStringLiteral("other"));
    scheduler.runPending();
    EXPECT_EQ(windowManager.closePreviewCalls, 1);
    scheduler.runPending();
    EXPECT_EQ(windowManager.closePreviewCalls, 1);
    EXPECT_EQ(windowManager.previewCardID, previewed->id());
}

TEST_F(ViewModelVisibleListsTest, QueuedPreviewCloseIsDroppedWhenTheCardCameBack)
{
    auto previewed = card(QStringLiteral("previewed"), 2);
    vm->refreshSidebarCards();
    windowManager.previewCardID = previewed->id();
    postSearch(QStringLiteral("nothing matches"));
    postSearch(QString());
    scheduler.runPending();
    EXPECT_EQ(windowManager.closePreviewCalls, 0);
}

TEST_F(ViewModelVisibleListsTest, ARebuildAskedForFromInsideOneRunsAfterIt)
{
    card(QStringLiteral("one"), 1);
    vm->refreshSidebarCards();

    int nested = 0;
    int maxDepth = 0;
    int depth = 0;
    const auto connection = QObject::connect(vm.get(), &QuorvaneViewModel::changed, [&] {
        if (!vm->isRebuildingVisibleLists() || nested >= 1)
            return;
        ++nested;
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        vm->rebuildVisibleCardCaches();
        --depth;
    });
    vm->rebuildVisibleCardCaches();
    QObject::disconnect(connection);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(vm->sidebarCards().size(), 1u);

    // A view that asks on every publication cannot loop for ever.
    const auto greedy = QObject::connect(vm.get(), &QuorvaneViewModel::changed, [&] {
        if (vm->isRebuildingVisibleLists())
            vm->rebuildVisibleCardCaches();
    });
    vm->rebuildVisibleCardCaches();
    QObject::disconnect(greedy);
    EXPECT_FALSE(vm->isRebuildingVisibleLists());
}

TEST_F(ViewModelVisibleListsTest, FacetsNeverCountTrashedCards)
{
    card(QStringLiteral("kept"), 2, [](QorCard& c) {
        c.setSourceFileExtension(QStringLiteral("PNG"));
        c.setNote(QStringLiteral("note"));
    });
    auto trashed = card(QStringLiteral("trashed"), 1, [&](QorCard& c) {
        c.setSourceFileExtension(QStringLiteral("GIF"));
        c.setTrashedAt(clock.now());
    });
    vm->refreshSidebarCards();
    EXPECT_EQ(vm->sidebarFilterFacets().fileTypeCounts, (QHash<QString, int>{{QStringLiteral("png"), 1}}));
    EXPECT_EQ(vm->sidebarFilterFacets().notePresentCount, 1);
    EXPECT_EQ(vm->sidebarFilterFacets().noteEmptyCount, 0);

    // Passing every card still leaves the trash out.
    vm->rebuildSidebarFilterFacets(vm->allCardsCache());
    EXPECT_FALSE(vm->sidebarFilterFacets().fileTypeCounts.contains(QStringLiteral("gif")));

    // An edit of a trashed card changes no count.
    const auto before = QuorvaneViewModel::sidebarFilterFacetSnapshot(*trashed);
    trashed->setNote(QStringLiteral("now a note"));
    vm->replaceSidebarFilterFacets(*trashed, before);
    EXPECT_EQ(vm->sidebarFilterFacets().notePresentCount, 1);
}

TEST_F(ViewModelVisibleListsTest, SavedNoteMovesOneCountFromEmptyToPresent)
{
    auto edited = card(QStringLiteral("card"), 1);
    card(QStringLiteral("other"), 2);
    vm->refreshSidebarCards();
    ASSERT_EQ(vm->sidebarFilterFacets().noteEmptyCount, 2);
    const auto before = QuorvaneViewModel::sidebarFilterFacetSnapshot(*edited);
    edited->setNote(QStringLiteral("remember this"));
    vm->replaceSidebarFilterFacets(*edited, before);
    EXPECT_EQ(vm->sidebarFilterFacets().noteEmptyCount, 1);
    EXPECT_EQ(vm->sidebarFilterFacets().notePresentCount, 1);
}

// A delete of many cards, and its undo, have the counts made again on
// workers and do not wait for them: whatever comes next finds them right (a
// read, a card's edit counted in, a card inserted, the undo), and observers
// of the board hear of them once they are in.
TEST_F(ViewModelVisibleListsTest, CountsMadeOnWorkersAreRightWhateverComesNext)
{
    for (int i = 0; i < 600; ++i) {
        card(QStringLiteral("card %1").arg(i), i, [i](QorCard& c) {
            c.setSourceFileExtension(i % 3 ? QStringLiteral("PNG") : QStringLiteral("JPG"));
            c.setSourcePixelWidth(100 + i % 40);
            c.setSourcePixelHeight(80 + i % 25);
            c.setSourceFileSizeBytes(1000 + i);
            c.setNote(i % 5 == 0 ? QStringLiteral("note") : QString());
        });
    }
    vm->refreshSidebarCards();
    // The workers make nothing until the counts are read or released: each
    // step below runs while they are pending.
    vm->holdFacetCountsForTesting(true);
    // An observer that reads the counts only when that waits for nothing:
    // what it last heard must be the counts once they are in.
    std::optional<SidebarFilterFacets> heard;
    QObject::connect(vm.get(), &QuorvaneViewModel::changed, [&] {
        if (vm->facetCountsPendingForTesting())
            heard.reset();
        else
            heard = vm->sidebarFilterFacets();
    });
    const auto expected = [this] { return SidebarFacets::rebuiltSidebarFilterFacets(vm->allCardsCache()); };
    struct Next {
        const char* label;
        std::function<void(const CardList& trashed)> apply;
    };
    const std::vector<Next> nexts = {
        {"read at once", [](const CardList&) {}},
        {"a card's new note counted in",
         [this](const CardList&) {
             const CardPtr edited = vm->allCardsCache()[1];
             const auto before = QuorvaneViewModel::sidebarFilterFacetSnapshot(*edited);
             edited->setNote(edited->note().isEmpty() ? QStringLiteral("new") : QString());
             vm->replaceSidebarFilterFacets(*edited, before);
         }},
        {"a card inserted",
         [this](const CardList&) {
             auto added = makeCard(QStringLiteral("added"));
             added->setSourceFileExtension(QStringLiteral("GIF"));
             added->setSourceFileSizeBytes(77);
             vm->insertCards({added}, QStringLiteral("test"));
         }},
        {"the delete undone", [this](const CardList& trashed) { vm->restoreCardsFromTrash(trashed); }},
    };
    for (const Next& next : nexts) {
        CardList trashed;
        for (size_t i = 0; i < vm->allCardsCache().size(); i += 2) {
            if (!vm->allCardsCache()[i]->trashedAt())
                trashed.push_back(vm->allCardsCache()[i]);
        }
        vm->trashCards(trashed, std::nullopt, clock.now());
        ASSERT_TRUE(vm->facetCountsPendingForTesting()) << next.label;
        next.apply(trashed);
        EXPECT_TRUE(vm->sidebarFilterFacets() == expected()) << next.label;
        // The read waited for the workers: their announcement is queued.
        QCoreApplication::processEvents();
        EXPECT_TRUE(heard == expected()) << next.label << ": the last change heard";

        // Every card back, the workers left to finish unread: their
        // announcement alone tells the observers.
        vm->restoreCardsFromTrash(trashed);
        ASSERT_TRUE(vm->facetCountsPendingForTesting()) << next.label;
        QSignalSpy announced(vm.get(), &QuorvaneViewModel::changed);
        vm->releaseFacetCountsForTesting();
        ASSERT_TRUE(announced.wait(10000)) << next.label;
        QCoreApplication::processEvents();
        EXPECT_EQ(announced.count(), 1) << next.label;
        EXPECT_TRUE(heard == expected()) << next.label << ", then every card back";
    }
}

// Cards deleted (or restored while the Trash is shown) are taken out of the
// shown lists in place: the lists must be those made from scratch.
TEST_F(ViewModelVisibleListsTest, ListsAfterDeletesAreThoseMadeFromScratch)
{
    struct Case {
        const char* label;
        std::function<void()> show;
        QStringList removed; // one delete (or restore) per name, in turn
    };
    const std::vector<Case> cases = {
        {"a card shown under a filter", [this] { vm->setSelectedSidebarAspectRatios({QStringLiteral("16:9")}); },
         {QStringLiteral("wide apple")}},
        {"a card the filter hides", [this] { vm->setSelectedSidebarAspectRatios({QStringLiteral("16:9")}); },
         {QStringLiteral("square pear")}},
        {"a card among the search results", [this] { postSearch(QStringLiteral("apple")); },
         {QStringLiteral("green apple")}},
        {"a card the search hides", [this] { postSearch(QStringLiteral("apple")); }, {QStringLiteral("plum")}},
        {"the last card of the list", [] {}, {QStringLiteral("old plum")}},
        {"every shown card, one at a time", [this] { postSearch(QStringLiteral("plum")); },
         {QStringLiteral("plum"), QStringLiteral("old plum"), QStringLiteral("locked plum")}},
        {"a locked card", [] {}, {QStringLiteral("locked plum")}},
        {"a pinned card", [] {}, {QStringLiteral("pinned fig")}},
        {"a card of the folder shown", [this] { vm->setExplorerTarget(ExplorerTarget::folder(3)); },
         {QStringLiteral("filed apple")}},
        {"cards restored while the Trash is shown", [this] { vm->setExplorerTarget(ExplorerTarget::trash()); },
         {QStringLiteral("trashed kiwi"), QStringLiteral("trashed lime")}},
    };
    const auto fromScratch = [this] {
        const auto& lookup = vm->folderLookup();
        CardList shown = SidebarFilter::filteredCards(
            vm->allCardsCache(), vm->sortContext(), [&lookup](qint64 id) { return lookup.contains(id); },
            vm->filterCriteria(), windowManager.searchQuery);
        CardList sidebar = shown;
        SidebarOrdering::sortSidebarCards(sidebar, vm->sortContext());
        SidebarOrdering::sortCanvasCards(shown);
        return std::pair{names(sidebar), names(shown)};
    };
    int made = 0;
    for (const Case& each : cases) {
        // A board of its own for each case.
        vm.reset();
        auto opened = ModelContainer::open(path(QStringLiteral("case %1.store").arg(++made)));
        ASSERT_TRUE(opened.ok());
        container = opened.value();
        makeViewModel(container->mainContext());
        windowManager.searchQuery.clear();
        storeFolder(3);
        const auto wide = [](QorCard& c) {
            c.setSourcePixelWidth(1920);
            c.setSourcePixelHeight(1080);
        };
        const auto square = [](QorCard& c) {
            c.setSourcePixelWidth(500);
            c.setSourcePixelHeight(500);
        };
        card(QStringLiteral("wide apple"), 8, wide);
        card(QStringLiteral("green apple"), 7, wide);
        card(QStringLiteral("square pear"), 6, square);
        card(QStringLiteral("plum"), 5, square);
        card(QStringLiteral("pinned fig"), 4, [](QorCard& c) { c.setIsPinned(true); });
        card(QStringLiteral("filed apple"), 3, [](QorCard& c) { c.setFolderID(3); });
        card(QStringLiteral("locked plum"), 2, [](QorCard& c) { c.setIsLocked(true); });
        card(QStringLiteral("trashed kiwi"), 1, [this](QorCard& c) { c.setTrashedAt(clock.now()); });
        card(QStringLiteral("trashed lime"), 0.5, [this](QorCard& c) { c.setTrashedAt(clock.now()); });
        card(QStringLiteral("old plum"), 9);
        vm->refreshSidebarCards();
        vm->setSelectedSidebarSortField(SidebarSortField::name);
        vm->setSidebarSortDirection(SidebarSortDirection::descending);
        each.show();
        for (const QString& name : each.removed) {
            const auto found = std::find_if(vm->allCardsCache().begin(), vm->allCardsCache().end(),
                                            [&name](const CardPtr& c) { return c->name() == name; });
            ASSERT_NE(found, vm->allCardsCache().end()) << each.label;
            if ((*found)->trashedAt())
                vm->restoreCardsFromTrash({*found});
            else
                vm->trashCards({*found}, std::nullopt, clock.now());
            const auto [sidebar, canvas] = fromScratch();
            EXPECT_EQ(names(vm->sidebarCards()), sidebar) << each.label << ", after " << name.toStdString();
            EXPECT_EQ(names(vm->canvasCards()), canvas) << each.label << ", after " << name.toStdString();
            QStringList factNames;
            for (const SidebarCardFacts& facts : vm->sidebarCardFacts().cards) {
                const auto card = std::find_if(vm->allCardsCache().begin(), vm->allCardsCache().end(),
                                               [&facts](const CardPtr& c) { return c->id() == facts.id; });
                factNames << (card != vm->allCardsCache().end() ? (*card)->name() : QString());
            }
            EXPECT_EQ(factNames, sidebar) << each.label << ": the facts follow the cards";
            EXPECT_EQ(vm->sidebarCardFacts().checkedRevision, Record::latestRevision()) << each.label;
            const auto locked = std::count_if(vm->canvasCards().begin(), vm->canvasCards().end(),
                                              [](const CardPtr& c) { return c->isLocked(); });
            EXPECT_EQ(vm->lockedCardCount(), int(locked)) << each.label;
        }
    }
}

TEST_F(ViewModelVisibleListsTest, PresentationOrderPutsPinnedCardsFirst)
{
    auto plain = makeCard(QStringLiteral("b"));
    auto pinned = makeCard(QStringLiteral("z"));
    pinned->setIsPinned(true);
    vm->setSelectedSidebarSortField(SidebarSortField::name);
    vm->setSidebarSortDirection(SidebarSortDirection::ascending);
    const auto sorted = [&](std::optional<bool> prioritizePinned) {
        SidebarOrdering::CardList cards{plain, pinned};
        SidebarOrdering::sortSidebarCards(cards, vm->sortContext(), prioritizePinned);
        return names(cards);
    };
    const QStringList pinnedFirst{QStringLiteral("z"), QStringLiteral("b")};
    EXPECT_EQ(sorted(true), pinnedFirst);
    EXPECT_EQ(sorted(std::nullopt), pinnedFirst);
    vm->setExplorerTarget(ExplorerTarget::trash());
    EXPECT_EQ(sorted(std::nullopt), (QStringList{QStringLiteral("b"), QStringLiteral("z")}));
    EXPECT_EQ(sorted(true), pinnedFirst) << "the presentation keeps pinned cards first everywhere";
}

} // namespace
} // namespace quorvane::test
