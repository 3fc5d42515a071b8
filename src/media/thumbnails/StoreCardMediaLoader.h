#pragma once

#include "media/thumbnails/ThumbnailTypes.h"

#include <memory>

namespace quorvane {

class ModelContainer;
class QorCard;

// Reads a card's media from the object store on a worker thread, through a
// read-only background context of its own for each request.
class StoreCardMediaLoader final : public CardMediaLoader {
public:
    // `tempFolder`: where a video card without a file gets its bytes written
    // to be decoded (empty: the user's private temporary folder).
    explicit StoreCardMediaLoader(std::shared_ptr<ModelContainer> container, QString tempFolder = {});

    std::optional<CardMediaRecord> load(const QUuid& cardId) override;

    // One loader per container, shared by the cards of that store (main thread).
    static std::shared_ptr<CardMediaLoader> forContainer(const std::shared_ptr<ModelContainer>& container);

private:
    std::shared_ptr<ModelContainer> m_container;
    QString m_tempFolder;
};

// The thumbnail cache's view of a card (main thread): a card in a store gets
// that store's loader; any other card carries its bytes and files.
ThumbnailCardInfo thumbnailCardInfo(const QorCard& card);
ThumbnailCardKind thumbnailCardKind(const QorCard& card);

} // namespace quorvane
