/*
 * Checks the commands that act on chosen canvas cards: grayscale, flip, delete, group, ungroup and
 * copy. The usual path is to create cards, call load so the view model lists them, run a command,
 * and then step through the canvas history to see that undo and redo restore the same state.
 * Sounds, notifications and the selection are checked along the way, since a command affects more
 * than the cards. Large deletes have a fixture of their own that listens to the model context,
 * because there the number of change notices matters as much as the result.
 */
#include "EditingFixture.h"

#include "viewmodels/actions/CardActions.h"
#include "viewmodels/sidebar/SidebarOrdering.h"

namespace quorvane::test {
namespace {

class CardActionsTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        // Gathers the identifiers carried by each selection notice, so a test can check both how
        // many were posted and which cards they named.
        notifications.addObserver(NotificationNames::selectCanvasCards, nullptr, [this](const Notification& n) {
            selections.push_back(n.object.value<QList<QUuid>>());
        });
    }

    // Asks the view model again on each call, because a delete, an undo or a new explorer target
    // changes the list.
    CardList canvas() const { return vm->canvasCards(); }
    std::vector<QList<QUuid>> selections;
};

TEST_F(CardActionsTest, GrayscaleActsOnImagesOnlyAllOrNothing)
{
    auto a = canvasCard(QStringLiteral("a"));
    auto b = canvasCard(QStringLiteral("b"));
    auto c = canvasCard(QStringLiteral("c"));
    auto video = canvasCard(QStringLiteral("v"), CardType::video);
    b->setIsGrayscale(true);
    load();
    // The images start mixed, with just b gray. One image that is not gray makes the command turn
    // all three gray; the second call finds them all gray and clears them. The video in the list
    // neither changes nor affects the choice.
    CardActions::toggleGrayscale({a, b, c, video}, *vm, true);
    EXPECT_TRUE(a->isGrayscale() && b->isGrayscale() && c->isGrayscale());
    EXPECT_FALSE(video->isGrayscale());
    CardActions::toggleGrayscale({a, b, c, video}, *vm, true);
    EXPECT_FALSE(a->isGrayscale() || b->isGrayscale() || c->isGrayscale());
    EXPECT_EQ(vm->canvasHistory().undoCount(), 2);
    // The first undo makes all three gray again and the second returns to the mixed start, so b is
    // gray and a is not.
    vm->canvasHistory().undo();
    vm->canvasHistory().undo();
    EXPECT_TRUE(b->isGrayscale());
    EXPECT_FALSE(a->isGrayscale());

    vm->setHasUnsavedChanges(false);
    // Without an image in the list neither command has anything to do, so no entry is recorded and
    // the board is not marked as changed.
    CardActions::toggleGrayscale({video}, *vm, true);
    CardActions::toggleFlip({video}, *vm, CardActions::FlipOption::vertical, true);
    EXPECT_FALSE(vm->hasUnsavedChanges());
    EXPECT_EQ(vm->canvasHistory().undoCount(), 0);
    // With false as the last argument the card still changes, but no undo entry is made.
    CardActions::toggleGrayscale({a}, *vm, false);
    EXPECT_TRUE(a->isGrayscale());
    EXPECT_EQ(vm->canvasHistory().undoCount(), 0);
}

TEST_F(CardActionsTest, FlipInvertsEachCardOnItsOwn)
{
    auto a = canvasCard(QStringLiteral("a"));
    auto b = canvasCard(QStringLiteral("b"));
    a->setIsFlippedHorizontal(true);
    load();
    // One card starts flipped and the other does not, and the two swap. Grayscale would have
    // brought both to the same state.
    CardActions::toggleFlip({a, b}, *vm, CardActions::FlipOption::horizontal, true);
    EXPECT_FALSE(a->isFlippedHorizontal());
    EXPECT_TRUE(b->isFlippedHorizontal());
    vm->canvasHistory().undo();
    EXPECT_TRUE(a->isFlippedHorizontal());
    EXPECT_FALSE(b->isFlippedHorizontal());

    std::vector<QVariant> posted;
    notifications.addObserver(NotificationNames::toggleFlipVertical, nullptr,
                              [&posted](const Notification& n) { posted.push_back(n.object); });
    // This call posts a notice that carries the card's identifier as its object, so the receiver
    // can tell which card is meant.
    CardActions::perform(CardActions::FlipOption::vertical, a->id(), notifications);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].value<QUuid>(), a->id());
}

