/*
 * Replays a layout change on the board's cards and registers it for undo and redo. Both directions
 * share one write, which serves the loaded cards first and queries the store only for identifiers
 * still unmatched. Recording hands the history two closures, each holding its own copy of the
 * change.
 */
#include "viewmodels/canvas/CanvasLayoutChange.h"

#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/store/ModelContext.h"
#include "viewmodels/QuorvaneViewModel.h"

#include <QHash>
#include <QPointer>

namespace quorvane {

void CanvasLayoutChange::write(QuorvaneViewModel& viewModel, bool after) const
{
    ModelContext* context = viewModel.modelContext();
    if (!context || entries.empty())
        return;

    // Points into `entries`, which stays untouched during the write. If an identifier occurs
    // twice, the later entry wins.
    QHash<QUuid, const Entry*> pending;
    pending.reserve(qsizetype(entries.size()));
    for (const Entry& entry : entries)
        pending.insert(entry.id, &entry);

    const auto apply = [this, after, &pending](QorCard& card) {
        const auto found = pending.constFind(card.id());
        if (found == pending.constEnd())
            return;
        // One pair serves both fields: (200, 100) is x and y for a position, but width and height
        // for a size.
        const QPointF value = after ? (*found)->after : (*found)->before;
        if (field == Field::position) {
            card.setPositionX(value.x());
            card.setPositionY(value.y());
        } else {
            card.setWidth(value.x());
            card.setHeight(value.y());
        }
        // Removing each served entry lets the loop below stop early and leaves just the unmatched
        // identifiers for the store query.
        pending.erase(found);
    };

    // The loaded cards are the store's live objects; only cards the board
    // has not loaded (inserted since) need the store's scan.
    for (const auto& card : viewModel.allCardsCache()) {
        apply(*card);
        if (pending.isEmpty())
            break;
    }
    if (!pending.isEmpty()) {
        FetchDescriptor<QorCard> descriptor;
        descriptor.predicate = [&pending](const QorCard& card) { return pending.contains(card.id()); };
        auto fetched = context->fetch(descriptor);
        if (fetched.ok()) {
            for (const auto& card : fetched.value())
                apply(*card);
        } else {
            // A failed lookup is only logged; the cards already changed above are still saved.
            logFailure(QStringLiteral("look up the cards of a layout change"), fetched.errorString());
        }
    }
    viewModel.saveChanges();
}

void CanvasLayoutChange::record(QuorvaneViewModel& viewModel) const
{
    if (entries.empty())
        return;
    // The history may run these closures after the board is gone, so they hold a guarded pointer
    // and do nothing once it is null.
    QPointer<QuorvaneViewModel> board(&viewModel);
    viewModel.canvasHistory().record(
        [board, change = *this] {
            if (board)
                change.undo(*board);
        },
        [board, change = *this] {
            if (board)
                change.redo(*board);
        });
}

} // namespace quorvane
