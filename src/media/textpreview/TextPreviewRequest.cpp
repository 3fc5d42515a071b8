#include "media/textpreview/TextPreviewRequest.h"

#include "models/QorCard.h"

namespace quorvane {

TextPreviewRequest TextPreviewRequest::fromCard(const QorCard& card)
{
    TextPreviewRequest request;
    request.cardId = card.id();
    request.isTextCard = card.type() == CardType::text;
    request.belongsToStore = card.modelContext() != nullptr && !card.isDeleted();
    // Only text cards ever get a preview: other kinds need not load their bytes.
    if (request.isTextCard && request.belongsToStore)
        request.content = card.content();
    request.updatedAt = card.updatedAt();
    request.sourceFileName = card.sourceFileName();
    return request;
}

} // namespace quorvane