TEST_F(CardActionsTest, DeletingAGroupTrashesEverythingInsideAndUndoRestoresIt)
{
    auto g = canvasCard(QStringLiteral("G"), CardType::group);
    auto h = canvasCard(QStringLiteral("H"), CardType::group);
    h->setParentID(g->id());
    auto note = canvasCard(QStringLiteral("note"), CardType::text);
    // The note lies two levels down, in H inside G, so the delete has to go beyond direct
    // children.
    note->setParentID(h->id());
    auto loose = canvasCard(QStringLiteral("loose text"), CardType::text);
    load();
    const QDateTime first = clock.now();
    // Text chosen directly is left on the board, while the text card inside the group goes with
    // it. The whole delete plays one sound.
    CardActions::deleteCanvasCards(canvas(), *vm, ids({g, loose}));
    for (const auto& card : {g, h, note})
        EXPECT_EQ(card->trashedAt(), first);
    EXPECT_FALSE(loose->trashedAt());
    EXPECT_EQ(sounds.played, (std::vector<SoundEffect>{SoundEffect::cardDeleted}));

    // Moves the clock so that a redo using the current time would be noticed. The redo has to
    // write the first trash time again.
    clock.advance(60);
    vm->canvasHistory().undo();
    for (const auto& card : {g, h, note})
        EXPECT_FALSE(card->trashedAt());
    EXPECT_EQ(vm->canvasCards().size(), 4u);
    vm->canvasHistory().redo();
    for (const auto& card : {g, h, note})
        EXPECT_EQ(card->trashedAt(), first);
    // Still one sound: neither the undo nor the redo played another.
    EXPECT_EQ(sounds.played.size(), 1u);
}

TEST_F(CardActionsTest, DeletingOnlyTextOrAlreadyTrashedCardsRecordsNothing)
{
    auto text = canvasCard(QStringLiteral("t"), CardType::text);
    auto earlier = canvasCard(QStringLiteral("earlier"));
    earlier->setTrashedAt(clock.now().addDays(-1));
    load();
    CardActions::deleteCanvasCards(canvas(), *vm, ids({text}));
    EXPECT_FALSE(text->trashedAt());
    // The canvas list leaves trashed cards out until the trash is the target. Deleting the card
    // there must keep quiet and record nothing, as it is in the trash already.
    vm->setExplorerTarget(ExplorerTarget::trash());
    ASSERT_EQ(vm->canvasCards().size(), 1u);
    CardActions::deleteCanvasCards(vm->canvasCards(), *vm, ids({earlier}));
    EXPECT_EQ(vm->canvasHistory().undoCount(), 0);
    EXPECT_TRUE(sounds.played.empty());
}

TEST_F(CardActionsTest, DeleteEndsOnLoopsInTheLinks)
{
    auto a = canvasCard(QStringLiteral("A"), CardType::group);
    auto b = canvasCard(QStringLiteral("B"), CardType::group);
    // Each group is the other's parent, so a walk down the links that did not remember visited
    // cards would never end.
    a->setParentID(b->id());
    b->setParentID(a->id());
    load();
    CardActions::deleteCanvasCards(canvas(), *vm, ids({a}));
    EXPECT_TRUE(a->trashedAt() && b->trashedAt());
}

