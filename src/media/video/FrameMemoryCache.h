#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <list>
#include <optional>

namespace quorvane {

// Images by key, least recently used out, bounded both by a count and by
// their bytes: Linux gives no memory-pressure signal to shrink on.
class FrameMemoryCache {
public:
    FrameMemoryCache(int countLimit, qint64 byteLimit);

    std::optional<QImage> object(const QString& key);   // marks the entry as used
    bool contains(const QString& key) const;
    void setObject(const QString& key, const QImage& image);
    void removeObject(const QString& key);
    void removeAllObjects();

    int count() const { return static_cast<int>(m_order.size()); }
    qint64 totalBytes() const { return m_bytes; }
    int countLimit() const { return m_countLimit; }
    qint64 byteLimit() const { return m_byteLimit; }

private:
    struct Entry {
        QString key;
        QImage image;
        qint64 bytes = 0;
    };
    void evict();

    int m_countLimit;
    qint64 m_byteLimit;
    qint64 m_bytes = 0;
    std::list<Entry> m_order;   // most recently used first
    QHash<QString, std::list<Entry>::iterator> m_index;
};

} // namespace quorvane
