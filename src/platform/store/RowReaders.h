#pragma once

#include "platform/store/StoreValue.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sqlite3.h>

namespace quorvane::store {

// Rows copied off a statement: each column a cell, the bytes of texts and
// blobs side by side after one another.
class RowBatch {
public:
    explicit RowBatch(int rowsExpected) : m_rowsExpected(rowsExpected) {}

    int rows() const { return m_rows; }
    FetchedRow row(int index, int columns) const
    {
        return {m_cells.data() + size_t(index) * size_t(columns), m_bytes.get()};
    }
    size_t byteCount() const { return m_used; }

    void clear()
    {
        m_cells.clear();
        m_used = 0;
        m_rows = 0;
    }

    // Copies the statement's current row, each column in the form its field reads.
    void add(sqlite3_stmt* statement, const std::vector<SqlType>& types);

private:
    char* reserveBytes(size_t length);

    std::vector<FetchedCell> m_cells;
    std::unique_ptr<char[]> m_bytes;
    size_t m_used = 0;
    size_t m_capacity = 0;
    int m_rows = 0;
    int m_rowsExpected = 0;
};

// Steps statements, each on a thread of its own, and hands their rows over in
// batches, so that the caller makes records of one batch while SQLite reads
// the next. The caller touches neither a statement nor its connection until
// the readers are gone; a few batches in flight per statement bound the
// memory.
class RowReaders {
public:
    // `rowsEach`: about how many rows each statement gives (0: unknown).
    RowReaders(const std::vector<sqlite3_stmt*>& statements, std::vector<SqlType> types, qint64 rowsEach);
    ~RowReaders();
    RowReaders(const RowReaders&) = delete;
    RowReaders& operator=(const RowReaders&) = delete;

    int columns() const { return int(m_types.size()); }

    struct Next {
        const RowBatch* batch = nullptr;
        int source = -1;
    };
    // The next batch of the first statement that has one ready, or none when
    // every statement is done (see result()); the batch handed out before
    // goes back to its reader.
    Next next();

    // Whether statement `source` is done and each of its batches was handed out.
    bool drained(int source);

    // The last step's result code of statement `source`, once it is drained.
    int result(int source) const { return m_sources[size_t(source)].result; }

private:
    static constexpr int kBatchRows = 1024;
    // The first batch small: the caller starts on it sooner.
    static constexpr int kFirstBatchRows = 64;
    static constexpr size_t kBatchBytes = 4 * 1024 * 1024;
    static constexpr int kBatchesInFlight = 4;
    // Every batch is memory never written before, which costs a page fault
    // a page: a statement of a few thousand rows read in the largest
    // batches would make each of its batches once and use it once. Batches
    // a few times smaller than its rows go round several times instead.
    static constexpr qint64 kRoundsPerBatch = 4;

    static int batchRowsFor(qint64 rowsEach);

    struct Source {
        sqlite3_stmt* statement = nullptr;
        std::deque<std::unique_ptr<RowBatch>> full;
        std::vector<std::unique_ptr<RowBatch>> spare;
        int result = SQLITE_DONE;
        bool finished = false;
        std::thread thread;
    };

    void run(Source& source);

    const std::vector<SqlType> m_types;
    const int m_batchRows;
    std::mutex m_mutex;
    std::condition_variable m_fullReady;
    std::condition_variable m_spareReady;
    std::unique_ptr<RowBatch> m_current;
    int m_currentSource = -1;
    bool m_stopping = false;
    std::vector<Source> m_sources; // last: their threads start once everything above is set up
};

} // namespace quorvane::store
