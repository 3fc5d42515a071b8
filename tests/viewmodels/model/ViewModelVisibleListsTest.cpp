/*
 * Checks how the view model rebuilds the sidebar and canvas lists and the filter counts that go
 * with them. A change of target, filter, sort or search leads to a rebuild, which narrows both
 * lists alike and drops hidden cards from the selection. Closing the preview of a hidden card is
 * queued on the scheduler, so tests call runPending before expecting it. Filter counts are either
 * made again from the cards or adjusted for one card from a snapshot taken before its edit. Tests
 * with many cards compare them with a fresh count.
 */
#include "ViewModelFixture.h"
#include "support/HeldToOneCore.h"
#include "viewmodels/sidebar/SidebarFacets.h"
#include "viewmodels/sidebar/SidebarOrdering.h"

namespace quorvane::test {
namespace {

class ViewModelVisibleListsTest : public ViewModelTest {
protected:
    // The setup runs before the card is stored, so the stored card already carries its changes. A
    // larger age means an older card, which decides the canvas order.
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
    // The sort by name affects the sidebar alone. The canvas stays newest first, by the ages 10,
    // 20 and 30.
    EXPECT_EQ(names(vm->canvasCards()),
              (QStringList{QStringLiteral("apple"), QStringLiteral("cherry"), QStringLiteral("banana")}));
}

TEST_F(ViewModelVisibleListsTest, TargetsFiltersAndSearchNarrowBothLists)
{
    // The folder has to exist before setExplorerTarget is given it; assignExplorerTarget is the
    // call that skips this validation.
    storeFolder(7);
    card(QStringLiteral("in folder"), 5, [](QorCard& c) { c.setFolderID(7); });
    card(QStringLiteral("trashed"), 4, [&](QorCard& c) { c.setTrashedAt(clock.now()); });
    card(QStringLiteral("wide"), 3, [](QorCard& c) {
        c.setSourcePixelWidth(1920);
        c.setSourcePixelHeight(1080);
    });
    vm->refreshSidebarCards();

    // Three cards are stored, but the target "all" leaves out the trashed one.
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
    // The aspect ratio filter would hide "in folder", so it is lifted before the search is tried.
    // The upper-case query shows that matching ignores case.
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
    // The single selection was the hidden card. It is cleared, not moved to the card that is still
    // shown.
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
    // Records whether the close arrives during a rebuild. Closing can ask the user a question and
    // change the search again, so it must wait until the lists are complete.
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
    // The query "oth" still matches "other" and hides the previewed card, so this rebuild has the
    // same reason to close the preview while the first close is still being answered. Without a
    // guard, the second runPending would ask again.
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
    // The empty query brings the card back while the close is still queued. The close therefore
    // has to check again when it runs, not rely on what held when it was queued.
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
    // Signals sent during a rebuild are the way in: the first one asks for another rebuild from
    // inside. The limit on nested keeps the handler from asking again when that second rebuild
    // signals in turn.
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
    // The handler refers to local variables by reference, and the view model outlives this test
    // body, so the connection is cut here.
    QObject::disconnect(connection);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(vm->sidebarCards().size(), 1u);

    // A view that asks on every publication cannot loop for ever.
    const auto greedy = QObject::connect(vm.get(), &QuorvaneViewModel::changed, [&] {
        // Unlike the handler above, this one has no limit of its own, so the call below returns
        // only if the view model itself bounds the repeated rebuilds.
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
    // The extension was set as "PNG" but is counted under "png", so lookups in the counts need
    // lower case.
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
    // Both cards began with empty notes. The old snapshot takes one away from the empty count and
    // the card's present state adds one to the other, so 2 and 0 become 1 and 1.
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
    // On one core the workers seldom end before the delete does.
    test::HeldToOneCore held;
    // The remainders spread the cards over many different counts: 200 are JPG and 400 PNG, 120
    // have a note, and the file sizes all differ. A card missed or counted twice then shows up in
    // the comparison.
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
    SidebarFilterFacets heard;
    QObject::connect(vm.get(), &QuorvaneViewModel::changed, [&] { heard = vm->sidebarFilterFacets(); });
    // The reference is counted from scratch at the time of the call, so it follows the edits,
    // inserts and restores made since.
    const auto expected = [this] { return SidebarFacets::rebuiltSidebarFilterFacets(vm->allCardsCache()); };
    struct Next {
        const char* label;
        std::function<void(const CardList& trashed)> apply;
    };
    // These steps run between the delete and the first read of the counts, when the workers may
    // still be busy with the state before the step.
    const std::vector<Next> nexts = {
        {"read at once", [](const CardList&) {}},
        {"a card's new note counted in",
         [this](const CardList&) {
             const CardPtr edited = vm->allCardsCache()[1];
             const auto before = QuorvaneViewModel::sidebarFilterFacetSnapshot(*edited);
             // The note is switched between empty and filled, so the edit changes the counts
             // whichever state the card was in.
             edited->setNote(edited->note().isEmpty() ? QStringLiteral("new") : QString());
             vm->replaceSidebarFilterFacets(*edited, before);
         }},
        {"a card inserted",
         [this](const CardList&) {
             auto added = makeCard(QStringLiteral("added"));
             // None of the 600 cards is a GIF, so a lost insert would leave this type out of the
             // counts. The card stays for the pass after it.
             added->setSourceFileExtension(QStringLiteral("GIF"));
             added->setSourceFileSizeBytes(77);
             vm->insertCards({added}, QStringLiteral("test"));
         }},
        {"the delete undone", [this](const CardList& trashed) { vm->restoreCardsFromTrash(trashed); }},
    };
    for (const Next& next : nexts) {
        CardList trashed;
        // Takes the cards at even positions, 300 of the first 600, skipping those already in the
        // trash so that the later restore brings back just what this pass deleted.
        for (size_t i = 0; i < vm->allCardsCache().size(); i += 2) {
            if (!vm->allCardsCache()[i]->trashedAt())
                trashed.push_back(vm->allCardsCache()[i]);
        }
        vm->trashCards(trashed, std::nullopt, clock.now());
        next.apply(trashed);
        // Read before the scheduler moves, so the getter itself has to give finished counts and
        // cannot lean on a queued step.
        EXPECT_TRUE(vm->sidebarFilterFacets() == expected()) << next.label;
        scheduler.advance(0.01);
        // The scheduler was advanced first because observers may hear of the finished counts later
        // than a direct read does.
        EXPECT_TRUE(heard == expected()) << next.label << ": the last change heard";
        // In the last pass the cards are already back, so this also shows that restoring them
        // twice does not count them twice.
        vm->restoreCardsFromTrash(trashed);
        scheduler.advance(0.01);
        EXPECT_TRUE(vm->sidebarFilterFacets() == expected()) << next.label << ", then every card back";
    }
}

TEST_F(ViewModelVisibleListsTest, PresentationOrderPutsPinnedCardsFirst)
{
    auto plain = makeCard(QStringLiteral("b"));
    auto pinned = makeCard(QStringLiteral("z"));
    pinned->setIsPinned(true);
    vm->setSelectedSidebarSortField(SidebarSortField::name);
    vm->setSidebarSortDirection(SidebarSortDirection::ascending);
    // Sorts two loose cards with the view model's present settings; the context is fetched anew
    // for each call, so a change of target takes effect. By name "b" comes before "z", so "z" can
    // lead only because it is pinned.
    const auto sorted = [&](std::optional<bool> prioritizePinned) {
        SidebarOrdering::CardList cards{plain, pinned};
        SidebarOrdering::sortSidebarCards(cards, vm->sortContext(), prioritizePinned);
        return names(cards);
    };
    const QStringList pinnedFirst{QStringLiteral("z"), QStringLiteral("b")};
    EXPECT_EQ(sorted(true), pinnedFirst);
    EXPECT_EQ(sorted(std::nullopt), pinnedFirst);
    vm->setExplorerTarget(ExplorerTarget::trash());
    // Without an explicit choice the target decides: pinned cards lead in the normal view, but in
    // the trash the plain name order applies. Passing true overrides that.
    EXPECT_EQ(sorted(std::nullopt), (QStringList{QStringLiteral("b"), QStringLiteral("z")}));
    EXPECT_EQ(sorted(true), pinnedFirst) << "the presentation keeps pinned cards first everywhere";
}

} // namespace
} // namespace quorvane::test
