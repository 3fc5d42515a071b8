#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <list>

namespace quorvane {

// Memory cache of rendered previews, bounded by entry count and by bytes;
// the least recently used entries leave first (Linux gives no memory-pressure
// signal to shrink on).
class PreviewImageCache {
public:
    PreviewImageCache(qint64 maxBytes, int maxCount);

    // A null image when absent; a hit becomes the most recently used entry.
    QImage object(const QString& key);
    bool contains(const QString& key) const { return m_index.contains(key); }
    // An image larger than the whole budget is not kept.
    void insert(const QString& key, const QImage& image);
    void remove(const QString& key);
    void clear();

    int count() const { return static_cast<int>(m_entries.size()); }
    qint64 totalBytes() const { return m_totalBytes; }
    qint64 maxBytes() const { return m_maxBytes; }
    int maxCount() const { return m_maxCount; }

private:
    struct Entry {
        QString key;
        QImage image;
        qint64 cost = 0;
    };
    void evictToFit();

    qint64 m_maxBytes;
    int m_maxCount;
    qint64 m_totalBytes = 0;
    std::list<Entry> m_entries; // most recently used first
    QHash<QString, std::list<Entry>::iterator> m_index;
};

} // namespace quorvane
