#include "media/video/VideoImageWaiter.h"

namespace quorvane {

void deliverVideoImage(const std::vector<VideoImageWaiter>& waiters, const std::optional<QImage>& image)
{
    for (const VideoImageWaiter& waiter : waiters)
        if (waiter.callback && (!waiter.hasContext || waiter.context))
            waiter.callback(image);
}

void deliverVideoImageLater(QObject* owner, VideoImageWaiter waiter, std::optional<QImage> image)
{
    QMetaObject::invokeMethod(
        owner, [w = std::move(waiter), image = std::move(image)] { deliverVideoImage({w}, image); },
        Qt::QueuedConnection);
}

} // namespace quorvane
