/*
 * Exercises groups on the canvas: walking the parent links, refitting group frames around their
 * children, creating groups, and zooming the view to a set of cards. A group is an ordinary card
 * that others name through their parent id, so nesting is built by setting ids before load().
 * Group frames do not follow their children by themselves here; a test calls a sync or batch
 * method and then compares the frames. The order of refits matters, because an outer group is
 * sized from the current frames of its inner groups. The zoom tests advance a scheduler by hand to
 * let the animation finish.
 */
#include "EditingFixture.h"

#include "viewmodels/groups/GroupHierarchy.h"
#include "viewmodels/placement/CanvasPlacement.h"

#include <cmath>
#include <numbers>

namespace quorvane::test {
namespace {

class GroupsTest : public EditingTest {
protected:
    CardPtr child(const QString& name, const CardPtr& parent, QRectF frame = {0, 0, 100, 100},
                  CardType type = CardType::image)
    {
        // The parent id is set after the card is inserted, so load() must come after this helper
        // for the view model's lists to show the nesting.
        auto card = canvasCard(name, type, frame);
        card->setParentID(parent->id());
        return card;
    }

    static QRectF frameOf(const CardPtr& card)
    {
        // This is the plain stored frame; rotation is not applied.
        return {card->positionX(), card->positionY(), card->width(), card->height()};
    }
};

TEST_F(GroupsTest, HierarchyQueriesOverNestedGroups)
{
    auto g = canvasCard(QStringLiteral("G"), CardType::group);
    auto h = child(QStringLiteral("H"), g, {0, 0, 100, 100}, CardType::group);
    auto a = child(QStringLiteral("A"), g);
    auto b = child(QStringLiteral("B"), h);
    auto top = canvasCard(QStringLiteral("top"));
    load();

    // The starting group is left out of its own descendants, and the walk goes through H to reach
    // B.
    EXPECT_EQ(vm->allDescendants(ids({g})), ids({h, a, b}));
    EXPECT_TRUE(vm->allDescendants(ids({top})).isEmpty());
    EXPECT_EQ(vm->topLevelParentID(b->id()), g->id());
    EXPECT_EQ(vm->topLevelParentID(top->id()), top->id());
    EXPECT_EQ(vm->allAncestorIDs(ids({b})), ids({h, g}));

    vm->setSelectedCardIDs(ids({g, a}));
    // A drops out because its parent G is selected too. B stays in the next check, since its
    // direct parent H is not selected; a selected grandparent is not enough.
    EXPECT_EQ(vm->rootSelectedIDs(), ids({g}));
    vm->setSelectedCardIDs(ids({g, b}));
    EXPECT_EQ(vm->rootSelectedIDs(), ids({g, b}));
}

TEST_F(GroupsTest, EveryWalkEndsOnLoopsAndSelfParents)
{
    auto a = canvasCard(QStringLiteral("A"), CardType::group);
    auto b = canvasCard(QStringLiteral("B"), CardType::group);
    auto self = canvasCard(QStringLiteral("self"), CardType::group);
    a->setParentID(b->id());
    b->setParentID(a->id());
    self->setParentID(self->id());
    load();

    // On a loop the walk comes back to where it began, so a appears among its own ancestors, and
    // below among its own descendants. The GroupHierarchy version gives a single card for the same
    // loop, and a card that is its own parent has no descendants in either.
    EXPECT_EQ(vm->allAncestorIDs(ids({a})), ids({a, b}));
    EXPECT_EQ(vm->topLevelParentID(a->id()), a->id());
    EXPECT_EQ(vm->allDescendants(ids({a})), ids({a, b}));
    EXPECT_EQ(vm->topLevelParentID(self->id()), self->id());
    EXPECT_TRUE(vm->allDescendants(ids({self})).isEmpty());
    EXPECT_EQ(GroupHierarchy::descendants(a->id(), vm->canvasCards()).size(), 1u);
    EXPECT_TRUE(GroupHierarchy::descendants(self->id(), vm->canvasCards()).empty());
    // No frame is compared here; the point is that the call returns.
    vm->updateParentGroupsBoundsBatch(ids({a, self}), 10); // ends
}

TEST_F(GroupsTest, BatchRefitGoesInnermostFirst)
{
    auto g = canvasCard(QStringLiteral("G"), CardType::group, {-1000, -1000, 1, 1});
    auto h = child(QStringLiteral("H"), g, {0, 0, 1, 1}, CardType::group);
    auto b = child(QStringLiteral("B"), h, {100, 200, 50, 40});
    load();
    vm->updateParentGroupsBoundsBatch(ids({b}), 10);
    // H wraps B with 10 on each side: 100 - 10 = 90, 200 - 10 = 190, 50 + 20 = 70, 40 + 20 = 60. G
    // then wraps the new H the same way. Had G gone first, it would have wrapped H's old 1 x 1
    // frame and ended at (-10, -10, 21, 21).
    EXPECT_EQ(frameOf(h), QRectF(90, 190, 70, 60));
    EXPECT_EQ(frameOf(g), QRectF(80, 180, 90, 80));
}

TEST_F(GroupsTest, GroupsOfTheSameLevelGoInIdentifierOrder)
{
    // G holds A directly and H, which holds B: both are level 0.
    for (int round = 0; round < 4; ++round) {
        auto g = canvasCard(QStringLiteral("G"), CardType::group, {-500, -500, 1, 1});
        auto h = child(QStringLiteral("H"), g, {0, 0, 10, 10}, CardType::group);
        auto a = child(QStringLiteral("A"), g, {0, 0, 10, 10});
        auto b = child(QStringLiteral("B"), h, {100, 100, 10, 10});
        load();
        // The tie is broken by the upper-case id text without braces, so the expected frame of G
        // has to be chosen from the ids the cards received.
        const bool gFirst = g->id().toString(QUuid::WithoutBraces).toUpper()
            < h->id().toString(QUuid::WithoutBraces).toUpper();
        vm->updateParentGroupsBoundsBatch(ids({a, b}), 1);
        EXPECT_EQ(frameOf(h), QRectF(99, 99, 12, 12));
        // G first sees H's old frame (0,0,10,10); after H it sees the new one.
        EXPECT_EQ(frameOf(g), gFirst ? QRectF(-1, -1, 12, 12) : QRectF(-1, -1, 113, 113));
        // The cards are removed and the removal is saved, so the next round's load() starts
        // without these groups.
        for (const auto& card : {g, h, a, b})
            context()->remove(card);
        saveStore();
    }
}

TEST_F(GroupsTest, AChildlessGroupAndADanglingParentKeepTheirFrames)
{
    auto empty = canvasCard(QStringLiteral("E"), CardType::group, {5, 5, 50, 50});
    auto orphan = canvasCard(QStringLiteral("orphan"));
    orphan->setParentID(QUuid::createUuid());
    load();
    // The parent id names no card, so there is no group to refit. The empty group has no children
    // to take a size from, and it keeps its frame instead of collapsing.
    vm->updateParentGroupsBoundsBatch(ids({orphan}), 10);
    vm->syncGroupBounds(empty, 10);
    EXPECT_EQ(frameOf(empty), QRectF(5, 5, 50, 50));
}

TEST_F(GroupsTest, DefaultPaddingIsTenViewPoints)
{
    auto g = canvasCard(QStringLiteral("G"), CardType::group);
    auto a = child(QStringLiteral("A"), g, {0, 0, 100, 100});
    load();
    // The padding is 10 divided by the canvas scale, so it looks equally wide at any of these
    // zooms: 10 / 2 = 5 and 10 / 0.001 = 10000.
    const std::pair<double, double> cases[] = {{2.0, 5.0}, {1.0, 10.0}, {0.001, 10000.0}};
    for (const auto& [scale, padding] : cases) {
        vm->canvasState().setCanvasScale(scale);
        EXPECT_DOUBLE_EQ(vm->defaultGroupPadding(), padding);
        vm->syncGroupBounds(g);
        EXPECT_DOUBLE_EQ(g->positionX(), -padding);
        // The frame is rebuilt from the child on each pass, so paddings do not add up: the second
        // pass gives 120, not 130.
        EXPECT_DOUBLE_EQ(g->width(), 100 + 2 * padding);
    }
}

TEST_F(GroupsTest, CreateGroupWrapsTheMembersAndRefusesTextCards)
{
    auto a = canvasCard(QStringLiteral("a"), CardType::image, {0, 0, 100, 50});
    auto b = canvasCard(QStringLiteral("b"), CardType::image, {200, 100, 100, 50});
    auto text = canvasCard(QStringLiteral("t"), CardType::text);
    a->setOrderIndex(3);
    b->setOrderIndex(7);
    load();
    // Text cards are not taken as members, which leaves a alone, and one card makes no group. The
    // refusal must also leave a without a parent.
    EXPECT_EQ(vm->createGroup({a, text}, 10), nullptr);
    EXPECT_FALSE(a->parentID());

    const auto group = vm->createGroup({a, b, text}, 10);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->typeString(), QStringLiteral("group"));
    // The new group goes one above its highest member, 7 + 1.
    EXPECT_EQ(group->orderIndex(), 8);
    EXPECT_EQ(group->groupColorHex(), QStringLiteral("#FFFFFF"));
    // The members together cover (0, 0) to (300, 150), and 10 is added on every side.
    EXPECT_EQ(frameOf(group), QRectF(-10, -10, 320, 170));
    EXPECT_EQ(a->parentID(), group->id());
    EXPECT_FALSE(text->parentID());
    EXPECT_TRUE(vm->pendingSelectionIDs().contains(group->id()));
    // The three cards plus the new group are in the cache without a reload. It also shows that the
    // refused call left no group behind.
    EXPECT_EQ(vm->allCardsCache().size(), 4u);
    EXPECT_TRUE(usageSink->signalsNamed(QStringLiteral("card_added")).empty());
}

TEST_F(GroupsTest, BoundsOfARotatedFrame)
{
    // The frame turns about its centre (50, 25), and a quarter turn swaps the sides to 50 x 100.
    // The corner is then 50 - 25 = 25 and 25 - 50 = -25.
    const QRectF turned = CanvasPlacement::boundsForRect({0, 0, 100, 50}, std::numbers::pi / 2);
    EXPECT_NEAR(turned.x(), 25, 1e-9);
    EXPECT_NEAR(turned.y(), -25, 1e-9);
    EXPECT_NEAR(turned.width(), 50, 1e-9);
    EXPECT_NEAR(turned.height(), 100, 1e-9);
}

TEST_F(GroupsTest, FitToViewTargetsTheCardsBelowTheBar)
{
    auto card = canvasCard(QStringLiteral("c"), CardType::image, {0, 0, 100, 100});
    load();
    vm->fitToView({card}, QSizeF(1000, 800));
    ASSERT_TRUE(vm->canvasState().isProgrammaticViewportAnimating());
    scheduler.advance(0.40);
    EXPECT_TRUE(vm->canvasState().isProgrammaticViewportAnimating()); // 0.42 s, the longest zoom-in
    scheduler.advance(0.05);
    EXPECT_FALSE(vm->canvasState().isProgrammaticViewportAnimating());
    // The height decides the zoom: 800 less 68 at the top and 40 at the bottom leaves 692 for a
    // card of 100. The card is then 692 wide, so centring it gives x = (1000 - 692) / 2 = 154.
    EXPECT_NEAR(vm->canvasState().canvasScale(), 6.92, 1e-9);
    EXPECT_NEAR(vm->canvasState().canvasOffset().width(), 154, 1e-9);
    EXPECT_NEAR(vm->canvasState().canvasOffset().height(), 68, 1e-9);
}

TEST_F(GroupsTest, FitToViewWithDegenerateSizes)
{
    auto line = canvasCard(QStringLiteral("line"), CardType::image, {0, 0, 0, 100});
    auto point = canvasCard(QStringLiteral("point"), CardType::image, {50, 60, 0, 0});
    load();
    struct Case {
        const char* what;
        CardList cards;
        QSizeF view;
        double scale;
        QSizeF offset;
    };
    // A zero width says nothing about the scale; both zero only centres.
    const Case cases[] = {{"zero width", {line}, {1000, 800}, 6.92, {500, 68}},
                          {"narrow view", {line}, {80, 80}, 0.001, {40, 53.95}},
                          {"point", {point}, {1000, 800}, 1.0, {450, 354}}};
    for (const auto& c : cases) {
        // The point case keeps whatever scale is set, so each case has to start from 1.0 for its
        // expected result to hold.
        vm->canvasState().setCanvasScale(1.0);
        vm->canvasState().setCanvasOffset({0, 0});
        vm->fitToView(c.cards, c.view);
        scheduler.advance(1.0);
        EXPECT_NEAR(vm->canvasState().canvasScale(), c.scale, 1e-9) << c.what;
        EXPECT_NEAR(vm->canvasState().canvasOffset().width(), c.offset.width(), 1e-9) << c.what;
        EXPECT_NEAR(vm->canvasState().canvasOffset().height(), c.offset.height(), 1e-9) << c.what;
    }
    const double before = vm->canvasState().canvasScale();
    // A view size that is not a number and an empty card list are both ignored: no animation
    // starts and the scale stays put.
    vm->fitToView({line}, QSizeF(std::nan(""), 800));
    vm->fitToView({}, QSizeF(1000, 800));
    EXPECT_FALSE(vm->canvasState().isProgrammaticViewportAnimating());
    EXPECT_EQ(vm->canvasState().canvasScale(), before);
}

} // namespace
} // namespace quorvane::test
