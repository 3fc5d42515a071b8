/*
 * Creates comment cards, lines them up with a target card and fits their width to their text. Both
 * createCommentCard overloads build the card with makeComment, place it, and pass it to
 * finishNewCommentCard, which stacks, inserts and saves it. A comment made for a target also
 * stores that card's id and a pending flag, which alignCommentOnceIfNeeded later uses up to centre
 * the comment one more time.
 */
#include "viewmodels/QuorvaneViewModel.h"

#include "models/QorCard.h"
#include "viewmodels/comments/CommentMetrics.h"
#include "viewmodels/placement/CanvasPlacement.h"

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

// A size from the visible canvas width; a width that is not finite counts
// as none.
QSizeF newCommentSize(std::optional<double> viewportWidth)
{
    if (!viewportWidth || !std::isfinite(*viewportWidth))
        return {240.0, 60.0};
    // A tenth of the viewport width with a floor of 180, and a quarter of that for the height:
    // 3000 gives 300 by 75, while 1000 hits the floor and gives 180 by 45.
    const double width = std::max(0.1 * *viewportWidth, 180.0);
    return {width, std::max(0.25 * width, 44.0)};
}

std::shared_ptr<QorCard> makeComment(std::optional<double> viewportWidth)
{
    auto card = QorCard::create(CardType::comment, QByteArray(""));
    card->setCommentTextColorHex(QStringLiteral("#FFFFFF"));
    const QSizeF size = newCommentSize(viewportWidth);
    card->setWidth(size.width());
    card->setHeight(size.height());
    // Derived from the height, so it has to follow the sizing: a height of 60 leaves 44 after the
    // 16 taken off, and 44 / 1.2 gives about 36.7.
    card->setCommentFontSize(std::max((size.height() - 16.0) / 1.2, 1.0));
    return card;
}

QRectF frameOf(const QorCard& card)
{
    return {card.positionX(), card.positionY(), card.width(), card.height()};
}

} // namespace

QuorvaneViewModel::CardPtr QuorvaneViewModel::createCommentCard(std::optional<QPointF> atCanvasPoint,
                                                                std::optional<double> viewportWidth)
{
    auto card = makeComment(viewportWidth);
    // The card is centred on the point. Without a point, or with a non-finite coordinate, it keeps
    // the position it was created with.
    if (atCanvasPoint && std::isfinite(atCanvasPoint->x()) && std::isfinite(atCanvasPoint->y())) {
        card->setPositionX(atCanvasPoint->x() - card->width() / 2.0);
        card->setPositionY(atCanvasPoint->y() - card->height() / 2.0);
    }
    return finishNewCommentCard(card);
}

QuorvaneViewModel::CardPtr QuorvaneViewModel::createCommentCard(const CardPtr& alignedTo,
                                                                std::optional<double> viewportWidth)
{
    // The typed empty optional selects the point overload; a bare empty brace could match either
    // one.
    if (!alignedTo)
        return createCommentCard(std::optional<QPointF>(), viewportWidth);
    // The bounds take rotation into account, so the comment's bottom edge rests on the top of the
    // turned card rather than on its unrotated frame.
    const QRectF target = CanvasPlacement::boundsForRect(frameOf(*alignedTo), alignedTo->rotation());
    auto card = makeComment(viewportWidth);
    if (std::isfinite(target.center().x()) && std::isfinite(target.top())) {
        card->setPositionX(target.center().x() - card->width() / 2.0);
        card->setPositionY(target.top() - card->height());
    }
    // Target and flag are set before finishNewCommentCard so that its save already includes them.
    card->setCommentTargetID(alignedTo->id());
    card->setCommentAutoAlignPending(true);
    return finishNewCommentCard(card);
}

QuorvaneViewModel::CardPtr QuorvaneViewModel::finishNewCommentCard(const CardPtr& card)
{
    stackInFront(card);
    insertCards({card}, QStringLiteral("canvas"));
    m_localThumbnailCardIDs.insert(card->id());
    saveChanges();
    rebuildVisibleCardCaches();
    sounds().play(SoundEffect::cardCreated);
    return card;
}

// Corrects the horizontal position only, for a comment whose width may have changed since it was
// placed.
void QuorvaneViewModel::alignCommentOnceIfNeeded(const CardPtr& card)
{
    if (!card || card->type() != CardType::comment || !card->commentAutoAlignPending() || !card->commentTargetID())
        return;
    const QUuid targetID = *card->commentTargetID();
    const auto it = std::find_if(m_canvasCards.begin(), m_canvasCards.end(),
                                 [&targetID](const CardPtr& candidate) { return candidate->id() == targetID; });
    // The flag and target survive when the target is not on the canvas, so a later call can still
    // align the comment.
    if (it == m_canvasCards.end())
        return;
    const QRectF bounds = CanvasPlacement::boundsForRect(frameOf(**it), (*it)->rotation());
    const double x = bounds.center().x() - card->width() / 2.0;
    if (std::isfinite(x))
        card->setPositionX(x);
    // Cleared even if x was not finite, which makes this a single attempt; later calls return at
    // the first check and leave a comment the user has moved where it is.
    card->setCommentAutoAlignPending(false);
    card->setCommentTargetID(std::nullopt);
    saveChanges();
}

void QuorvaneViewModel::fitCommentCardWidth(const CardPtr& card)
{
    // A trashed note can only be restored: Return on it in the Trash's
    // canvas must not write its width.
    if (!card || card->type() != CardType::comment || card->trashedAt())
        return;
    const auto text = card->stringContent();
    if (!text)
        return;
    const double size = card->commentFontSize();
    // Measured with the card's own font name, size, weight and slant, since a different font would
    // give a width that does not match the text as styled.
    const QFont font = CommentMetrics::font(card->commentFontName(), size, card->commentIsBold(),
                                            card->commentIsItalic());
    card->setWidth(CommentMetrics::fittedWidth(*text, font, size));
    saveChanges();
}

} // namespace quorvane
