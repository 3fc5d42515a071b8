/*
 * Pairs a recency-ordered list, which owns the entries, with a hash from key to list position, so
 * lookup, promotion and eviction need no search. Every change must update the list, the hash and
 * the running cost together. Inserting enforces the cache's own limits first, then the shared
 * budget's, which may call back to evict from this cache's tail.
 */
#include "media/images/ImageMemoryCache.h"

#include <algorithm>

namespace quorvane {

ImageMemoryCache::ImageMemoryCache(qint64 maxCostBytes, int maxCount, MemoryBudget* budget)
    : m_maxCost(maxCostBytes), m_maxCount(std::max(0, maxCount)), m_budget(budget)
{
    // Attaching trims the budget at once and may call back into this object, so it waits until the
    // members are built.
    if (m_budget)
        m_budget->attach(this);
}

ImageMemoryCache::~ImageMemoryCache()
{
    if (m_budget)
        m_budget->detach(this);
}

qint64 ImageMemoryCache::imageCost(const QImage& image)
{
    // Widening before multiplying avoids int overflow: 30000×30000 gives 3,600,000,000.
    return qint64(image.width()) * qint64(image.height()) * 4;
}

QImage ImageMemoryCache::object(const QString& key)
{
    const auto found = m_index.constFind(key);
    if (found == m_index.constEnd())
        return {};
    // Splicing relinks the node without copying it, so the iterator held in the index stays valid.
    m_lru.splice(m_lru.begin(), m_lru, found.value());
    found.value()->lastUse = stamp();
    return found.value()->image;
}

bool ImageMemoryCache::contains(const QString& key) const
{
    return m_index.contains(key);
}

void ImageMemoryCache::insert(const QString& key, const QImage& image, qint64 cost)
{
    // Runs before the checks, so a rejected image still drops the key's old entry.
    remove(key);
    if (image.isNull())
        return;
    cost = std::max<qint64>(cost, 0);
    if (cost > m_maxCost || m_maxCount == 0 || (m_budget && cost > m_budget->maxBytes()))
        return;
    m_lru.push_front(Entry{key, image, cost, stamp()});
    m_index.insert(key, m_lru.begin());
    m_totalCost += cost;
    trim();
    if (m_budget)
        m_budget->trim();
}

void ImageMemoryCache::remove(const QString& key)
{
    const auto found = m_index.find(key);
    if (found == m_index.end())
        return;
    m_totalCost -= found.value()->cost;
    m_lru.erase(found.value());
    m_index.erase(found);
}

void ImageMemoryCache::removeIf(const std::function<bool(const QString&)>& predicate)
{
    for (auto it = m_lru.begin(); it != m_lru.end();) {
        if (predicate(it->key)) {
            m_totalCost -= it->cost;
            // The key lives in the list node, so the index entry goes first.
            m_index.remove(it->key);
            it = m_lru.erase(it);
        } else {
            ++it;
        }
    }
}

void ImageMemoryCache::clear()
{
    m_lru.clear();
    m_index.clear();
    m_totalCost = 0;
}

QStringList ImageMemoryCache::keys() const
{
    QStringList result;
    result.reserve(int(m_index.size()));
    for (const Entry& entry : m_lru)
        result << entry.key;
    return result;
}

void ImageMemoryCache::trim()
{
    while (!m_lru.empty() && (m_totalCost > m_maxCost || count() > m_maxCount))
        removeLast();
}

void ImageMemoryCache::removeLast()
{
    const Entry& last = m_lru.back();
    m_totalCost -= last.cost;
    m_index.remove(last.key);
    m_lru.pop_back();
}

std::optional<quint64> ImageMemoryCache::oldestUse() const
{
    if (m_lru.empty())
        return std::nullopt;
    // Promotion and stamping go together, so the tail holds the smallest stamp.
    return m_lru.back().lastUse;
}

void ImageMemoryCache::evictOldest()
{
    if (!m_lru.empty())
        removeLast();
}

} // namespace quorvane