// A delete of many cards writes their marks as one change: one notice for
// the views, and an undo that brings back exactly the cards it took.
class LargeDeleteTest : public CardActionsTest {
protected:
    void SetUp() override
    {
        CardActionsTest::SetUp();
        // The two connections tell apart how a change is announced: this one counts notices for
        // single cards, the next keeps the set of identifiers from each joint notice. Both look at
        // the trash time alone, so other field changes do not disturb the counts.
        QObject::connect(context(), &ModelContext::recordFieldChanged, context(),
                         [this](const QUuid&, const QString&, const QString& field) {
                             if (field == QLatin1String("trashedAt"))
                                 ++oneByOne;
                         });
        QObject::connect(context(), &ModelContext::recordsFieldChanged, context(),
                         [this](const QList<QUuid>& ids, const QString&, const QString& field) {
                             if (field == QLatin1String("trashedAt"))
                                 batches.push_back(QSet<QUuid>(ids.begin(), ids.end()));
                         });
    }

    // The names of the cards the store file holds as trashed.
    QStringList storedTrashedNames()
    {
        // Opens the store file a second time, so the result shows what a save wrote and not what
        // the cards in memory hold.
        auto reopened = ModelContainer::open(path(QStringLiteral("Quorvane.store")));
        // An ASSERT cannot be used in a function that returns a value, so the failure is noted
        // here and the return below stops the function.
        EXPECT_TRUE(reopened.ok());
        if (!reopened.ok())
            return {};
        FetchDescriptor<QorCard> trashed;
        trashed.predicate = [](const QorCard& card) { return card.trashedAt().has_value(); };
        QStringList out = names(reopened.value()->mainContext()->fetch(trashed).valueOr({}));
        // Sorted so that the comparison does not depend on the order in which the fetch returns
        // the cards.
        out.sort();
        return out;
    }

    // Works on a copy, so the caller's list keeps its order.
    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }

    // `count` plain cards named p00, p01, ..., a locked card and a group
    // with a card inside.
    struct Board {
        CardList plain;
        QStringList plainNames;
        CardPtr locked;
        CardPtr group;
        CardPtr inside;
    };
    Board plainLockedAndGrouped(int count)
    {
        Board board;
        for (int i = 0; i < count; ++i) {
            // Pads the number to two digits, so 7 gives "p07" and names sort in the order of their
            // numbers up to 99.
            board.plainNames << QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0'));
            board.plain.push_back(canvasCard(board.plainNames.back()));
        }
        board.locked = canvasCard(QStringLiteral("locked"));
        board.locked->setIsLocked(true);
        board.group = canvasCard(QStringLiteral("group"), CardType::group);
        board.inside = canvasCard(QStringLiteral("inside"));
        board.inside->setParentID(board.group->id());
        return board;
    }

    // Neither this count nor the batches are emptied between a delete and its undo, so a test has
    // to allow for what came before.
    int oneByOne = 0;
    std::vector<QSet<QUuid>> batches;
};

