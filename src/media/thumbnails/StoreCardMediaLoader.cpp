#include "media/thumbnails/StoreCardMediaLoader.h"

#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/files/TemporaryMedia.h"
#include "platform/store/BackgroundContext.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"

#include <QFileInfo>

namespace quorvane {

StoreCardMediaLoader::StoreCardMediaLoader(const std::shared_ptr<ModelContainer>& container, QString tempFolder)
    : m_container(container), m_tempFolder(std::move(tempFolder))
{
}

std::optional<CardMediaRecord> StoreCardMediaLoader::load(const QUuid& cardId)
{
    // Held for this read only: closing the store waits for it to end.
    const std::shared_ptr<ModelContainer> container = m_container.lock();
    if (!container)
        return std::nullopt;
    std::unique_ptr<BackgroundContext> context = container->newBackgroundContext();
    if (!context)
        return std::nullopt;
    auto values = context->fetchValuesByID<QorCard>(cardId);
    if (!values.ok() || !values.value())
        return std::nullopt;
    const QorCard::Values& card = *values.value();
    CardMediaRecord record;
    record.sourceFilePath = card.sourceFilePath.value_or(QString());
    const bool hasFile = !record.sourceFilePath.isEmpty() && QFileInfo(record.sourceFilePath).isFile();
    if (!hasFile) {
        auto content = context->content(cardId);
        if (content.ok())
            record.content = content.value();
    }
    if (cardTypeFromString(card.typeString) == CardType::video) {
        if (hasFile) {
            record.videoPath = record.sourceFilePath;
        } else if (!record.content.isEmpty()) {
            // Decoders need a file: a private copy of the bytes.
            const QString extension = QorCard::videoExtension(record.content);
            const Result<QString> copy =
                m_tempFolder.isEmpty()
                    ? TemporaryMedia::write(TemporaryMedia::Kind::video, cardId, record.content, extension)
                    : TemporaryMedia::write(m_tempFolder, TemporaryMedia::Kind::video, cardId, record.content, extension);
            if (copy.ok())
                record.videoPath = copy.value();
            else
                logFailure(QStringLiteral("write video temp file"), copy.errorString());
        }
    }
    return record;
}

ThumbnailCardKind thumbnailCardKind(const QorCard& card)
{
    switch (card.type()) {
    case CardType::image:
        return ThumbnailCardKind::image;
    case CardType::video:
        return ThumbnailCardKind::video;
    default:
        return ThumbnailCardKind::other;
    }
}

namespace {

// A loader holds nothing of a card, so one per store serves all of its cards:
// a large board's list then costs no allocation per card.
std::shared_ptr<CardMediaLoader> loaderFor(ModelContainer& container)
{
    thread_local const ModelContainer* lastStore = nullptr;
    thread_local std::weak_ptr<ModelContainer> lastContainer;
    thread_local std::shared_ptr<CardMediaLoader> lastLoader;
    // A live store is the only one at its address; one opened where a closed
    // one lived finds the old one expired.
    if (!lastLoader || lastStore != &container || lastContainer.expired()) {
        std::shared_ptr<ModelContainer> shared = container.shared_from_this();
        lastLoader = std::make_shared<StoreCardMediaLoader>(shared);
        lastContainer = shared;
        lastStore = &container;
    }
    return lastLoader;
}

} // namespace

ThumbnailCardInfo thumbnailCardInfo(const QorCard& card)
{
    ThumbnailCardInfo info;
    info.id = card.id();
    info.kind = thumbnailCardKind(card);
    info.updatedAt = card.updatedAt();
    info.crop = {card.cropX(), card.cropY(), card.cropWidth(), card.cropHeight()};
    // The card's own file is read whether or not the card has been saved yet.
    info.sourceFilePath = card.sourceFilePath().value_or(QString());
    if (info.kind == ThumbnailCardKind::video) {
        const std::optional<QUrl> url = card.videoURL();
        if (url)
            info.videoPath = url->toLocalFile();
    }
    ModelContext* context = card.modelContext();
    ModelContainer* container = context ? context->container() : nullptr;
    if (container) {
        info.store = loaderFor(*container);
        return info;
    }
    // Not in a store: its bytes travel with it.
    if (info.kind == ThumbnailCardKind::image)
        info.content = card.contentWithoutHolding();
    return info;
}

} // namespace quorvane
