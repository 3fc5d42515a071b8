#include "media/video/VideoCardRef.h"

#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/files/TemporaryMedia.h"
#include "platform/store/BackgroundContext.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"

#include <QFileInfo>

namespace quorvane {

namespace {

// Everything a worker needs to find a card's video file.
struct VideoSource {
    QUuid id;
    QString sourceFilePath;
    std::optional<QByteArray> heldBytes;        // bytes the card holds (not saved yet, or just set)
    std::shared_ptr<ModelContainer> container;  // null: the card is in no store

    std::optional<QString> resolve() const
    {
        if (!sourceFilePath.isEmpty() && QFileInfo(sourceFilePath).isFile())
            return sourceFilePath;
        if (!container)
            return std::nullopt; // a card in no store has no bytes worth a file
        QByteArray bytes;
        if (heldBytes) {
            bytes = *heldBytes;
        } else {
            const std::unique_ptr<BackgroundContext> context = container->newBackgroundContext();
            if (!context)
                return std::nullopt;
            const Result<QByteArray> stored = context->content(id);
            if (!stored.ok()) {
                logFailure(QStringLiteral("read a video card's bytes"), stored.errorString());
                return std::nullopt;
            }
            bytes = stored.value();
        }
        if (bytes.isEmpty())
            return std::nullopt;
        const Result<QString> copy =
            TemporaryMedia::write(TemporaryMedia::Kind::video, id, bytes, QorCard::videoExtension(bytes));
        if (!copy.ok()) {
            logFailure(QStringLiteral("write video temp file"), copy.errorString());
            return std::nullopt;
        }
        return copy.value();
    }
};

} // namespace

VideoCardRef VideoCardRef::fromCard(const std::shared_ptr<QorCard>& card)
{
    VideoCardRef ref;
    if (!card)
        return ref;
    ref.id = card->id();
    ref.isVideo = card->type() == CardType::video;
    ref.sourceFilePath = card->sourceFilePath().value_or(QString());
    ref.updatedAt = card->updatedAt();
    if (ref.isVideo && ref.sourceFilePath.isEmpty())
        ref.contentByteCount = card->contentByteCount();
    if (!ref.isVideo)
        return ref;

    VideoSource source;
    source.id = ref.id;
    source.sourceFilePath = ref.sourceFilePath;
    if (ModelContext* context = card->modelContext()) {
        source.container = context->container() ? context->container()->shared_from_this() : nullptr;
        // Bytes the store does not have yet travel with the ref (a shared
        // copy, not a read); saved bytes are read by the worker.
        const QorCard::Values values = card->values();
        if (values.contentLoaded)
            source.heldBytes = values.content;
    }
    ref.resolveVideoPath = [source = std::move(source)] { return source.resolve(); };
    return ref;
}

std::optional<QImage> VideoCardRef::decodeFrame(double seconds, int maxPixel,
                                                VideoFrameDecoder::Tolerance tolerance) const
{
    const std::optional<QString> path = resolveVideoPath ? resolveVideoPath() : std::nullopt;
    if (!path)
        return std::nullopt;
    auto frame = VideoFrameDecoder::decodeFrame(*path, seconds, maxPixel, tolerance);
    if (!frame)
        return std::nullopt; // an undecodable video simply has no frame; the next request tries again
    return frame.value();
}

QString VideoCardRef::posterKey() const
{
    QString key = id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("-video-thumb-");
    if (!sourceFilePath.isEmpty()) {
        // Whole seconds since 1970, truncated toward zero (also before 1970).
        const qint64 ms = updatedAt.isValid() ? updatedAt.toMSecsSinceEpoch() : 0;
        key += sourceFilePath + QLatin1Char('-') + QString::number(ms / 1000);
    } else {
        key += QString::number(contentByteCount);
    }
    return key;
}

QString VideoCardRef::currentFrameKey() const
{
    return id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("-current");
}

} // namespace quorvane