TEST_F(LargeDeleteTest, EveryTopLevelCardGoesAsOneChangeAndComesBackExactly)
{
    // Five cards above the large-delete count, so the delete is large even before the group is
    // added.
    const auto [plain, plainNames, locked, group, inside] =
        plainLockedAndGrouped(int(CardActions::largeDeleteCount) + 5);
    auto lockedInside = canvasCard(QStringLiteral("locked inside"));
    // A locked card at the top level stays, but this one lies in a group that goes, so it goes
    // too.
    lockedInside->setParentID(group->id());
    lockedInside->setIsLocked(true);
    auto note = canvasCard(QStringLiteral("note"), CardType::text);
    auto earlier = canvasCard(QStringLiteral("earlier"));
    const QDateTime earlierAt = clock.now().addDays(-1);
    earlier->setTrashedAt(earlierAt);
    load();
    oneByOne = 0; // what the delete announces only
    // Two cards that are about to go are selected, so the empty selection checked later is the
    // work of the delete.
    vm->setSelectedCardIDs(ids({plain.front(), group}));
    // Gives the delete a time of its own, by which the cards it took can be picked out below.
    clock.advance(5);
    const QDateTime when = clock.now();

    CardActions::deleteEveryTopLevelCanvasCard(canvas(), *vm);

    // What Select All takes goes, a group with everything in it, locked or not.
    const QStringList gone = sorted(plainNames + QStringList{QStringLiteral("group"), QStringLiteral("inside"),
                                                             QStringLiteral("locked inside")});
    QStringList trashedNow;
    for (const auto& card : vm->allCardsCache()) {
        if (card->trashedAt() == when)
            trashedNow << card->name();
    }
    EXPECT_EQ(sorted(trashedNow), gone);
    EXPECT_FALSE(locked->trashedAt());
    EXPECT_FALSE(note->trashedAt());
    EXPECT_EQ(earlier->trashedAt(), earlierAt);
    EXPECT_EQ(sorted(names(canvas())), sorted({QStringLiteral("locked"), QStringLiteral("note")}));
    EXPECT_TRUE(vm->selectedCardIDs().isEmpty());
    EXPECT_EQ(oneByOne, 0);
    ASSERT_EQ(batches.size(), 1u);
    // The single notice names the plain cards and three more: the group and the two cards inside
    // it.
    EXPECT_EQ(batches.front().size(), gone.size());
    EXPECT_EQ(sounds.played, (std::vector<SoundEffect>{SoundEffect::cardDeleted}));
    // The next save holds every mark.
    ASSERT_TRUE(vm->saveNow());
    EXPECT_EQ(storedTrashedNames(), sorted(gone + QStringList{QStringLiteral("earlier")}));

    // Undo must clear just the marks this delete made. The card trashed a day earlier keeps its
    // time and stays out of the canvas.
    vm->canvasHistory().undo();
    EXPECT_EQ(sorted(names(canvas())), sorted(plainNames + QStringList{QStringLiteral("locked"),
                                                                       QStringLiteral("group"),
                                                                       QStringLiteral("inside"),
                                                                       QStringLiteral("locked inside"),
                                                                       QStringLiteral("note")}));
    EXPECT_EQ(earlier->trashedAt(), earlierAt);
    EXPECT_EQ(oneByOne, 0);
    ASSERT_EQ(batches.size(), 2u);
    // The undo is announced as one change too, for the same set of cards.
    EXPECT_EQ(batches.back(), batches.front());
    ASSERT_TRUE(vm->saveNow());
    EXPECT_EQ(storedTrashedNames(), QStringList{QStringLiteral("earlier")});

    vm->canvasHistory().redo();
    EXPECT_EQ(sorted(names(canvas())), sorted({QStringLiteral("locked"), QStringLiteral("note")}));
    // Redo writes the time of the first delete again.
    EXPECT_EQ(group->trashedAt(), when);
}

