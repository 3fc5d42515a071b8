/*
 * Keeps images in a list ordered by last use, with a hash from key to list position for lookup.
 * Each change must update list, hash and byte total together, or eviction miscounts.
 */
#include "media/textpreview/PreviewImageCache.h"

#include <algorithm>

namespace quorvane {

PreviewImageCache::PreviewImageCache(qint64 maxBytes, int maxCount)
    : m_maxBytes(std::max<qint64>(0, maxBytes)), m_maxCount(std::max(0, maxCount))
{
}

QImage PreviewImageCache::object(const QString& key)
{
    const auto found = m_index.constFind(key);
    if (found == m_index.constEnd())
        return {};
    // splice moves the node without copying it, so the iterator stored in m_index stays valid.
    m_entries.splice(m_entries.begin(), m_entries, found.value());
    return m_entries.front().image;
}

void PreviewImageCache::insert(const QString& key, const QImage& image)
{
    // Dropping the old entry first avoids counting a key twice; it also goes when the new image is
    // then refused.
    remove(key);
    const qint64 cost = image.sizeInBytes();
    if (image.isNull() || cost > m_maxBytes || m_maxCount == 0)
        return;
    m_entries.push_front(Entry{key, image, cost});
    m_index.insert(key, m_entries.begin());
    m_totalBytes += cost;
    evictToFit();
}

void PreviewImageCache::remove(const QString& key)
{
    const auto found = m_index.find(key);
    if (found == m_index.end())
        return;
    m_totalBytes -= found.value()->cost;
    m_entries.erase(found.value());
    m_index.erase(found);
}

void PreviewImageCache::clear()
{
    m_entries.clear();
    m_index.clear();
    m_totalBytes = 0;
}

void PreviewImageCache::evictToFit()
{
    // The newest entry fits the budget alone, so eviction from the back stops before reaching it.
    while (!m_entries.empty() && (m_totalBytes > m_maxBytes || count() > m_maxCount)) {
        m_totalBytes -= m_entries.back().cost;
        m_index.remove(m_entries.back().key);
        m_entries.pop_back();
    }
}

} // namespace quorvane
