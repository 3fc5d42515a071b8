#include "EditingFixture.h"

#include "viewmodels/actions/CardActions.h"

namespace quorvane::test {
namespace {

class CardActionsTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        notifications.addObserver(NotificationNames::selectCanvasCards, nullptr, [this](const Notification& n) {
            selections.push_back(n.object.value<QList<QUuid>>());
        });
    }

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
    CardActions::toggleGrayscale({a, b, c, video}, *vm, true);
    EXPECT_TRUE(a->isGrayscale() && b->isGrayscale() && c->isGrayscale());
    EXPECT_FALSE(video->isGrayscale());
    CardActions::toggleGrayscale({a, b, c, video}, *vm, true);
    EXPECT_FALSE(a->isGrayscale() || b->isGrayscale() || c->isGrayscale());
    EXPECT_EQ(vm->canvasHistory().undoCount(), 2);
    vm->canvasHistory().undo();
    vm->canvasHistory().undo();
    EXPECT_TRUE(b->isGrayscale());
    EXPECT_FALSE(a->isGrayscale());

    vm->setHasUnsavedChanges(false);
    CardActions::toggleGrayscale({video}, *vm, true);
    CardActions::toggleFlip({video}, *vm, CardActions::FlipOption::vertical, true);
    EXPECT_FALSE(vm->hasUnsavedChanges());
    EXPECT_EQ(vm->canvasHistory().undoCount(), 0);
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
    CardActions::toggleFlip({a, b}, *vm, CardActions::FlipOption::horizontal, true);
    EXPECT_FALSE(a->isFlippedHorizontal());
    EXPECT_TRUE(b->isFlippedHorizontal());
    vm->canvasHistory().undo();
    EXPECT_TRUE(a->isFlippedHorizontal());
    EXPECT_FALSE(b->isFlippedHorizontal());

    std::vector<QVariant> posted;
    notifications.addObserver(NotificationNames::toggleFlipVertical, nullptr,
                              [&posted](const Notification& n) { posted.push_back(n.object); });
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
    note->setParentID(h->id());
    auto loose = canvasCard(QStringLiteral("loose text"), CardType::text);
    load();
    const QDateTime first = clock.now();
    CardActions::deleteCanvasCards(canvas(), *vm, ids({g, loose}));
    for (const auto& card : {g, h, note})
        EXPECT_EQ(card->trashedAt(), first);
    EXPECT_FALSE(loose->trashedAt());
    EXPECT_EQ(sounds.played, (std::vector<SoundEffect>{SoundEffect::cardDeleted}));

    clock.advance(60);
    vm->canvasHistory().undo();
    for (const auto& card : {g, h, note})
        EXPECT_FALSE(card->trashedAt());
    EXPECT_EQ(vm->canvasCards().size(), 4u);
    vm->canvasHistory().redo();
    for (const auto& card : {g, h, note})
        EXPECT_EQ(card->trashedAt(), first);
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
    a->setParentID(b->id());
    b->setParentID(a->id());
    load();
    CardActions::deleteCanvasCards(canvas(), *vm, ids({a}));
    EXPECT_TRUE(a->trashedAt() && b->trashedAt());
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
    EXPECT_EQ(vm->canvasCards().size(), 5u);

    vm->canvasHistory().undo();
    EXPECT_FALSE(a->parentID());
    EXPECT_FALSE(b->parentID());
    EXPECT_EQ(stored(groupID), nullptr);
    EXPECT_EQ(sounds.played, (std::vector<SoundEffect>{SoundEffect::cardDeleted}));
    EXPECT_EQ(vm->canvasCards().size(), 4u);

    vm->canvasHistory().redo();
    const auto group = stored(groupID);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->typeString(), QStringLiteral("group"));
    EXPECT_EQ(a->parentID(), groupID);
    EXPECT_EQ(b->parentID(), groupID);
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
    EXPECT_EQ(vm->selectedCardID(), a->id());
    EXPECT_EQ(vm->selectedCardIDs(), ids({a}));
    EXPECT_TRUE(vm->pendingSelectionIDs().contains(a->id()));
    EXPECT_EQ(stored(g->id()), nullptr);
    EXPECT_TRUE(sounds.played.empty());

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
    EXPECT_EQ(sounds.played, (std::vector<SoundEffect>{SoundEffect::cardDeleted}));

    auto plain = canvasCard(QStringLiteral("plain"));
    load();
    CardActions::ungroupCanvasCard(plain, canvas(), *vm);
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
    EXPECT_EQ(below, (CardList{h, a, b}));
}

TEST_F(CardActionsTest, CopyHandsOverTheSelectedCardsOfEveryKind)
{
    auto text = canvasCard(QStringLiteral("t"), CardType::text);
    auto image = canvasCard(QStringLiteral("i"));
    auto other = canvasCard(QStringLiteral("o"));
    const CardList cards{text, image, other};
    CardList copied;
    CardActions::copyCanvasImages(cards, ids({image, text}), [&copied](const CardList& c) { copied = c; });
    EXPECT_EQ(copied, (CardList{text, image}));
}

} // namespace
} // namespace quorvane::test