TEST_F(LargeDeleteTest, CardsWrittenJustBeforeComeBackInTheirPlaces)
{
    CardList plain;
    for (int i = 0; i < int(CardActions::largeDeleteCount) + 20; ++i)
        plain.push_back(canvasCard(QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0'))));
    load();
    // The board's own cards from here on.
    for (CardPtr& card : plain)
        card = stored(card->id());
    // The lists as a sort of every card outside the trash makes them.
    const auto sortedAfresh = [this] {
        // The copy for the canvas is made before the sidebar sort runs, so both sorts start from
        // the same order and neither result leans on the other.
        CardList shown;
        std::copy_if(vm->allCardsCache().begin(), vm->allCardsCache().end(), std::back_inserter(shown),
                     [](const CardPtr& card) { return !card->trashedAt(); });
        CardList canvasCards = shown;
        SidebarOrdering::sortSidebarCards(shown, vm->sortContext());
        SidebarOrdering::sortCanvasCards(canvasCards);
        return std::make_pair(names(shown), names(canvasCards));
    };
    for (const SidebarSortField field : {SidebarSortField::name, SidebarSortField::importedDate}) {
        SCOPED_TRACE(int(field));
        vm->setSelectedSidebarSortField(field);
        // Going to the trash and back makes the view model build its lists under the chosen sort
        // field before the writes below.
        vm->setExplorerTarget(ExplorerTarget::trash());
        vm->setExplorerTarget(ExplorerTarget::all());
        // Written after the lists were made: one card moves to the front of
        // the order by name, one is pinned, one locked (it stays).
        plain[10]->setName(field == SidebarSortField::name ? QStringLiteral("a first") : QStringLiteral("p010"));
        // The two rounds use opposite values: the pin is set in the first and taken off in the
        // second, as the name is changed and then put back. Each round thus has a change the lists
        // have not yet taken in.
        plain[11]->setIsPinned(field == SidebarSortField::name);
        plain[12]->setIsLocked(true);

        CardActions::deleteEveryTopLevelCanvasCard(canvas(), *vm);
        EXPECT_EQ(names(canvas()), QStringList{QStringLiteral("p012")});
        vm->canvasHistory().undo();

        // The expected order is worked out after the undo from the cards as they are now. An undo
        // that just put the old lists back would leave the renamed or pinned card in its former
        // place.
        const auto [sidebarOrder, canvasOrder] = sortedAfresh();
        EXPECT_EQ(names(vm->sidebarCards()), sidebarOrder);
        EXPECT_EQ(names(canvas()), canvasOrder);
        // Unlocked again so that the next round also starts with a card that becomes locked after
        // the lists are made.
        plain[12]->setIsLocked(false);
    }
}

TEST_F(LargeDeleteTest, ACardChosenTwiceIsTrashedAndBroughtBackOnce)
{
    auto group = canvasCard(QStringLiteral("group"), CardType::group);
    auto inside = canvasCard(QStringLiteral("inside"));
    inside->setParentID(group->id());
    // The inner card is reached twice, once as a chosen card and once through its group.
    QSet<QUuid> chosen = ids({group, inside});
    for (int i = 0; i < int(CardActions::largeDeleteCount); ++i)
        chosen.insert(canvasCard(QStringLiteral("p%1").arg(i))->id());
    auto stays = canvasCard(QStringLiteral("stays"));
    load();
    vm->setSelectedCardIDs(chosen);

    CardActions::deleteCanvasCards(canvas(), *vm, chosen);

    EXPECT_EQ(names(canvas()), QStringList{QStringLiteral("stays")});
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches.front(), chosen);
    EXPECT_TRUE(vm->selectedCardIDs().isEmpty());
    vm->canvasHistory().undo();
    // The batches are sets, so a card handled twice would not show in them. This count would show
    // it, as it allows for the chosen cards and the one that stayed, with no double.
    EXPECT_EQ(int(canvas().size()), chosen.size() + 1);
    EXPECT_FALSE(inside->trashedAt());
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches.back(), chosen);
    EXPECT_EQ(oneByOne, 0);
}

