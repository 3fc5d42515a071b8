/*
 * Exercises the view model's changes to the state of a card: locking, pinning, transform and crop
 * resets, and front-to-back order. Tests that drive the board insert their cards first and then
 * call load(), because the view model works on its own lists, which that call refills. The
 * assertions then look at the card objects, at the view model's counts and selection, and at the
 * length of the undo history. That length matters because a lock or a crop reset adds an entry,
 * while pinning and a full state reset do not.
 */
#include "EditingFixture.h"

namespace quorvane::test {
namespace {

class CardStateTest : public EditingTest {};

TEST_F(CardStateTest, LockingTheSingleSelectionClearsItAndRecordsOneEntry)
{
    auto a = canvasCard(QStringLiteral("a"));
    auto b = canvasCard(QStringLiteral("b"));
    load();
    vm->setSelectedCardID(a->id());
    vm->setSelectedCardIDs(ids({a, b}));
    // The single selection is a, so locking b leaves it alone and locking a clears it. The
    // multiple selection keeps both cards either way.
    vm->lockCard(b);
    EXPECT_EQ(vm->selectedCardID(), a->id());
    vm->lockCard(a);
    EXPECT_FALSE(vm->selectedCardID().has_value());
    EXPECT_EQ(vm->selectedCardIDs(), ids({a, b}));
    EXPECT_EQ(vm->lockedCardCount(), 2);
    vm->lockCard(a); // already locked: nothing
    EXPECT_EQ(vm->canvasHistory().undoCount(), 2);
    // Undo takes back the newest entry, the lock on a. Card b stays locked, so the count falls
    // from 2 to 1.
    vm->canvasHistory().undo();
    EXPECT_FALSE(a->isLocked());
    EXPECT_EQ(vm->lockedCardCount(), 1);
}

TEST_F(CardStateTest, TheLockedCountIsCountedSoAFilteredCardCannotMoveIt)
{
    auto shown = canvasCard(QStringLiteral("shown"));
    auto hidden = canvasCard(QStringLiteral("hidden"));
    load();
    vm->setSidebarFilterNameQuery(QStringLiteral("shown"));
    ASSERT_EQ(vm->canvasCards().size(), 1u);
    // The filtered-out card adds nothing to the count when it is locked. A running total raised by
    // one per lock would read 1 here, and one lowered on every unlock call would drift again
    // below.
    vm->lockCard(hidden);
    EXPECT_EQ(vm->lockedCardCount(), 0);
    vm->unlockCard(hidden);
    vm->unlockCard(shown); // not locked: nothing
    EXPECT_EQ(vm->lockedCardCount(), 0);
    vm->lockCard(shown);
    EXPECT_EQ(vm->lockedCardCount(), 1);
}

TEST_F(CardStateTest, UnlockAllIsOneEntryThatUndoLocksAgain)
{
    auto a = canvasCard(QStringLiteral("a"));
    auto b = canvasCard(QStringLiteral("b"));
    a->setIsLocked(true);
    b->setIsLocked(true);
    load();
    ASSERT_EQ(vm->lockedCardCount(), 2);
    vm->unlockAllCards();
    EXPECT_EQ(vm->lockedCardCount(), 0);
    EXPECT_EQ(vm->canvasHistory().undoCount(), 1);
    // No card is locked any more, so this call records nothing, and the undo below still reaches
    // the entry that unlocked both cards.
    vm->unlockAllCards();
    EXPECT_EQ(vm->canvasHistory().undoCount(), 1);
    vm->canvasHistory().undo();
    EXPECT_TRUE(a->isLocked());
    EXPECT_TRUE(b->isLocked());
    EXPECT_EQ(vm->lockedCardCount(), 2);
}

TEST_F(CardStateTest, UndoingALockKeepsALaterTextEdit)
{
    auto note = canvasCard(QStringLiteral("note"), CardType::text);
    note->setContent("first");
    load();
    vm->lockCard(note);
    // This edit comes after the lock was recorded. Undo and redo may move only the lock flag;
    // putting back the whole card as it was would bring "first" back.
    note->setStringContent(QStringLiteral("second"));
    vm->canvasHistory().undo();
    EXPECT_FALSE(note->isLocked());
    EXPECT_EQ(note->stringContent(), QStringLiteral("second"));
    vm->canvasHistory().redo();
    EXPECT_EQ(note->stringContent(), QStringLiteral("second"));
}

TEST_F(CardStateTest, UndoingALockKeepsAnImageFileThatASaveReplaced)
{
    const QString jpg = QDir(media.folder).filePath(QStringLiteral("X.jpg"));
    const QString png = QDir(media.folder).filePath(QStringLiteral("X.png"));
    writeFile(jpg, "jpeg");
    auto photo = canvasCard(QStringLiteral("photo"));
    photo->setSourceFilePath(jpg);
    load();
    vm->lockCard(photo);
    // By the time of the undo the card points at X.png and X.jpg is gone from disk. Undo has to
    // unlock the card without returning it to the missing file, and X.jpg must show up in the log.
    writeFile(png, "annotated");
    photo->setSourceFilePath(png);
    QFile::remove(jpg);
    vm->canvasHistory().undo();
    EXPECT_FALSE(photo->isLocked());
    EXPECT_EQ(photo->sourceFilePath(), png);
    EXPECT_TRUE(logged(QStringLiteral("X.jpg")));
}

TEST_F(CardStateTest, PinningAMixPinsAllAndAnAllPinnedListUnpins)
{
    auto a = canvasCard(QStringLiteral("a"));
    auto b = canvasCard(QStringLiteral("b"));
    a->setIsPinned(true);
    load();
    vm->togglePinned({a, b});
    EXPECT_TRUE(a->isPinned());
    EXPECT_TRUE(b->isPinned());
    vm->togglePinned({a, b});
    EXPECT_FALSE(a->isPinned());
    EXPECT_FALSE(b->isPinned());
    // The toggles above may have set this flag, so it is cleared first. Otherwise the check could
    // not tell whether the empty list changed anything.
    vm->setHasUnsavedChanges(false);
    vm->togglePinned({});
    EXPECT_FALSE(vm->hasUnsavedChanges());
    EXPECT_EQ(vm->canvasHistory().undoCount(), 0);
}

TEST_F(CardStateTest, TransformedTestTable)
{
    struct Case {
        const char* what;
        std::function<void(QorCard&)> edit;
        bool transformed;
    };
    // Size and crop are compared with a tolerance: a crop of 0.995 still counts as full and 0.98
    // does not; a width of 200.005 matches 200 and 200.02 does not. With an original width of 0
    // there is nothing to compare with, so a width of 999 is no transform.
    const Case cases[] = {
        {"untouched", [](QorCard&) {}, false},
        {"flipped", [](QorCard& c) { c.setIsFlippedVertical(true); }, true},
        {"rotated", [](QorCard& c) { c.setRotation(0.1); }, true},
        {"crop x", [](QorCard& c) { c.setCropX(0.1); }, true},
        {"crop 0.995", [](QorCard& c) { c.setCropWidth(0.995); }, false},
        {"crop 0.98", [](QorCard& c) { c.setCropHeight(0.98); }, true},
        {"size 0.005 off", [](QorCard& c) { c.setWidth(200.005); }, false},
        {"size 0.02 off", [](QorCard& c) { c.setWidth(200.02); }, true},
        {"no natural size", [](QorCard& c) { c.setOriginalWidth(0); c.setWidth(999); }, false},
        {"grey only", [](QorCard& c) { c.setIsGrayscale(true); }, false},
    };
    for (const auto& c : cases) {
        auto card = makeCard(QStringLiteral("c"));
        card->setOriginalWidth(200);
        card->setOriginalHeight(100);
        card->setWidth(200);
        card->setHeight(100);
        // The edit runs after the baseline is set, so a case can overwrite it, as "no natural
        // size" does with the original width.
        c.edit(*card);
        EXPECT_EQ(QuorvaneViewModel::isCardTransformed(*card), c.transformed) << c.what;
    }
}

TEST_F(CardStateTest, ResetTransformKeepsGreyAndPositionAndUndoes)
{
    auto card = canvasCard(QStringLiteral("c"), CardType::image, {7, 8, 300, 90});
    card->setOriginalWidth(200);
    card->setOriginalHeight(100);
    card->setIsGrayscale(true);
    card->setRotation(1.0);
    card->setIsFlippedHorizontal(true);
    card->setCropX(0.2);
    card->setCropWidth(0.5);
    load();
    // The size returns to the original 200 x 100, not to the 300 x 90 the card was placed with.
    vm->resetTransform(card);
    EXPECT_EQ(card->width(), 200);
    EXPECT_EQ(card->height(), 100);
    EXPECT_EQ(card->rotation(), 0);
    EXPECT_FALSE(card->isFlippedHorizontal());
    EXPECT_EQ(card->cropX(), 0);
    EXPECT_EQ(card->cropWidth(), 1);
    EXPECT_TRUE(card->isGrayscale());
    EXPECT_EQ(card->positionX(), 7);
    vm->canvasHistory().undo();
    EXPECT_EQ(card->width(), 300);
    EXPECT_EQ(card->rotation(), 1.0);
    EXPECT_EQ(card->cropWidth(), 0.5);

    vm->resetCrop(card);
    EXPECT_EQ(card->cropX(), 0);
    EXPECT_EQ(card->rotation(), 1.0);
    // The earlier undo emptied the history and the crop reset made it 1. This wider reset also
    // clears grey, but adds no entry.
    vm->resetCardState(card);
    EXPECT_EQ(card->rotation(), 0);
    EXPECT_FALSE(card->isGrayscale());
    EXPECT_EQ(card->cropWidth(), 1);
    EXPECT_EQ(vm->canvasHistory().undoCount(), 1); // reset crop only
}

TEST_F(CardStateTest, BringToFrontStampsAboveThePool)
{
    auto a = canvasCard(QStringLiteral("a"));
    auto b = canvasCard(QStringLiteral("b"));
    auto c = canvasCard(QStringLiteral("c"));
    load();
    const QDateTime top = clock.now().addSecs(60);
    vm->displayOrderMap().insert(a->id(), top);
    // Stamps rise by 1 ms in list order, starting from the highest one in the pool. That is a's
    // own stamp, 60 s ahead of the clock, so c gets +1, b +2 and a +3, and the last card listed
    // ends on top.
    vm->bringToFront({c, b, a});
    EXPECT_EQ(vm->displayOrder(*c), top.addMSecs(1));
    EXPECT_EQ(vm->displayOrder(*b), top.addMSecs(2));
    EXPECT_EQ(vm->displayOrder(*a), top.addMSecs(3));

    // An explicit empty pool leaves only the clock as the base, so b drops from top + 2 ms to now
    // + 1 ms. The comparison relies on the test clock standing still between calls.
    vm->bringToFront({b}, QuorvaneViewModel::CardList{});
    EXPECT_EQ(vm->displayOrder(*b), clock.now().addMSecs(1));
    vm->bringToFront({});
    EXPECT_FALSE(vm->hasUnsavedChanges());
}

} // namespace
} // namespace quorvane::test
