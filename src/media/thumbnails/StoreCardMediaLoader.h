#pragma once

#include "media/thumbnails/ThumbnailTypes.h"

#include <memory>

namespace quorvane {

class ModelContainer;
class QorCard;

// Reads a card's media from the object store on a worker thread, through a
// read-only background context of its own for each request. It does not keep
// the store open: once the store is closed, a load finds nothing, and a read
// in progress holds the store only until it returns.
class StoreCardMediaLoader final : public CardMediaLoader {
public:
    // `tempFolder`: where a video card without a file gets its bytes written
    // to be decoded (empty: the user's private temporary folder).
    explicit StoreCardMediaLoader(const std::shared_ptr<ModelContainer>& container, QString tempFolder = {});

    std::optional<CardMediaRecord> load(const QUuid& cardId) override;

private:
    std::weak_ptr<ModelContainer> m_container;
    QString m_tempFolder;
};

// The thumbnail cache's view of a card (main thread): a card in a store gets
// that store's loader; any other card carries its bytes and files.
ThumbnailCardInfo thumbnailCardInfo(const QorCard& card);
ThumbnailCardKind thumbnailCardKind(const QorCard& card);

} // namespace quorvane