TEST_F(LargeDeleteTest, RoundsInTheMemoryMadeReadyWhileIdleBringBackExactlyTheirCards)
{
    vm->setTrashRoomFromForTesting(1);
    const auto [plain, plainNames, locked, group, inside] =
        plainLockedAndGrouped(int(CardActions::largeDeleteCount) * 2);
    auto earlier = canvasCard(QStringLiteral("earlier"));
    earlier->setTrashedAt(clock.now().addDays(-1));
    load();
    oneByOne = 0; // what the deletes announce only
    // Kept in the order shown, not sorted, so each undo has to restore the places of the cards as
    // well as the cards themselves.
    const QStringList shown = names(canvas());
    const QStringList gone = sorted(plainNames + QStringList{QStringLiteral("group"), QStringLiteral("inside")});

    // Repeated so that anything left over from one round's delete would show up as a wrong card in
    // the next.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        scheduler.advance(1); // idle: the room is made ready
        // Without room made ready beforehand the round would not test what it is meant to, so the
        // test stops here.
        ASSERT_GT(vm->trashRoom().held.room(), 0u);
        // The list grows over the rounds, so the checks count from here. In the second round it
        // starts at 2, the delete makes it 3 and the undo 4.
        const size_t batchesBefore = batches.size();

        CardActions::deleteEveryTopLevelCanvasCard(canvas(), *vm);
        EXPECT_EQ(names(canvas()), QStringList{QStringLiteral("locked")});
        ASSERT_EQ(batches.size(), batchesBefore + 1);
        EXPECT_EQ(batches.back().size(), gone.size());
        ASSERT_TRUE(vm->saveNow());
        EXPECT_EQ(storedTrashedNames(), sorted(gone + QStringList{QStringLiteral("earlier")}));

        vm->canvasHistory().undo();
        EXPECT_EQ(names(canvas()), shown);
        ASSERT_EQ(batches.size(), batchesBefore + 2);
        EXPECT_EQ(batches.back(), batches[batchesBefore]);
        // Done after the batch checks of the round, because a redo and another undo would upset
        // their counts.
        if (round == 2) {
            vm->canvasHistory().redo();
            EXPECT_EQ(names(canvas()), QStringList{QStringLiteral("locked")});
            vm->canvasHistory().undo();
            EXPECT_EQ(names(canvas()), shown);
        }
        ASSERT_TRUE(vm->saveNow());
        EXPECT_EQ(storedTrashedNames(), QStringList{QStringLiteral("earlier")});
    }
    EXPECT_EQ(oneByOne, 0);

    // A small delete leaves the room made for a large one to it.
    scheduler.advance(1);
    const size_t room = vm->trashRoom().held.room();
    // Deletes a single card, far below the large-delete count. The room must have the same size
    // afterwards, and the undo must work without it.
    CardActions::deleteCanvasCards(canvas(), *vm, ids({plain[3]}));
    EXPECT_EQ(vm->trashRoom().held.room(), room);
    vm->canvasHistory().undo();
    EXPECT_EQ(names(canvas()), shown);
}

TEST_F(LargeDeleteTest, UndoLeavesCardsTrashedBeforeInTheTrash)
{
    // A list that holds cards in the trash already, among others (as the
    // Trash view's cards and a caller's own list may).
    auto earlier = canvasCard(QStringLiteral("earlier"));
    const QDateTime earlierAt = clock.now().addDays(-1);
    earlier->setTrashedAt(earlierAt);
    CardList cards{earlier};
    for (int i = 0; i < int(CardActions::largeDeleteCount); ++i)
        cards.push_back(canvasCard(QStringLiteral("p%1").arg(i)));
    load();
    // Swaps the handles for the stored cards, so that the list passed to the delete and the checks
    // below look at the same objects.
    for (CardPtr& card : cards)
        card = stored(card->id());
    QSet<QUuid> chosen;
    for (const auto& card : cards)
        chosen.insert(card->id());
    clock.advance(5);
    const QDateTime when = clock.now();

    // Passes the test's own list, because the canvas list would leave out the card that is already
    // trashed.
    CardActions::deleteCanvasCards(cards, *vm, chosen);
    EXPECT_EQ(cards.front()->trashedAt(), earlierAt);
    EXPECT_TRUE(std::all_of(cards.begin() + 1, cards.end(),
                            [&when](const CardPtr& card) { return card->trashedAt() == when; }));
    ASSERT_EQ(batches.size(), 1u);
    // The earlier card was chosen as well but gets no new mark, so the notice names one card fewer
    // than the list holds.
    EXPECT_EQ(int(batches.front().size()), int(cards.size()) - 1);

    vm->canvasHistory().undo();
    // Had the delete counted this card as its own, the undo would have cleared its mark and put it
    // back on the board.
    EXPECT_EQ(cards.front()->trashedAt(), earlierAt);
    EXPECT_TRUE(std::none_of(cards.begin() + 1, cards.end(),
                             [](const CardPtr& card) { return card->trashedAt().has_value(); }));
    ASSERT_TRUE(vm->saveNow());
    EXPECT_EQ(storedTrashedNames(), QStringList{QStringLiteral("earlier")});
}

