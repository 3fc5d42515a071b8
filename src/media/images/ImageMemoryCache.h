#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <list>

namespace quorvane {

// A memory cache of images by key, bounded by the total cost in bytes; the
// least recently used entries leave first. Linux gives applications no memory
// pressure signal, so the bound is the only thing that keeps decoded images
// from growing without limit. Not thread-safe: one owner thread.
class ImageMemoryCache {
public:
    explicit ImageMemoryCache(qint64 maxCostBytes);

    // Cost of an image as width × height × 4.
    static qint64 imageCost(const QImage& image);

    // A hit marks the entry as most recently used.
    QImage object(const QString& key);
    bool contains(const QString& key) const;

    // Stores (or replaces) an entry. An entry costing more than the whole
    // budget is not kept.
    void insert(const QString& key, const QImage& image, qint64 cost);
    void insert(const QString& key, const QImage& image) { insert(key, image, imageCost(image)); }
    void remove(const QString& key);
    void removeIf(const std::function<bool(const QString& key)>& predicate);
    void clear();

    int count() const { return int(m_index.size()); }
    qint64 totalCost() const { return m_totalCost; }
    qint64 maxCost() const { return m_maxCost; }
    void setMaxCost(qint64 bytes);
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
    qint64 m_totalCost = 0;
    List m_lru; // front = most recently used
    QHash<QString, List::iterator> m_index;
};

} // namespace quorvane
