/*
 * Decides which cards can be selected, prunes a selection to what is allowed, and measures the
 * area it covers. The functions share no state; the caller passes in the cards, the identifiers
 * and the canvas lock, and applies the returned result itself.
 */
#include "canvas/CanvasSelection.h"

#include "canvas/CanvasGeometry.h"
#include "models/QorCard.h"

namespace quorvane::CanvasSelection {

bool isSelectable(const QorCard& card, bool canvasLocked)
{
    if (canvasLocked || card.isLocked())
        return false;
    // Text cards, and kinds this version does not know, stay put.
    return card.type() != CardType::text;
}

QSet<QUuid> selectableCardIDs(const std::vector<std::shared_ptr<QorCard>>& cards, bool canvasLocked)
{
    QSet<QUuid> out;
    if (canvasLocked)
        return out;
    out.reserve(qsizetype(cards.size()));
    for (const auto& card : cards) {
        // The canvas lock was dealt with above, so only the card's own lock and type count here.
        if (card && isSelectable(*card, false))
            out.insert(card->id());
    }
    return out;
}

std::optional<Repair> sanitize(const QSet<QUuid>& selectedIDs, const QSet<QUuid>& allowed, bool canvasLocked)
{
    return sanitizeBy(selectedIDs, [&allowed](const QUuid& id) { return allowed.contains(id); }, canvasLocked);
}

std::optional<Repair> sanitizeBy(const QSet<QUuid>& selectedIDs, const std::function<bool(const QUuid&)>& allowed,
                                 bool canvasLocked)
{
    // A locked canvas empties the selection without asking `allowed`; an already empty one needs
    // no repair.
    if (canvasLocked)
        return selectedIDs.isEmpty() ? std::nullopt : std::optional<Repair>(Repair{});
    bool subset = true;
    // This pass only looks for a first offender, so an unchanged selection builds no new set.
    // `allowed` is asked again below and must answer the same both times.
    for (const QUuid& id : selectedIDs) {
        if (!allowed(id)) {
            subset = false;
            break;
        }
    }
    if (subset)
        return std::nullopt;
    Repair repair;
    for (const QUuid& id : selectedIDs) {
        if (allowed(id))
            repair.selectedIDs.insert(id);
    }
    if (repair.selectedIDs.size() == 1)
        repair.primaryID = *repair.selectedIDs.begin();
    return repair;
}

std::optional<QRectF> selectedBoundsRect(const std::vector<std::shared_ptr<QorCard>>& cards,
                                         const QSet<QUuid>& selectedIDs, std::optional<QRectF> groupResizeRect)
{
    std::optional<QRectF> out;
    bool any = false;
    for (const auto& card : cards) {
        if (!card || !selectedIDs.contains(card->id()))
            continue;
        // Set before the frame is tested: a selected card that cannot be drawn still lets the
        // group rectangle through, though it adds nothing to the union.
        any = true;
        const QRectF frame(card->positionX(), card->positionY(), card->width(), card->height());
        if (!CanvasGeometry::isDrawableFrame(frame))
            continue;
        const QRectF b = CanvasGeometry::boundsForRect(frame, card->rotation());
        out = out ? out->united(b) : b;
    }
    if (!any)
        return std::nullopt;
    if (groupResizeRect)
        return groupResizeRect;
    return out;
}

} // namespace quorvane::CanvasSelection