TEST_F(CardActionsTest, GroupingSelectsTheGroupAndUndoRedoKeepItsIdentifier)
{
    auto a = canvasCard(QStringLiteral("a"), CardType::image, {0, 0, 100, 100});
    auto b = canvasCard(QStringLiteral("b"), CardType::image, {200, 0, 100, 100});
    auto inner = canvasCard(QStringLiteral("inner"));
    auto other = canvasCard(QStringLiteral("other"), CardType::group);
    inner->setParentID(other->id());
    a->setIsPinned(true);
    load();
    // One card is at the top level and the other sits in a group, so they have no common parent.
    // The command refuses: it records no entry and, as the count of notices below shows, posts no
    // selection.
    CardActions::groupCanvasCards(canvas(), ids({a, inner}), *vm, 10);
    EXPECT_EQ(vm->canvasHistory().undoCount(), 0);

    CardActions::groupCanvasCards(canvas(), ids({a, b}), *vm, 10);
    ASSERT_TRUE(a->parentID().has_value());
    const QUuid groupID = *a->parentID();
    EXPECT_EQ(b->parentID(), groupID);
    EXPECT_EQ(vm->selectedCardIDs(), QSet<QUuid>{groupID});
    EXPECT_EQ(vm->selectedCardID(), groupID);
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0], QList<QUuid>{groupID});
    // Counts the two grouped cards, the inner card, its own group and the new group.
    EXPECT_EQ(vm->canvasCards().size(), 5u);

    // Undoing a grouping removes the group card itself from the store, which is also where the one
    // delete sound comes from.
    vm->canvasHistory().undo();
    EXPECT_FALSE(a->parentID());
    EXPECT_FALSE(b->parentID());
    EXPECT_EQ(stored(groupID), nullptr);
    EXPECT_EQ(sounds.played, (std::vector<SoundEffect>{SoundEffect::cardDeleted}));
    EXPECT_EQ(vm->canvasCards().size(), 4u);

    vm->canvasHistory().redo();
    // Looked up again, because the undo removed the earlier group. The redo has to build it under
    // the same identifier, or the children would point to nothing.
    const auto group = stored(groupID);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->typeString(), QStringLiteral("group"));
    EXPECT_EQ(a->parentID(), groupID);
    EXPECT_EQ(b->parentID(), groupID);
    // The cards span 0 to 300 across, and the margin of 10 is added on both sides: 300 + 20 = 320.
    EXPECT_EQ(group->width(), 320);
    ASSERT_TRUE(vm->saveNow());
    EXPECT_EQ(storedCount<QorCard>(), 5);
}

TEST_F(CardActionsTest, ACardWhoseGroupWasRemovedCanBeGroupedAgain)
{
    auto gone = canvasCard(QStringLiteral("gone"), CardType::group);
    auto a = canvasCard(QStringLiteral("a"));
    auto b = canvasCard(QStringLiteral("b"));
    a->setParentID(gone->id());
    b->setParentID(b->id()); // damaged: its own parent
    load();
    vm->permanentlyRemoveCards({gone});
    // One card names a removed group and the other names itself. Taken literally these are
    // different parents, which would block grouping, so links that lead to no other card have to
    // count as no parent.
    CardActions::groupCanvasCards(canvas(), ids({a, b}), *vm, 10);
    ASSERT_TRUE(a->parentID().has_value());
    EXPECT_NE(*a->parentID(), gone->id());
    EXPECT_EQ(a->parentID(), b->parentID());
}

