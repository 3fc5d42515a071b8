/*
 * Decides what happens to typed text when the card's stored text may have changed meanwhile, and
 * can keep the typed text as a separate card. settle() compares three texts and changes nothing
 * itself; its caller acts on the outcome. keepAsCopy() does the board work of adding and saving
 * the copy.
 */
#include "views/preview/EditedText.h"

#include "models/QorCard.h"
#include "platform/Log.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/folders/AlertPresenter.h"

#include <QCoreApplication>

namespace quorvane::EditedText {

Outcome settle(const QString& began, const QString& typed, const QString& stored, AlertPresenter* alerts)
{
    // Either nobody saved since the edit began, or both sides arrived at the same text. With began
    // "a", typed "b" and stored "c" neither holds, nor does the next test, so the question is
    // asked.
    if (stored == began || typed == stored)
        return Outcome::write;
    // Unchanged here: writing it would only undo the other window's save.
    if (typed == began)
        return Outcome::keepStored;
    if (!alerts)
        return Outcome::keepBoth;
    AlertDescription alert;
    alert.style = AlertDescription::Style::warning;
    alert.messageText = QCoreApplication::translate("EditedText", "Replace Text Changed in Another Window?");
    alert.informativeText = QCoreApplication::translate(
        "EditedText", "This card's text was changed and saved in another window after you began editing it here. "
                      "Do you want to replace that text with yours?");
    alert.buttons = {QCoreApplication::translate("EditedText", "Replace"),
                     QCoreApplication::translate("EditedText", "Keep Other Text"),
                     QCoreApplication::translate("EditedText", "Cancel")};
    const AlertResponse answer = alerts->runModal(alert, AlertPlacement{true, true}, {});
    if (answer.isButton(0))
        return Outcome::write;
    if (answer.isButton(1))
        return Outcome::keepStored;
    // Any answer but the first two buttons ends here, so nothing is written without a clear
    // choice.
    return Outcome::cancel;
}

std::shared_ptr<QorCard> keepAsCopy(QuorvaneViewModel& board, const QorCard& card, const QString& typed)
{
    auto copy = QorCard::create(CardType::text, typed.toUtf8());
    copy->setFolderID(card.folderID());
    // The name tells markdown from plain text: the copy keeps the kind.
    copy->setSourceFileName(card.sourceFileName());
    copy->setName(QCoreApplication::translate("EditedText", "%1 (unsaved copy)").arg(card.resolvedName()));
    board.insertCards({copy}, QStringLiteral("unsaved_copy"));
    // The id is registered once the card is inserted and before the visible caches are rebuilt.
    board.localThumbnailCardIDs().insert(copy->id());
    board.saveChanges();
    board.rebuildVisibleCardCaches();
    board.generateTextPreviewsIfNeeded({copy});
    board.saveNow();
    logInfo(QStringLiteral("The text typed for card %1 was kept as card %2: the card's text had been changed "
                           "in another window")
                .arg(card.id().toString(QUuid::WithoutBraces), copy->id().toString(QUuid::WithoutBraces)));
    return copy;
}

} // namespace quorvane::EditedText
