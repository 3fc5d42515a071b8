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
    if (values.contentLoaded)
        source.heldBytes = values.content;
    if (ModelContext* context = card.modelContext(); context && context->container())
        source.container = context->container()->shared_from_this();
    return source;
}

Result<QByteArray> CardContentSource::read() const
{
    if (heldBytes)
        return *heldBytes;
    if (!container)
        return QByteArray();
    const std::unique_ptr<BackgroundContext> context = container->newBackgroundContext();
    if (!context)
        return failure(QStringLiteral("The board's store cannot be opened."));
    return context->content(id);
}

} // namespace quorvane
