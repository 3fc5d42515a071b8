#pragma once

#include <QString>

#include <memory>

namespace quorvane {

class AlertPresenter;
class QorCard;
class QuorvaneViewModel;

// Saving a text typed in a preview when the same card may be edited in
// another window: what was saved there since this edit began is never
// replaced without the person's word.
namespace EditedText {

enum class Outcome {
    write,      // store the typed text
    keepStored, // nothing typed here: the text saved elsewhere stays
    keepBoth,   // the stored text stays and the typed one goes to a new card
    cancel,     // nothing changes; editing goes on
};

// `began` is the stored text the edit began from, `typed` the text in the
// editor, `stored` the card's text now. Asks when both changed; `alerts`
// null means nobody can be asked: both texts are kept.
Outcome settle(const QString& began, const QString& typed, const QString& stored, AlertPresenter* alerts);

// The typed text as a new text card beside `card`: same folder and kind of
// text, its name marked as an unsaved copy; saved at once.
std::shared_ptr<QorCard> keepAsCopy(QuorvaneViewModel& board, const QorCard& card, const QString& typed);

} // namespace EditedText
} // namespace quorvane
