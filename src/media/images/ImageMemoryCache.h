#pragma once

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
// Not thread-safe: one owner thread.
class ImageMemoryCache {
public:
    static constexpr int noCountLimit = std::numeric_limits<int>::max();

    // A count limit of 0 keeps nothing.
    explicit ImageMemoryCache(qint64 maxCostBytes, int maxCount = noCountLimit);

    // Cost of an image as width × height × 4.
    static qint64 imageCost(const QImage& image);

    // A null image when absent; a hit marks the entry as most recently used.
    QImage object(const QString& key);
    bool contains(const QString& key) const;

    // Stores (or replaces) an entry. A null image, or an entry costing more
    // than the whole budget, is not kept.
    void insert(const QString& key, const QImage& image, qint64 cost);
    void insert(const QString& key, const QImage& image) { insert(key, image, imageCost(image)); }
    void remove(const QString& key);
    void removeIf(const std::function<bool(const QString& key)>& predicate);
    void clear();

    int count() const { return int(m_index.size()); }
    qint64 totalCost() const { return m_totalCost; }
    qint64 maxCost() const { return m_maxCost; }
    void setMaxCost(qint64 bytes);
    int maxCount() const { return m_maxCount; }
    QStringList keys() const;

private:
    struct Entry {
        QString key;
        QImage image;
        qint64 cost = 0;
    };
    using List = std::list<Entry>;

    void trim();

    qint64 m_maxCost;
    int m_maxCount;
    qint64 m_totalCost = 0;
    List m_lru; // front = most recently used
    QHash<QString, List::iterator> m_index;
};

} // namespace quorvane
