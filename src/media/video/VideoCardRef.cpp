#include "media/video/VideoCardRef.h"

#include "media/store/CardContentSource.h"

#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/files/TemporaryMedia.h"

#include <QFileInfo>

namespace quorvane {

namespace {

// Everything a worker needs to find a card's video file.
struct VideoSource {
    QString sourceFilePath;
    CardContentSource content;

    std::optional<QString> resolve() const
    {
        if (!sourceFilePath.isEmpty() && QFileInfo(sourceFilePath).isFile())
            return sourceFilePath;
        if (!content.inStore)
            return std::nullopt; // a card in no store has no bytes worth a file
        const Result<QByteArray> bytes = content.read();
        if (!bytes.ok()) {
            logFailure(QStringLiteral("read a video card's bytes"), bytes.errorString());
            return std::nullopt;
        }
        if (bytes->isEmpty())
            return std::nullopt;
        const Result<QString> copy =
            TemporaryMedia::write(TemporaryMedia::Kind::video, content.id, *bytes, QorCard::videoExtension(*bytes));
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
    source.sourceFilePath = ref.sourceFilePath;
    // Bytes the store does not have yet travel with the ref (a shared copy,
    // not a read); saved bytes are read by the worker.
    source.content = CardContentSource::fromCard(*card);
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
