#pragma once

#include <QHash>
#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace quorvane {

class Record;

namespace store {

// Row key -> the one live record of that row; a record takes itself out as it
// is destroyed. SQLite hands out row keys from 1 upwards, so most keys index a
// plain vector: a load of many rows finds and files each without hashing.
// Keys far above the number of records held go to a hash, so that a store
// with a few huge keys does not make the vector huge.
class LiveRows {
public:
    Record* find(qint64 key) const
    {
        if (key >= 0 && key < qint64(m_dense.size()))
            return m_dense[size_t(key)];
        return m_sparse.value(key, nullptr);
    }

    void set(qint64 key, Record* record)
    {
        if (key >= 0 && key >= qint64(m_dense.size()) && key < denseLimit())
            growDense(key);
        if (key >= 0 && key < qint64(m_dense.size())) {
            Record*& slot = m_dense[size_t(key)];
            m_denseCount += slot ? 0 : 1;
            slot = record;
        } else {
            m_sparse.insert(key, record);
        }
    }

    // Takes the key out, when `only` is given only while it maps to that record.
    void remove(qint64 key, const Record* only = nullptr)
    {
        if (key >= 0 && key < qint64(m_dense.size())) {
            Record*& slot = m_dense[size_t(key)];
            if (slot && (!only || slot == only)) {
                slot = nullptr;
                --m_denseCount;
            }
            return;
        }
        auto it = m_sparse.find(key);
        if (it != m_sparse.end() && (!only || it.value() == only))
            m_sparse.erase(it);
    }

    qsizetype size() const { return m_denseCount + m_sparse.size(); }

    template <typename Visit>
    void forEach(Visit visit) const
    {
        for (Record* record : m_dense)
            if (record)
                visit(*record);
        for (Record* record : m_sparse)
            visit(*record);
    }

private:
    // Up to a few slots per record held (and a floor for small stores).
    qint64 denseLimit() const { return std::max<qint64>(4096, 4 * (size() + 1)); }

    void growDense(qint64 key)
    {
        const size_t wanted = std::min(std::max(size_t(key) + 1, m_dense.size() * 2), size_t(denseLimit()));
        m_dense.resize(wanted, nullptr);
        // Keys the vector now covers leave the hash: a key lives in one place.
        for (auto it = m_sparse.begin(); it != m_sparse.end();) {
            if (it.key() < qint64(wanted)) {
                m_dense[size_t(it.key())] = it.value();
                ++m_denseCount;
                it = m_sparse.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::vector<Record*> m_dense;
    qsizetype m_denseCount = 0;
    QHash<qint64, Record*> m_sparse;
};

} // namespace store
} // namespace quorvane
