/*
 * Stands in for the card picture sources in view tests. Each call that returns a future passes
 * through one private function, which stores a request with its promise and hands out the matching
 * future. A test then looks at the stored requests and ends them in whatever order it likes, or
 * sets an immediate answer before the calls are made. Everything is kept in plain public fields,
 * so a test sets and reads them directly.
 */
#pragma once

#include "models/QorCard.h"
#include "views/cards/CardContentSources.h"

#include <QCoreApplication>
#include <QImage>
#include <QPromise>

#include <memory>
#include <vector>

namespace quorvane::test {

// Card picture sources whose futures the test finishes by hand, recording
// every request.
class ScriptedCardSources final : public CardContentSources {
public:
    enum class Kind { thumbnail, bytes, file, full, textPreview };
    // What one call asked for. Fields that a call does not have keep their empty value: the card
    // id for bytes and files, the pixel size for full images and text previews.
    struct Request {
        Kind kind;
        QUuid cardId;
        int maxPixel = 0;
        QString path;
        // Kept here so that the future stays open. A QPromise destroyed before it is finished
        // cancels its future, so clearing the requests cancels those still pending.
        std::shared_ptr<QPromise<QImage>> promise;
    };

    bool transitioning = false;
    QImage cachedPreview;
    std::vector<Request> requests;
    struct Remembered {
        QUuid cardId;
        int maxPixel = 0;
        QImage picture;
    };
    std::vector<Remembered> remembered;
    // Answer at once with this image instead of waiting for finish().
    std::optional<QImage> immediate;

    bool isStoreTransitioning() const override { return transitioning; }
    QFuture<QImage> gridThumbnail(const QorCard& card, int maxPixel) override
    {
        return make(Kind::thumbnail, card.id(), maxPixel, {});
    }
    // The bytes are not recorded; a test can tell such a call by its kind and pixel size.
    QFuture<QImage> uncachedThumbnail(const QByteArray&, int maxPixel) override
    {
        return make(Kind::bytes, {}, maxPixel, {});
    }
    QFuture<QImage> uncachedThumbnailFromFile(const QString& path, int maxPixel) override
    {
        return make(Kind::file, {}, maxPixel, path);
    }
    // Only records the picture. Later thumbnail requests are not answered from it.
    void rememberThumbnail(const QorCard& card, int maxPixel, const QImage& picture) override
    {
        remembered.push_back({card.id(), maxPixel, picture});
    }
    QFuture<QImage> fullImage(const QorCard& card) override { return make(Kind::full, card.id(), 0, {}); }
    // Answers from the field and leaves no request behind, so count() does not include it.
    QImage cachedTextPreview(const QorCard&) override { return cachedPreview; }
    QFuture<QImage> textPreview(const QorCard& card) override { return make(Kind::textPreview, card.id(), 0, {}); }

    int count(Kind kind) const
    {
        int n = 0;
        for (const Request& request : requests)
            n += request.kind == kind ? 1 : 0;
        return n;
    }

    // Finishes request `index` with `image` and lets the watchers report.
    void finish(size_t index, const QImage& image)
    {
        // An index without a request throws instead of touching memory outside the vector. A null
        // image ends the future with no result at all, which is how a failed load looks to the
        // watchers.
        auto& promise = *requests.at(index).promise;
        if (!image.isNull())
            promise.addResult(image);
        promise.finish();
        flush();
    }

    // Several rounds are run because handling one event can post others, such as a watcher's
    // report that starts a further step.
    static void flush()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    static QImage solid(QColor color, QSize size = QSize(60, 40))
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(color);
        return image;
    }

private:
    QFuture<QImage> make(Kind kind, QUuid id, int maxPixel, QString path)
    {
        auto promise = std::make_shared<QPromise<QImage>>();
        // A promise has to be started before it takes results, and starting it here lets watchers
        // see the future as running.
        promise->start();
        QFuture<QImage> future = promise->future();
        // The request is stored before any immediate answer is given, so it is counted in both
        // modes.
        requests.push_back({kind, id, maxPixel, std::move(path), promise});
        if (immediate) {
            if (!immediate->isNull())
                promise->addResult(*immediate);
            promise->finish();
        }
        return future;
    }
};

} // namespace quorvane::test
