#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace quorvane {

using VideoImageCallback = std::function<void(const std::optional<QImage>&)>;

// One request waiting for a video image. Its callback is skipped once the
// context it was given is gone; without a context it always runs.
struct VideoImageWaiter {
    QPointer<QObject> context;
    bool hasContext = false;
    VideoImageCallback callback;

    VideoImageWaiter(QObject* requestContext, VideoImageCallback done)
        : context(requestContext), hasContext(requestContext != nullptr), callback(std::move(done))
    {
    }
};

void deliverVideoImage(const std::vector<VideoImageWaiter>& waiters, const std::optional<QImage>& image);
// Answers later on `owner`'s thread, never inside the call.
void deliverVideoImageLater(QObject* owner, VideoImageWaiter waiter, std::optional<QImage> image);

// Runs `work` on the global pool and hands its image to `done` on the main
// thread, unless `owner` is gone by then. The result is posted from the
// worker itself, so it cannot be lost to a watcher attached too late.
void runVideoJob(QObject* owner, std::function<std::optional<QImage>()> work,
                 std::function<void(const std::optional<QImage>&)> done);

} // namespace quorvane
