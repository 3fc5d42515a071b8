/*
 * Sets up a ThumbnailCache over a temporary folder, an in-memory media store and a scheduler
 * driven by the test. imageCard() puts the content in the store and returns a card pointing to it;
 * get() sends that card through the cache, and filesOf() and allFiles() show what reached the
 * disk. SetUp() already builds a cache, so a test that changes diskFileLimit, listsCanvasCards or
 * videoDecoder must call makeCache() again. quality and canvasCards are read through callbacks, so
 * changes to them reach the current cache.
 */
#pragma once

#include "../images/ImageFixtures.h"
#include "platform/system/WorkerNiceness.h"
#include "support/ManualScheduler.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "media/thumbnails/ThumbnailKeys.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/time/Scheduler.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QDir>
#include <QMutex>
#include <QSemaphore>

#include <atomic>
#include <map>
#include <vector>

namespace quorvane::test {

// An in-memory store of card media. A closed gate holds every load until the
// test opens it, so jobs can be caught in flight.
class FakeMediaStore final : public CardMediaLoader {
public:
    // loads and loaderNiceness are set before the gate, so a test can see that a load has begun
    // while it is still held. order is filled after the gate.
    std::optional<CardMediaRecord> load(const QUuid& cardId) override
    {
        ++loads;
        loaderNiceness = WorkerNiceness::currentThread();
        if (gated.load()) {
            ++waiting;
            gate.acquire();
            --waiting;
        }
        // Locked after the gate, not before: a held load would otherwise block put() and the other
        // loads.
        QMutexLocker lock(&mutex);
        order.push_back(cardId);
        const auto found = records.find(cardId);
        if (found == records.end())
            return std::nullopt;
        return found->second;
    }
    void put(const QUuid& id, CardMediaRecord record)
    {
        QMutexLocker lock(&mutex);
        records[id] = std::move(record);
    }
    void close()
    {
        // Takes back the permits left from an earlier open(), which would let up to 1000 loads
        // through the closed gate.
        gate.tryAcquire(gate.available());
        gated = true;
    }
    void open()
    {
        // Cleared before the release, so new loads skip the gate and the permits go to those
        // already waiting.
        gated = false;
        gate.release(1000);
    }

    std::atomic<int> loads{0};
    std::atomic<int> loaderNiceness{0}; // the nice value of the thread of the last load
    std::atomic<int> waiting{0};
    std::atomic<bool> gated{false};
    QSemaphore gate;
    QMutex mutex;
    std::map<QUuid, CardMediaRecord> records;
    std::vector<QUuid> order; // the cards as their loads went past the gate
};

inline QByteArray encoded(const QImage& image, const char* format, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

inline QImage solid(int w, int h, QColor color, QImage::Format format = QImage::Format_RGB32)
{
    // A new QImage has uninitialised pixels, so the fill is what makes its content defined.
    QImage image(w, h, format);
    image.fill(color);
    return image;
}

class ThumbnailTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        folder = path(QStringLiteral("Quorvane/Thumbnails"));
        store = std::make_shared<FakeMediaStore>();
        makeCache();
    }
    void TearDown() override
    {
        // The gate opens first: a load still held there would keep the cache from ever becoming
        // idle, and the wait below would hang.
        store->open();
        if (cache)
            cache->waitForIdleForTesting();
        // Destroyed here, while the scheduler, the notifications and the fixture captured by the
        // callbacks still exist.
        cache.reset();
    }

    // Replaces the cache but keeps the folder and the store, so a second call shows what a new
    // cache finds on disk with its memory empty.
    void makeCache(qint64 memoryBudget = ThumbnailCache::defaultMemoryBudget, MemoryBudget* shared = nullptr,
                   int workerNiceness = ThumbnailCache::defaultWorkerNiceness)
    {
        ThumbnailCache::Config config;
        config.folder = folder;
        config.scheduler = &scheduler;
        config.qualityText = [this] { return quality; };
        config.notifications = &notifications;
        config.memoryBudgetBytes = memoryBudget;
        config.sharedMemoryBudget = shared;
        config.maxThreads = 8;
        if (listsCanvasCards)
            config.canvasCards = [this] { return canvasCards; };
        config.diskFileLimit = diskFileLimit;
        config.workerNiceness = workerNiceness;
        if (videoDecoder)
            config.videoDecoder = videoDecoder;
        // As in a relaunch: the old cache has finished (and written) first.
        cache.reset();
        cache = std::make_unique<ThumbnailCache>(std::move(config));
    }

    // Each call makes a new id, so two cards with equal content stay distinct. The time is in
    // whole seconds since 1970; another value stands for an edited card.
    ThumbnailCardInfo imageCard(const QByteArray& content, qint64 seconds = 1700000000)
    {
        ThumbnailCardInfo card;
        card.id = QUuid::createUuid();
        card.kind = ThumbnailCardKind::image;
        card.updatedAt = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        card.store = store;
        store->put(card.id, CardMediaRecord{QString(), content, QString()});
        return card;
    }

    // File names begin with the card's id text, so the prefix finds its files of any size, quality
    // or time.
    QStringList filesOf(const QUuid& id) const
    {
        return QDir(folder).entryList({ThumbnailKeys::uuidText(id) + u'*'}, QDir::Files, QDir::Name);
    }
    QStringList allFiles() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    QImage get(const ThumbnailCardInfo& card, int size, ThumbnailRequestOptions options = {})
    {
        return resultOf(cache->thumbnailAsync(card, size, options));
    }

    QString folder;
    QString quality = QStringLiteral("Medium");
    ManualScheduler scheduler;
    NotificationCenter notifications;
    std::shared_ptr<FakeMediaStore> store;
    std::vector<ThumbnailCardInfo> canvasCards;
    bool listsCanvasCards = true; // false: the cache asks for them by its signal
    VideoPosterDecoder videoDecoder; // none: the real poster frame
    int diskFileLimit = ThumbnailCache::maxDiskFiles;
    std::unique_ptr<ThumbnailCache> cache;
};

} // namespace quorvane::test
