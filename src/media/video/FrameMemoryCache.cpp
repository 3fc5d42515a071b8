/*
 * Keeps images in a list ordered by use, with a hash from key to list position, so that nothing
 * has to be searched. New entries go to the front and evict() drops from the back, with m_bytes
 * following each change. Nothing here locks, and even object() reorders the list.
 */
#include "media/video/FrameMemoryCache.h"

namespace quorvane {

FrameMemoryCache::FrameMemoryCache(int countLimit, qint64 byteLimit)
    : m_countLimit(countLimit), m_byteLimit(byteLimit)
{
}

std::optional<QImage> FrameMemoryCache::object(const QString& key)
{
    const auto found = m_index.constFind(key);
    if (found == m_index.constEnd())
        return std::nullopt;
    // Splicing moves the node itself, so the iterator held in m_index stays valid.
    m_order.splice(m_order.begin(), m_order, found.value());
    return m_order.front().image;
}

bool FrameMemoryCache::contains(const QString& key) const
{
    return m_index.contains(key);
}

void FrameMemoryCache::setObject(const QString& key, const QImage& image)
{
    // Replacing a key must first take off the old entry's bytes and node.
    removeObject(key);
    const qint64 bytes = image.sizeInBytes();
    m_order.push_front(Entry{key, image, bytes});
    m_index.insert(key, m_order.begin());
    m_bytes += bytes;
    evict();
}

void FrameMemoryCache::removeObject(const QString& key)
{
    const auto found = m_index.find(key);
    if (found == m_index.end())
        return;
    m_bytes -= found.value()->bytes;
    m_order.erase(found.value());
    m_index.erase(found);
}

void FrameMemoryCache::removeAllObjects()
{
    m_order.clear();
    m_index.clear();
    m_bytes = 0;
}

void FrameMemoryCache::evict()
{
    // The newest entry stays even when it alone is over the byte limit.
    while (m_order.size() > 1
           && (int(m_order.size()) > m_countLimit || (m_byteLimit > 0 && m_bytes > m_byteLimit))) {
        const Entry& last = m_order.back();
        m_bytes -= last.bytes;
        // `last` refers into the node, so the node goes last.
        m_index.remove(last.key);
        m_order.pop_back();
    }
}

} // namespace quorvane