TEST_F(CardActionsTest, UngroupSelectsTheChildrenAndUndoBringsTheGroupBack)
{
    auto g = canvasCard(QStringLiteral("G"), CardType::group, {-10, -10, 220, 120});
    g->setGroupColorHex(QStringLiteral("#FF0000"));
    auto a = canvasCard(QStringLiteral("a"));
    a->setParentID(g->id());
    load();
    CardActions::ungroupCanvasCard(g, canvas(), *vm);
    EXPECT_FALSE(a->parentID());
    // With one child freed, that child becomes the single selection as well as the whole selected
    // set.
    EXPECT_EQ(vm->selectedCardID(), a->id());
    EXPECT_EQ(vm->selectedCardIDs(), ids({a}));
    EXPECT_TRUE(vm->pendingSelectionIDs().contains(a->id()));
    EXPECT_EQ(stored(g->id()), nullptr);
    EXPECT_TRUE(sounds.played.empty());

    // Saves the removal first, so the undo has to restore a group that is gone from the store too,
    // with its color and width.
    ASSERT_TRUE(vm->saveNow());
    vm->canvasHistory().undo();
    const auto group = stored(g->id());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->groupColorHex(), QStringLiteral("#FF0000"));
    EXPECT_EQ(group->width(), 220);
    EXPECT_EQ(a->parentID(), g->id());
    vm->canvasHistory().redo();
    EXPECT_EQ(stored(g->id()), nullptr);
    EXPECT_FALSE(a->parentID());
    // The ungroup itself was silent. By the end of the undo and redo, one delete sound has been
    // played.
    EXPECT_EQ(sounds.played, (std::vector<SoundEffect>{SoundEffect::cardDeleted}));

    auto plain = canvasCard(QStringLiteral("plain"));
    load();
    CardActions::ungroupCanvasCard(plain, canvas(), *vm);
    // A card that is not a group is left alone. The one entry counted here is the earlier ungroup,
    // which the redo put back on the undo side.
    EXPECT_EQ(vm->canvasHistory().undoCount(), 1);
}

TEST_F(CardActionsTest, UngroupingTwoChildrenLeavesNoSingleSelection)
{
    auto g = canvasCard(QStringLiteral("G"), CardType::group);
    auto a = canvasCard(QStringLiteral("a"));
    auto b = canvasCard(QStringLiteral("b"));
    a->setParentID(g->id());
    b->setParentID(g->id());
    load();
    // Selects the group first, so that the empty single selection below comes from the ungroup and
    // not from the start.
    vm->setSelectedCardID(g->id());
    CardActions::ungroupCanvasCard(g, canvas(), *vm);
    EXPECT_FALSE(vm->selectedCardID());
    EXPECT_EQ(vm->selectedCardIDs(), ids({a, b}));
}

TEST_F(CardActionsTest, DescendantsComeLevelByLevel)
{
    auto g = canvasCard(QStringLiteral("G"), CardType::group);
    auto h = canvasCard(QStringLiteral("H"), CardType::group);
    auto a = canvasCard(QStringLiteral("a"));
    auto b = canvasCard(QStringLiteral("b"));
    h->setParentID(g->id());
    a->setParentID(g->id());
    b->setParentID(h->id());
    const CardList cards{g, h, a, b};
    const CardList below = CardActions::descendants(g->id(), cards);
    // G holds H and a, and H holds b. Going level by level gives H, a, b, while following each
    // branch to its end would give H, b, a.
    EXPECT_EQ(below, (CardList{h, a, b}));
}

TEST_F(CardActionsTest, CopyHandsOverTheSelectedCardsOfEveryKind)
{
    auto text = canvasCard(QStringLiteral("t"), CardType::text);
    auto image = canvasCard(QStringLiteral("i"));
    auto other = canvasCard(QStringLiteral("o"));
    const CardList cards{text, image, other};
    CardList copied;
    // The result follows the order of the card list, text before image, because a set of
    // identifiers has no order to give. The text card is included, and the card that was not
    // chosen is left out.
    CardActions::copyCanvasImages(cards, ids({image, text}), [&copied](const CardList& c) { copied = c; });
    EXPECT_EQ(copied, (CardList{text, image}));
}

} // namespace
} // namespace quorvane::test
