/*
 * Copies rows off SQLite statements on background threads and hands them to the caller in batches.
 * Each reader takes a spare batch, or makes one while it has made fewer than four, fills it
 * without holding the mutex and queues it as full. The caller collects full batches through
 * next(), which also returns the previous one as a spare. The mutex guards the queues and flags;
 * one condition wakes the caller, the other the readers. Destruction stops and joins the threads.
 */
#include "platform/store/RowReaders.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quorvane::store {

void RowBatch::add(sqlite3_stmt* statement, const std::vector<SqlType>& types)
{
    // A batch's cells in one allocation: grown cell by cell, every batch
    // of every fetch would copy itself several times over.
    if (m_cells.capacity() == 0)
        m_cells.reserve(size_t(m_rowsExpected) * types.size());
    // A byte count of -1 marks a null, which keeps it apart from an empty text or blob with 0
    // bytes.
    for (int column = 0; column < int(types.size()); ++column) {
        sqlite3_value* value = sqlite3_column_value(statement, column);
        FetchedCell cell{};
        cell.offset = 0;
        const bool null = sqlite3_value_type(value) == SQLITE_NULL;
        switch (types[size_t(column)]) {
        case SqlType::Integer:
            cell.integer = sqlite3_value_int64(value);
            cell.bytes = null ? -1 : 0;
            break;
        case SqlType::Real:
            cell.real = sqlite3_value_double(value);
            cell.bytes = null ? -1 : 0;
            break;
        case SqlType::Text:
        case SqlType::Blob: {
            const void* data = types[size_t(column)] == SqlType::Text
                                   ? static_cast<const void*>(sqlite3_value_text(value))
                                   : sqlite3_value_blob(value);
            // Asked for after the text or blob call, since reading as text may convert the value
            // and so change its length.
            const int length = data ? sqlite3_value_bytes(value) : 0;
            cell.integer = 0;
            // An offset rather than a pointer, because reserveBytes() may move the whole buffer
            // when a later cell needs room.
            cell.offset = quint32(m_used);
            cell.bytes = null ? -1 : length;
            if (!null && length > 0)
                std::memcpy(reserveBytes(size_t(length)), data, size_t(length));
            break;
        }
        }
        m_cells.push_back(cell);
    }
    ++m_rows;
}

char* RowBatch::reserveBytes(size_t length)
{
    if (m_used + length > m_capacity) {
        // With 64 KiB full, 10 more bytes double the buffer to 128 KiB, while a 1 MiB blob takes
        // it straight to 1 MiB + 64 KiB.
        const size_t capacity = std::max({m_capacity * 2, m_used + length, size_t(64 * 1024)});
        // Left unset: every byte is written before it is read, and zeroing
        // fresh pages is most of what a small fetch's batches cost.
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (m_used)
            std::memcpy(grown.get(), m_bytes.get(), m_used);
        m_bytes = std::move(grown);
        m_capacity = capacity;
    }
    char* at = m_bytes.get() + m_used;
    m_used += length;
    return at;
}

RowReaders::RowReaders(const std::vector<sqlite3_stmt*>& statements, std::vector<SqlType> types, qint64 rowsEach)
    : m_types(std::move(types)), m_batchRows(batchRowsFor(rowsEach)), m_sources(statements.size())
{
    for (size_t i = 0; i < statements.size(); ++i)
        m_sources[i].statement = statements[i];
    // The vector already has its final size, so the reference each thread keeps to its source
    // stays valid.
    for (auto& source : m_sources)
        source.thread = std::thread([this, &source] { run(source); });
}

RowReaders::~RowReaders()
{
    {
        // Set under the mutex, or a reader about to sleep could miss the wake-up and the join
        // would hang. A reader in the middle of a batch sees the flag once it stops filling.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_spareReady.notify_all();
    for (auto& source : m_sources)
        source.thread.join();
}

RowReaders::Next RowReaders::next()
{
    std::unique_lock lock(m_mutex);
    if (m_current) {
        m_sources[size_t(m_currentSource)].spare.push_back(std::move(m_current));
        // All readers wait on this one condition, so waking a single one could pick a reader whose
        // own spare list is still empty.
        m_spareReady.notify_all();
    }
    m_fullReady.wait(lock, [this] {
        bool allFinished = true;
        for (const Source& source : m_sources) {
            if (!source.full.empty())
                return true;
            allFinished = allFinished && source.finished;
        }
        return allFinished;
    });
    // Ready batches of lower-numbered statements go first. m_current owns the batch, so the
    // returned pointer holds until the next call.
    for (size_t i = 0; i < m_sources.size(); ++i) {
        auto& full = m_sources[i].full;
        if (full.empty())
            continue;
        m_current = std::move(full.front());
        full.pop_front();
        m_currentSource = int(i);
        return {m_current.get(), int(i)};
    }
    return {};
}

bool RowReaders::drained(int source)
{
    std::lock_guard lock(m_mutex);
    const Source& it = m_sources[size_t(source)];
    return it.finished && it.full.empty();
}

int RowReaders::batchRowsFor(qint64 rowsEach)
{
    if (rowsEach <= 0)
        return kBatchRows;
    // 8000 rows give 8000 / 16 = 500 rows a batch; 1000 rows give 62, raised to 64; from 16384
    // rows on it is 1024.
    return int(std::clamp<qint64>(rowsEach / (kBatchesInFlight * kRoundsPerBatch), kFirstBatchRows, kBatchRows));
}

void RowReaders::run(Source& source)
{
    int made = 0;
    int rc = SQLITE_ROW;
    bool first = true;
    while (rc == SQLITE_ROW) {
        std::unique_ptr<RowBatch> batch;
        {
            std::unique_lock lock(m_mutex);
            if (source.spare.empty() && made < kBatchesInFlight) {
                ++made;
                batch = std::make_unique<RowBatch>(m_batchRows);
            } else {
                m_spareReady.wait(lock, [this, &source] { return !source.spare.empty() || m_stopping; });
                if (m_stopping)
                    break;
                batch = std::move(source.spare.back());
                source.spare.pop_back();
            }
        }
        batch->clear();
        const int rows = std::exchange(first, false) ? kFirstBatchRows : m_batchRows;
        // The byte limit is tested before each row, so the last row may pass it: rows of 3 MiB
        // make a batch of two, 6 MiB in all.
        while (batch->rows() < rows && batch->byteCount() < kBatchBytes) {
            rc = sqlite3_step(source.statement);
            if (rc != SQLITE_ROW)
                break;
            batch->add(source.statement, m_types);
        }
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            break;
        if (batch->rows() > 0)
            source.full.push_back(std::move(batch));
        // Rows read before an error are queued first, so the caller gets them and then finds the
        // code in result(). A statement of exactly 64 rows ends its first batch still at
        // SQLITE_ROW; the next round finds the end and queues nothing.
        if (rc != SQLITE_ROW) {
            source.result = rc;
            source.finished = true;
        }
        m_fullReady.notify_one();
    }
    std::lock_guard lock(m_mutex);
    source.finished = true;
    m_fullReady.notify_one();
}

} // namespace quorvane::store
