/*
 * Splits access to a card's bytes in two steps: fromCard takes a snapshot of the held bytes, id
 * and weak store reference, and read later resolves it without touching the card. Held bytes win
 * over the store.
 */
#include "media/store/CardContentSource.h"

#include "models/QorCard.h"
#include "platform/store/BackgroundContext.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"

namespace quorvane {

CardContentSource CardContentSource::fromCard(const QorCard& card)
{
    CardContentSource source;
    source.id = card.id();
    const QorCard::Values values = card.values();
    // Content that is not loaded must leave heldBytes unset; an empty value there would end read()
    // early with no bytes.
    if (values.contentLoaded)
        source.heldBytes = values.content;
    if (ModelContext* context = card.modelContext(); context && context->container()) {
        source.container = context->container()->shared_from_this();
        source.inStore = true;
    }
    return source;
}

Result<QByteArray> CardContentSource::read() const
{
    if (heldBytes)
        return *heldBytes;
    if (!inStore)
        return QByteArray();
    // Held for this read only: closing the store waits for it to end.
    const std::shared_ptr<ModelContainer> store = container.lock();
    if (!store)
        return failure(QStringLiteral("The board's store was closed."));
    const std::unique_ptr<BackgroundContext> context = store->newBackgroundContext();
    if (!context)
        return failure(QStringLiteral("The board's store cannot be opened."));
    return context->content(id);
}

} // namespace quorvane
