#include "media/video/VideoCardRef.h"

#include "models/QorCard.h"

namespace quorvane {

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
    ref.resolveVideoPath = [weak = std::weak_ptr<QorCard>(card)]() -> std::optional<QString> {
        const auto card = weak.lock();
        if (!card)
            return std::nullopt;
        const auto url = card->videoURL();
        if (!url || !url->isLocalFile())
            return std::nullopt;
        return url->toLocalFile();
    };
    return ref;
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
