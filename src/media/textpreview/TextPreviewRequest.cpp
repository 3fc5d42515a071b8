#include "media/textpreview/TextPreviewRequest.h"

#include "media/textpreview/TextPreviewCache.h"
#include "models/QorCard.h"

namespace quorvane {

TextPreviewRequest TextPreviewRequest::fromCard(const QorCard& card)
{
    TextPreviewRequest request;
    request.cardId = card.id();
    request.isTextCard = card.type() == CardType::text;
    request.belongsToStore = card.modelContext() != nullptr && !card.isDeleted();
    // Only text cards ever get a preview: other kinds need not load their bytes.
    if (request.isTextCard && request.belongsToStore) {
        const QorCard::Values values = card.values();
        if (values.contentLoaded) {
            request.content = values.content;
        } else {
            const QByteArray stored = card.contentWithoutHolding();
            request.contentByteCount = stored.size();
            // A few bytes past the shown part tell whether the cut splits a character.
            request.content = stored.left(TextPreviewCache::maxPreviewBytes + 4);
        }
    }
    request.updatedAt = card.updatedAt();
    request.sourceFileName = card.sourceFileName();
    return request;
}

} // namespace quorvane
