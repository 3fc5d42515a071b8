/*
 * Builds a text card from pasted text, saves it to the board and, when a canvas point is given,
 * places it there and asks for its selection.
 */
#include "viewmodels/boardfiles/PastedTextCard.h"

#include "models/QorCard.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "viewmodels/QuorvaneViewModel.h"

namespace quorvane::PastedTextCard {

std::shared_ptr<QorCard> create(QuorvaneViewModel& board, const QString& text, std::optional<QPointF> atCanvasPoint)
{
    auto card = QorCard::create(CardType::text, text.toUtf8());
    if (atCanvasPoint) {
        card->setWidth(200);
        card->setHeight(100);
        // Half the size is subtracted to centre the card: a point at (300, 200) puts its origin at
        // (200, 150).
        card->setPositionX(atCanvasPoint->x() - 100);
        card->setPositionY(atCanvasPoint->y() - 50);
    }
    board.saveCards({card}, SoundEffect::clipboardPaste, QStringLiteral("clipboard"), false);
    board.generateTextPreviewsIfNeeded({card});
    // Posted after the save, so the identifier names a card the board already has.
    if (atCanvasPoint)
        board.notifications().postObject(NotificationNames::selectCanvasCards,
                                         QVariant::fromValue(QList<QUuid>{card->id()}));
    return card;
}

} // namespace quorvane::PastedTextCard
