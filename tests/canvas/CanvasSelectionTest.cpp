/*
 * Checks which cards may be selected, how an existing selection is trimmed to those, and which
 * rectangle encloses it. The cards are built in memory by one helper, and they are told apart by
 * the id each card carries.
 */
#include "canvas/CanvasSelection.h"

#include "models/QorCard.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// The defaults describe an unlocked, unrotated card of 100 x 50, so a test names only what it is
// about. The rotation is in radians.
std::shared_ptr<QorCard> selectionCard(const QString& kind, bool locked = false, QRectF frame = {0, 0, 100, 50},
                                       double rotation = 0)
{
    auto card = std::make_shared<QorCard>();
    card->setTypeString(kind);
    card->setIsLocked(locked);
    card->setPositionX(frame.x());
    card->setPositionY(frame.y());
    card->setWidth(frame.width());
    card->setHeight(frame.height());
    card->setRotation(rotation);
    return card;
}

TEST(CanvasSelection, OnlyUnlockedCardsOfTheFiveKindsAreSelectable)
{
    for (const char* kind : {"image", "comment", "video", "group", "palette"}) {
        EXPECT_TRUE(CanvasSelection::isSelectable(*selectionCard(QString::fromLatin1(kind)), false)) << kind;
        EXPECT_FALSE(CanvasSelection::isSelectable(*selectionCard(QString::fromLatin1(kind), true), false)) << kind;
        // The second argument overrules the card: when it is true, even an unlocked card of a
        // permitted kind is refused.
        EXPECT_FALSE(CanvasSelection::isSelectable(*selectionCard(QString::fromLatin1(kind)), true)) << kind;
    }
    for (const char* kind : {"text", "webpage", ""})
        EXPECT_FALSE(CanvasSelection::isSelectable(*selectionCard(QString::fromLatin1(kind)), false)) << kind;
    const std::vector<std::shared_ptr<QorCard>> cards = {selectionCard("image"), selectionCard("image", true),
                                                         selectionCard("text")};
    EXPECT_EQ(CanvasSelection::selectableCardIDs(cards, false), QSet<QUuid>{cards[0]->id()});
    EXPECT_TRUE(CanvasSelection::selectableCardIDs(cards, true).isEmpty());
}

TEST(CanvasSelection, SanitizeDropsWhatMayNotBeSelected)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    // An empty result means the selection needs no change, so callers can skip the update. It does
    // not mean that nothing is selected.
    EXPECT_FALSE(CanvasSelection::sanitize({a, b}, {a, b, c}, false));
    const auto one = CanvasSelection::sanitize({a, b}, {a}, false);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->selectedIDs, QSet<QUuid>{a});
    // A primary card is named only when exactly one is left; with two left, as below, there is
    // none.
    EXPECT_EQ(one->primaryID, a);
    const auto two = CanvasSelection::sanitize({a, b, c}, {a, b}, false);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->selectedIDs.size(), 2);
    EXPECT_FALSE(two->primaryID);
    // Clearing an empty selection is no change either, while the next line shows that the flag
    // clears a card that is otherwise allowed.
    EXPECT_FALSE(CanvasSelection::sanitize({}, {}, true));
    EXPECT_TRUE(CanvasSelection::sanitize({a}, {a}, true)->selectedIDs.isEmpty());
}

TEST(CanvasSelection, SelectedBoundsUseTheRotatedFrames)
{
    // A quarter turn about the centre (50, 25) makes the first card span 25 to 75 across and -25
    // to 75 down. The second card sets the right edge at 200 + 10.
    const std::vector<std::shared_ptr<QorCard>> cards = {
        selectionCard("image", false, {0, 0, 100, 50}, 3.14159265358979323846 / 2),
        selectionCard("image", false, {200, 0, 10, 10})};
    const auto bounds = CanvasSelection::selectedBoundsRect(cards, {cards[0]->id(), cards[1]->id()});
    ASSERT_TRUE(bounds);
    EXPECT_NEAR(bounds->top(), -25, 1e-9);
    EXPECT_NEAR(bounds->left(), 25, 1e-9);
    EXPECT_NEAR(bounds->right(), 210, 1e-9);
    // The passed rectangle replaces the computed bounds only if some card matches; an unknown id
    // gives nothing in spite of it.
    EXPECT_FALSE(CanvasSelection::selectedBoundsRect(cards, {QUuid::createUuid()}, QRectF(0, 0, 1, 1)));
    EXPECT_EQ(CanvasSelection::selectedBoundsRect(cards, {cards[1]->id()}, QRectF(0, 0, 1, 1)), QRectF(0, 0, 1, 1));
}

} // namespace
} // namespace quorvane
