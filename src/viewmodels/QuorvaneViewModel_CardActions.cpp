/*
 * Applies user actions to cards: locking, pinning, grayscale, flipping, resetting and raising them
 * in display order. Lock changes, resetTransform and resetCrop take a snapshot before and after
 * the edit and hand both to recordFieldEdit; pinning, the toggles and resetCardState just write
 * the card and save. recordLockEdit leaves recounting and saving to its callers, while
 * recordStateEdit saves for them. Both rely on the caller to have rejected a null card first.
 */
#include "viewmodels/QuorvaneViewModel.h"

#include "models/QorCard.h"
#include "platform/time/Clock.h"

#include <algorithm>
#include <cmath>

namespace quorvane {

// Lock, unlock, reset transform and reset crop never change content, so their
// snapshots carry none: undoing them must not revert a later text edit or
// point an image card at a file that a later save replaced.

void QuorvaneViewModel::recordLockEdit(const CardList& cards, bool locked)
{
    // Must come before the loop: the setters change the cards in place, so a later snapshot would
    // already hold the new lock state.
    auto before = snapshots(cards);
    for (const auto& card : cards)
        card->setIsLocked(locked);
    // The recount travels with the edit because m_lockedCardCount is kept apart from the cards,
    // and restoring lock flags alone would leave it stale.
    recordFieldEdit(std::move(before), snapshots(cards),
                    [](QuorvaneViewModel& board) { board.recomputeLockedCardCount(); });
}

void QuorvaneViewModel::lockCard(const CardPtr& card)
{
    if (!card || card->isLocked())
        return;
    recordLockEdit({card}, true);
    // Counted, not incremented: a card a filter hides from the canvas list
    // must not move the count.
    recomputeLockedCardCount();
    // A card that has just been locked gives up the single selection; a different selected card
    // keeps it.
    if (m_selectedCardID == card->id())
        setSelectedCardID(std::nullopt);
    saveChanges();
}

void QuorvaneViewModel::unlockCard(const CardPtr& card)
{
    if (!card || !card->isLocked())
        return;
    recordLockEdit({card}, false);
    recomputeLockedCardCount();
    saveChanges();
}

void QuorvaneViewModel::unlockAllCards()
{
    // Gathered first so that one recordFieldEdit call covers all the cards. Candidates come from
    // m_canvasCards, so a locked card outside that list stays locked.
    CardList locked;
    std::copy_if(m_canvasCards.begin(), m_canvasCards.end(), std::back_inserter(locked),
                 [](const CardPtr& card) { return card->isLocked(); });
    if (locked.empty())
        return;
    recordLockEdit(locked, false);
    recomputeLockedCardCount();
    saveChanges();
}

void QuorvaneViewModel::togglePinned(const CardList& cards)
{
    if (cards.empty())
        return;
    // A mixed selection becomes pinned as a whole: one pinned and one unpinned card give true, and
    // a second call then finds both pinned and gives false.
    const bool target = !std::all_of(cards.begin(), cards.end(), [](const CardPtr& card) { return card->isPinned(); });
    for (const auto& card : cards)
        card->setIsPinned(target);
    saveChanges();
    rebuildVisibleCardCaches();
}

void QuorvaneViewModel::toggleGrayscale(const CardPtr& card)
{
    if (!card)
        return;
    card->setIsGrayscale(!card->isGrayscale());
    saveChanges();
}

void QuorvaneViewModel::toggleFlipHorizontal(const CardPtr& card)
{
    if (!card)
        return;
    card->setIsFlippedHorizontal(!card->isFlippedHorizontal());
    saveChanges();
}

void QuorvaneViewModel::toggleFlipVertical(const CardPtr& card)
{
    if (!card)
        return;
    card->setIsFlippedVertical(!card->isFlippedVertical());
    saveChanges();
}

// Clears grayscale, flips and rotation but leaves size and crop alone; resetTransform restores
// size and crop but keeps grayscale.
void QuorvaneViewModel::resetCardState(const CardPtr& card)
{
    if (!card)
        return;
    card->setIsGrayscale(false);
    card->setIsFlippedHorizontal(false);
    card->setIsFlippedVertical(false);
    card->setRotation(0.0);
    saveChanges();
}

bool QuorvaneViewModel::isCardTransformed(const QorCard& card)
{
    // Crop extents are fractions of the full image, where 1.0 means uncropped. The 0.99 limit
    // absorbs small drift: 0.995 counts as uncropped, 0.98 does not. Rotation and crop origin are
    // compared exactly.
    if (card.isFlippedHorizontal() || card.isFlippedVertical() || card.rotation() != 0.0 || card.cropX() != 0.0
        || card.cropY() != 0.0 || card.cropWidth() < 0.99 || card.cropHeight() < 0.99)
        return true;
    // Without a known original size there is nothing to compare with, so the size cannot mark the
    // card as transformed.
    if (card.originalWidth() <= 0.0 || card.originalHeight() <= 0.0)
        return false;
    return std::abs(card.width() - card.originalWidth()) > 0.01
        || std::abs(card.height() - card.originalHeight()) > 0.01;
}

// The card must not be null, and the edit has to finish its changes before it returns, since the
// second snapshot is taken straight after it.
void QuorvaneViewModel::recordStateEdit(const CardPtr& card, const std::function<void(QorCard&)>& edit)
{
    auto before = snapshots({card});
    edit(*card);
    recordFieldEdit(std::move(before), snapshots({card}));
    saveChanges();
}

void QuorvaneViewModel::resetTransform(const CardPtr& card)
{
    if (!card)
        return;
    recordStateEdit(card, [](QorCard& target) {
        // Each dimension falls back on its own: with an original width of 800 and no original
        // height, the width becomes 800 and the height stays as it is.
        const double width = target.originalWidth() > 0.0 ? target.originalWidth() : target.width();
        const double height = target.originalHeight() > 0.0 ? target.originalHeight() : target.height();
        target.setWidth(width);
        target.setHeight(height);
        target.setRotation(0.0);
        target.setIsFlippedHorizontal(false);
        target.setIsFlippedVertical(false);
        target.setCropX(0.0);
        target.setCropY(0.0);
        target.setCropWidth(1.0);
        target.setCropHeight(1.0);
    });
}

void QuorvaneViewModel::resetCrop(const CardPtr& card, std::optional<double> height)
{
    if (!card)
        return;
    recordStateEdit(card, [height](QorCard& target) {
        target.setCropX(0.0);
        target.setCropY(0.0);
        target.setCropWidth(1.0);
        target.setCropHeight(1.0);
        // A missing, non-finite, zero or negative height clears the crop but keeps the current
        // height. The width is never touched here.
        if (height && std::isfinite(*height) && *height > 0)
            target.setHeight(*height);
    });
}

// Gives the cards display times just after the latest one in the pool, keeping their order in the
// list. If the pool's latest is 10:00:00.005, two cards get .006 and .007, so the last one passed
// ends up in front.
void QuorvaneViewModel::bringToFront(const CardList& cards, const std::optional<CardList>& among)
{
    if (cards.empty())
        return;
    const CardList& pool = among ? *among : m_canvasCards;
    QDateTime top;
    for (const auto& card : pool) {
        const QDateTime order = displayOrder(*card);
        if (!top.isValid() || order > top)
            top = order;
    }
    // An empty pool, or one without a valid time, starts from the current time.
    if (!top.isValid())
        top = m_clock.now();
    QDateTime next = top.addMSecs(1);
    for (const auto& card : cards) {
        m_displayOrderMap.insert(card->id(), next);
        next = next.addMSecs(1);
    }
}

} // namespace quorvane
