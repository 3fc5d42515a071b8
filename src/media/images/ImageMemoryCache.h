#pragma once

#include "media/images/MemoryBudget.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <limits>
#include <list>

namespace quorvane {

// A memory cache of images by key, bounded by the total cost in bytes and,
// when given, by the number of entries; the least recently used entries leave
// first. Linux gives applications no memory pressure signal, so the bounds are
// the only thing that keeps decoded images from growing without limit.
// Given a shared MemoryBudget, the cache also gives way to the other caches
// of that budget, oldest entry of all first.
// Not thread-safe: one owner thread.
class ImageMemoryCache : private MemoryBudget::Member {
public:
    static constexpr int noCountLimit = std::numeric_limits<int>::max();

    // A count limit of 0 keeps nothing. The budget, when given, must outlive
    // the cache.
    explicit ImageMemoryCache(qint64 maxCostBytes, int maxCount = noCountLimit, MemoryBudget* budget = nullptr);
    ~ImageMemoryCache();
    ImageMemoryCache(const ImageMemoryCache&) = delete;
    ImageMemoryCache& operator=(const ImageMemoryCache&) = delete;

    // Cost of an image as width × height × 4.
    static qint64 imageCost(const QImage& image);

    // A null image when absent; a hit marks the entry as most recently used.
    QImage object(const QString& key);
    bool contains(const QString& key) const;

    // Stores (or replaces) an entry. A null image, or an entry costing more
    // than the cache's cap or the whole shared budget, is not kept.
    void insert(const QString& key, const QImage& image, qint64 cost);
    void insert(const QString& key, const QImage& image) { insert(key, image, imageCost(image)); }
    void remove(const QString& key);
    void removeIf(const std::function<bool(const QString& key)>& predicate);
    void clear();

    int count() const { return int(m_index.size()); }
    qint64 totalCost() const { return m_totalCost; }
    qint64 maxCost() const { return m_maxCost; }
    int maxCount() const { return m_maxCount; }
    MemoryBudget* budget() const { return m_budget; }
    QStringList keys() const;

private:
    struct Entry {
        QString key;
        QImage image;
        qint64 cost = 0;
        quint64 lastUse = 0;
    };
    using List = std::list<Entry>;

    void trim();
    void removeLast();
    quint64 stamp() { return m_budget ? m_budget->nextUse() : 0; }

    // MemoryBudget::Member
    qint64 budgetedBytes() const override { return m_totalCost; }
    std::optional<quint64> oldestUse() const override;
    void evictOldest() override;

    qint64 m_maxCost;
    int m_maxCount;
    MemoryBudget* m_budget;
    qint64 m_totalCost = 0;
    List m_lru; // front = most recently used
    QHash<QString, List::iterator> m_index;
};

} // namespace quorvane
