#include "platform/store/ModelContext.h"

#include <algorithm>
#include <any>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/Log.h"
#include "platform/store/Database.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/StoreChangeObserver.h"
#include "platform/store/StoreSchema.h"
#include "platform/system/WorkerNiceness.h"

#include <QScopeGuard>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

namespace quorvane {

using store::Database;
using store::EntityInfo;
using store::StatementReset;

namespace {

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

// Rows copied off a statement: each column a cell, the bytes of texts and
// blobs side by side after one another.
class RowBatch {
public:
    int rows() const { return m_rows; }
    store::FetchedRow row(int index, int columns) const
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
    void add(sqlite3_stmt* statement, const std::vector<store::SqlType>& types)
    {
        // A batch's cells in one allocation: grown cell by cell, every batch
        // of every fetch would copy itself several times over.
        if (m_cells.capacity() == 0)
            m_cells.reserve(size_t(m_rowsExpected) * types.size());
        for (int column = 0; column < int(types.size()); ++column) {
            sqlite3_value* value = sqlite3_column_value(statement, column);
            store::FetchedCell cell{};
            cell.offset = 0;
            const bool null = sqlite3_value_type(value) == SQLITE_NULL;
            switch (types[size_t(column)]) {
            case store::SqlType::Integer:
                cell.integer = sqlite3_value_int64(value);
                cell.bytes = null ? -1 : 0;
                break;
            case store::SqlType::Real:
                cell.real = sqlite3_value_double(value);
                cell.bytes = null ? -1 : 0;
                break;
            case store::SqlType::Text:
            case store::SqlType::Blob: {
                const void* data = types[size_t(column)] == store::SqlType::Text
                                       ? static_cast<const void*>(sqlite3_value_text(value))
                                       : sqlite3_value_blob(value);
                const int length = data ? sqlite3_value_bytes(value) : 0;
                cell.integer = 0;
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

private:
    char* reserveBytes(size_t length)
    {
        if (m_used + length > m_capacity) {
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

public:
    explicit RowBatch(int rowsExpected) : m_rowsExpected(rowsExpected) {}

private:
    std::vector<store::FetchedCell> m_cells;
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
    RowReaders(const std::vector<sqlite3_stmt*>& statements, std::vector<store::SqlType> types, qint64 rowsEach)
        : m_types(std::move(types)), m_batchRows(batchRowsFor(rowsEach)), m_sources(statements.size())
    {
        for (size_t i = 0; i < statements.size(); ++i)
            m_sources[i].statement = statements[i];
        for (auto& source : m_sources)
            source.thread = std::thread([this, &source] { run(source); });
    }

    ~RowReaders()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_spareReady.notify_all();
        for (auto& source : m_sources)
            source.thread.join();
    }

    int columns() const { return int(m_types.size()); }

    struct Next {
        const RowBatch* batch = nullptr;
        int source = -1;
    };
    // The next batch of the first statement that has one ready, or none when
    // every statement is done (see result()); the batch handed out before
    // goes back to its reader.
    Next next()
    {
        std::unique_lock lock(m_mutex);
        if (m_current) {
            m_sources[size_t(m_currentSource)].spare.push_back(std::move(m_current));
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

    // Whether statement `source` is done and each of its batches was handed out.
    bool drained(int source)
    {
        std::lock_guard lock(m_mutex);
        const Source& it = m_sources[size_t(source)];
        return it.finished && it.full.empty();
    }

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

    static int batchRowsFor(qint64 rowsEach)
    {
        if (rowsEach <= 0)
            return kBatchRows;
        return int(std::clamp<qint64>(rowsEach / (kBatchesInFlight * kRoundsPerBatch), kFirstBatchRows, kBatchRows));
    }

    struct Source {
        sqlite3_stmt* statement = nullptr;
        std::deque<std::unique_ptr<RowBatch>> full;
        std::vector<std::unique_ptr<RowBatch>> spare;
        int result = SQLITE_DONE;
        bool finished = false;
        std::thread thread;
    };

    void run(Source& source)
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

    const std::vector<store::SqlType> m_types;
    const int m_batchRows;
    std::mutex m_mutex;
    std::condition_variable m_fullReady;
    std::condition_variable m_spareReady;
    std::unique_ptr<RowBatch> m_current;
    int m_currentSource = -1;
    bool m_stopping = false;
    std::vector<Source> m_sources; // last: their threads start once everything above is set up
};

} // namespace

// The prepared SQL of one record type and its identity map.
struct ModelContext::EntityState {
    const EntityInfo* entity = nullptr;
    LiveRows live;
    QString selectAll;
    // The two halves of selectAll around a key, for a fetch read by two
    // connections at once; and the table's lowest and highest keys.
    QString selectUpTo;
    QString selectAfter;
    QString selectKeyBounds;
    QString selectOne;
    QString insert;
    QHash<quint64, QString> updates; // by the mask of the fields written
    QString remove;
    QString selectExternal;
    QString writeExternal;
    QString removeExternal;
};

// ---- Writing on a worker ------------------------------------------------------

namespace {

// Binds a value of a field type (plain or optional) to a parameter; with no
// statement, only tells whether the value is of such a type.
template <typename T>
bool bindIfOf(sqlite3_stmt* statement, int parameter, const std::any& value)
{
    if (const auto* plain = std::any_cast<T>(&value)) {
        if (statement)
            store::bindValue(statement, parameter, *plain);
        return true;
    }
    if (const auto* optional = std::any_cast<std::optional<T>>(&value)) {
        if (statement)
            store::bindValue(statement, parameter, *optional);
        return true;
    }
    return false;
}

bool bindAny(sqlite3_stmt* statement, int parameter, const std::any& value)
{
    return bindIfOf<QUuid>(statement, parameter, value) || bindIfOf<QString>(statement, parameter, value)
        || bindIfOf<QByteArray>(statement, parameter, value) || bindIfOf<QDateTime>(statement, parameter, value)
        || bindIfOf<double>(statement, parameter, value) || bindIfOf<qint64>(statement, parameter, value)
        || bindIfOf<bool>(statement, parameter, value);
}

} // namespace

// One save's field writes. The worker reads the pending fields of each
// record itself; a record this thread is about to write before the worker
// got to it has its pending values copied out first (a rescue), so the file
// gets what the record held when the save began, and the newer value stays
// pending. Each record's claim says which of the two read it.
struct ModelContext::BackgroundWrite {
    enum Claim : quint8 {
        Untouched = 0, // not read yet (or not part of this save)
        Reading,       // the worker is reading it
        Done,          // the worker read it; no write since
        Rescued,       // copied out here before a write; the worker takes the copy
        WrittenAgain,  // written after the worker read it
        Later,         // pending since the save began: not part of it
    };
    struct Rescue {
        quint64 fields = 0;
        std::vector<std::any> values; // the fields' values, in field order
    };
    // Every record pending when the save began (the context's list, taken
    // whole); touched on the context's thread only, but for the reads above.
    std::vector<std::shared_ptr<Record>> records;
    std::mutex rescueMutex;
    QHash<const Record*, Rescue> rescues;
    QString path;
    QString failBeforeCommit;
    std::function<void(Result<void>)> done;
    QString error; // the worker's outcome, read once it is joined
    std::thread thread;
};

namespace {

QString columnList(const EntityInfo& entity)
{
    QStringList names;
    for (const auto& field : entity.fields)
        names << Database::quoted(field.name);
    return names.join(QStringLiteral(", "));
}

QString sqlError(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

QString updateSql(const EntityInfo& entity, quint64 fields)
{
    QStringList assignments;
    for (size_t i = 0; i < entity.fields.size(); ++i)
        if (fields & (quint64(1) << i))
            assignments << Database::quoted(entity.fields[i].name) + QStringLiteral(" = ?");
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ? AND \"id\" = ?")
        .arg(Database::quoted(entity.name), assignments.join(QStringLiteral(", ")),
             Database::quoted(store::kPrimaryKeyColumn));
}

} // namespace

// Complete ahead of the constructor, where clang instantiates m_batched's destructor.
struct ModelContext::BatchedField {
    const EntityInfo* entity = nullptr;
    int fieldIndex = 0;
    QList<QUuid> ids;
    // The last record written, so a record written twice in a row is named once.
    const Record* last = nullptr;
};

ModelContext::ModelContext(Database& db, const store::Schema& schema, ModelContainer* container)
    : m_db(db), m_schema(schema), m_container(container)
{
}

ModelContext::~ModelContext()
{
    // A write still running finishes first; its rows are in the store or not,
    // and the records forget their pending state below either way.
    if (m_backgroundWrite) {
        m_backgroundWrite->thread.join();
        takeBackWrite(*m_backgroundWrite, false);
        m_backgroundWrite.reset();
    }
    // Records may outlive the context; they simply stop belonging to it.
    for (auto& state : m_entities)
        state->live.forEach([this](Record& record) { detach(record); });
    for (auto* list : {&m_inserted, &m_changed, &m_deleted})
        for (auto& record : *list)
            detach(*record);
}

ModelContext::EntityState& ModelContext::stateFor(const EntityInfo& entity)
{
    for (auto& state : m_entities)
        if (state->entity == &entity)
            return *state;
    auto state = std::make_unique<EntityState>();
    state->entity = &entity;
    const QString table = Database::quoted(entity.name);
    const QString columns = columnList(entity);
    const QString key = Database::quoted(store::kPrimaryKeyColumn);
    state->selectAll = QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(key, columns, table);
    state->selectUpTo = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 <= ?1 ORDER BY %1").arg(key, columns, table);
    state->selectAfter = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 > ?1 ORDER BY %1").arg(key, columns, table);
    // Each in a subquery of its own, where SQLite reads it off the key's b-tree.
    state->selectKeyBounds = QStringLiteral("SELECT (SELECT min(%1) FROM %2), (SELECT max(%1) FROM %2)").arg(key, table);
    state->selectOne = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 = ?").arg(key, columns, table);
    QStringList placeholders;
    for (size_t i = 0; i < entity.fields.size(); ++i)
        placeholders << QStringLiteral("?");
    state->insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns, placeholders.join(QLatin1Char(',')));
    // A row is written only while it holds the record it was read as.
    state->remove = QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND \"id\" = ?").arg(table, key);
    const QString external = entity.externalTableName();
    if (!external.isEmpty()) {
        const QString quoted = Database::quoted(external);
        state->selectExternal = QStringLiteral("SELECT \"bytes\" FROM %1 WHERE \"pk\" = ?").arg(quoted);
        state->writeExternal = QStringLiteral("INSERT OR REPLACE INTO %1 (\"pk\", \"bytes\") VALUES (?, ?)").arg(quoted);
        state->removeExternal = QStringLiteral("DELETE FROM %1 WHERE \"pk\" = ?").arg(quoted);
    }
    m_entities.push_back(std::move(state));
    return *m_entities.back();
}

void ModelContext::attach(Record& record, const EntityInfo& entity)
{
    record.m_context = this;
    record.m_attachedEntity = &entity;
}

void ModelContext::detach(Record& record)
{
    record.m_context = nullptr;
    record.m_attachedEntity = nullptr;
    record.m_inChangedList = false;
}

void ModelContext::forgetRecord(Record& record)
{
    if (!record.m_attachedEntity || record.m_rowID == 0)
        return;
    for (auto& state : m_entities) {
        if (state->entity != record.m_attachedEntity)
            continue;
        state->live.remove(record.m_rowID, &record);
        return;
    }
}

void ModelContext::insertRecord(std::shared_ptr<Record> record)
{
    if (!record)
        return;
    if (record->m_context && record->m_context != this) {
        QV_CHECK(!"a record is inserted into a second context");
        return;
    }
    switch (record->m_state) {
    case Record::State::Inserted:
    case Record::State::Stored:
        return;
    case Record::State::Deleted:
        // Inserting a record whose deletion is pending keeps it.
        std::erase(m_deleted, record);
        record->m_state = Record::State::Stored;
        if (record->m_dirtyFields && !record->m_inChangedList)
            noteChanged(*record);
        break;
    case Record::State::New:
        attach(*record, record->entity());
        record->m_state = Record::State::Inserted;
        m_inserted.push_back(record);
        break;
    }
    if (m_changeObserver)
        m_changeObserver->recordInserted(record);
}

void ModelContext::removeRecord(std::shared_ptr<Record> record)
{
    if (!record || record->m_context != this)
        return;
    switch (record->m_state) {
    case Record::State::New:
    case Record::State::Deleted:
        return;
    case Record::State::Inserted:
        std::erase(m_inserted, record);
        record->m_state = Record::State::New;
        detach(*record);
        break;
    case Record::State::Stored:
        record->m_state = Record::State::Deleted;
        m_deleted.push_back(record);
        break;
    }
    if (m_changeObserver)
        m_changeObserver->recordRemoved(record);
}

bool ModelContext::takeFetchFailure(QString& error)
{
    if (m_failNextFetch.isEmpty())
        return false;
    error = std::exchange(m_failNextFetch, QString());
    return true;
}

Result<void> ModelContext::connectionFree(const QString& what) const
{
    // While reader threads step the main connection, any other use of it from
    // here (a fetch's callback) would step it from two threads at once.
    if (!m_readersHoldConnection)
        return success();
    QV_CHECK(!"the store was used from a fetch's callback while its rows were read");
    return failure(QStringLiteral("cannot %1: the store is reading rows").arg(what));
}

int ModelContext::usableCores() const
{
    return m_usableCoresForTesting > 0 ? m_usableCoresForTesting : QThread::idealThreadCount();
}

bool ModelContext::keyBounds(EntityState& state, qint64& lowest, qint64& highest)
{
    sqlite3_stmt* bounds = m_db.cached(state.selectKeyBounds);
    if (!bounds)
        return false;
    StatementReset reset(bounds);
    if (sqlite3_step(bounds) != SQLITE_ROW || sqlite3_column_type(bounds, 0) == SQLITE_NULL)
        return false;
    lowest = sqlite3_column_int64(bounds, 0);
    highest = sqlite3_column_int64(bounds, 1);
    return true;
}

qint64 ModelContext::keySpan(const store::EntityInfo& entity)
{
    if (m_readersHoldConnection || m_fetching)
        return 0;
    qint64 lowest = 0;
    qint64 highest = 0;
    if (!keyBounds(stateFor(entity), lowest, highest) || highest < lowest)
        return 0;
    return highest - lowest + 1;
}

namespace {
// A fetch that hands each record to its caller reads through reader threads
// anyway: halves pay from a few thousand keys on. A plain fetch reads its
// rows without copying them, which halves beat only on a large table.
constexpr qint64 kSplitFetchEachRows = 4096;
} // namespace

// Two connections read one table in halves, each on a thread of its own:
// SQLite's stepping is most of a large fetch, and it does not share one
// connection between threads. Both must read the same state of the store.
// While this connection holds the write lock no other commits, so the second
// connection, starting its read now, sees what this one sees.
bool ModelContext::beginSplitFetch(EntityState& state, bool forced, SplitFetch& split)
{
    const char* file = sqlite3_db_filename(m_db.handle(), "main");
    if (!file || !*file)
        return false; // in memory: no second connection can see it
    qint64 lowest = 0;
    qint64 highest = 0;
    if (!keyBounds(state, lowest, highest))
        return false;
    if (highest <= lowest || (!forced && highest - lowest < kSplitFetchRows))
        return false;
    if (!m_secondReader) {
        auto opened = Database::open(QString::fromUtf8(file), Database::Mode::ReadOnly, ModelContainer::kBusyTimeoutMs);
        if (!opened.ok())
            return false;
        m_secondReader = std::move(opened.value());
        // It only ever scans half a table once: a small cache serves that as
        // well as the usual 2 MB, and takes far fewer pages never written
        // before (its reader thread pays a page fault for each).
        (void)m_secondReader->exec(QStringLiteral("PRAGMA cache_size = -256"));
    }
    if (!m_db.tryBeginImmediate())
        return false;
    split.first = m_db.cached(state.selectUpTo);
    split.second = m_secondReader->cached(state.selectAfter);
    if (!split.first || !split.second) {
        endSplitFetch(split);
        return false;
    }
    // Halves by key: SQLite hands keys out in order, so about half the rows each.
    const qint64 middle = lowest + (highest - lowest) / 2;
    sqlite3_bind_int64(split.first, 1, middle);
    sqlite3_bind_int64(split.second, 1, middle);
    return true;
}

void ModelContext::endSplitFetch(SplitFetch& split)
{
    for (sqlite3_stmt* statement : {split.first, split.second})
        if (statement)
            sqlite3_reset(statement);
    // Nothing was written: this only lets the write lock go.
    if (!m_db.exec(QStringLiteral("COMMIT")).ok())
        (void)m_db.exec(QStringLiteral("ROLLBACK"));
}

Result<std::vector<std::shared_ptr<Record>>> ModelContext::fetchAll(const EntityInfo& entity,
                                                                   const std::function<void(Record&)>& each)
{
    if (QString error; takeFetchFailure(error))
        return failure(error);
    // A fetch from a callback of a fetch would reset the statement the
    // outer one is stepping.
    if (m_fetching) {
        QV_CHECK(!"a fetch from a fetch's callback");
        return failure(QStringLiteral("cannot read %1: another read of the store is under way").arg(entity.name));
    }
    m_fetching = true;
    const auto fetched = qScopeGuard([this] { m_fetching = false; });
    EntityState& state = stateFor(entity);

    std::vector<std::shared_ptr<Record>> out;
    out.reserve(size_t(state.live.size()) + 64);
    // Records of the second half made before the first half was done: they
    // join the result, and are handed to `each`, after it.
    std::vector<std::shared_ptr<Record>> later;
    const auto take = [&](const auto& row, bool defer) {
        qint64 key = 0;
        store::readValue(row, 0, key);
        std::vector<std::shared_ptr<Record>>& into = defer ? later : out;
        if (Record* existing = state.live.find(key)) {
            // The live object wins over the row: it may hold unsaved changes.
            if (existing->m_state != Record::State::Deleted) {
                into.push_back(existing->shared_from_this());
                if (each && !defer)
                    each(*existing);
            }
            return;
        }
        std::shared_ptr<Record> record = entity.makeForRow();
        record->readStoredFields(row, 1);
        attach(*record, entity);
        record->m_rowID = key;
        record->m_storedID = record->recordID();
        record->m_state = Record::State::Stored;
        state.live.set(key, record.get());
        into.push_back(std::move(record));
        if (each && !defer)
            each(*into.back());
    };
    const auto takeLater = [&] {
        for (auto& record : later) {
            out.push_back(std::move(record));
            if (each)
                each(*out.back());
        }
        later.clear();
    };
    const qint64 failAfter = m_failFetchAfterRows;
    const auto cutShort = [&] { return qint64(out.size() + later.size()) == failAfter; };
    const auto columnTypes = [&entity] {
        std::vector<store::SqlType> types{store::SqlType::Integer};
        for (const auto& field : entity.fields)
            types.push_back(field.sqlType);
        return types;
    };

    QString error;
    SplitFetch split;
    qint64 lowest = 0;
    qint64 highest = 0;
    // Reader threads pay only with a core each beside this thread's. With
    // fewer (the process held to a few cores) they take turns with it, and
    // each batch handed over waits until the thread at the other end is
    // scheduled again: slower than this thread reading alone. A plain fetch
    // leaves this thread little to do but take batches, so there the two
    // halves' readers have two cores between them nearly to themselves.
    const int readerCores = m_fetchPath == FetchPath::Automatic ? usableCores() - 1 : INT_MAX;
    const int splitReaderCores = each ? 2 : 1;
    const bool eachFromFewer = m_fetchPath == FetchPath::Automatic && each && keyBounds(state, lowest, highest)
                               && highest - lowest >= kSplitFetchEachRows;
    if ((m_fetchPath == FetchPath::Split || (m_fetchPath == FetchPath::Automatic && readerCores >= splitReaderCores))
        && beginSplitFetch(state, m_fetchPath == FetchPath::Split || eachFromFewer, split)) {
        m_lastFetchPath = FetchPath::Split;
        {
            if (highest <= lowest)
                (void)keyBounds(state, lowest, highest);
            RowReaders readers({split.first, split.second}, columnTypes(),
                               highest > lowest ? (highest - lowest) / 2 + 1 : 0);
            m_readersHoldConnection = true;
            const auto released = qScopeGuard([this] { m_readersHoldConnection = false; });
            bool firstDone = false;
            while (!cutShort()) {
                const RowReaders::Next next = readers.next();
                if (!next.batch)
                    break;
                if (next.source == 1 && !firstDone && readers.drained(0)) {
                    takeLater();
                    firstDone = true;
                }
                const bool defer = next.source == 1 && !firstDone;
                for (int i = 0; i < next.batch->rows() && !cutShort(); ++i)
                    take(next.batch->row(i, readers.columns()), defer);
            }
            if (!cutShort()) {
                takeLater();
                if (readers.result(0) != SQLITE_DONE)
                    error = sqlError(m_db.handle());
                else if (readers.result(1) != SQLITE_DONE)
                    error = sqlError(m_secondReader->handle());
            }
        }
        endSplitFetch(split);
    } else {
        sqlite3_stmt* statement = m_db.cached(state.selectAll);
        if (!statement)
            return failure(QStringLiteral("cannot read %1: %2").arg(entity.name, m_db.lastError()));
        StatementReset reset(statement);
        // A reader thread pays only when the caller has work of its own to
        // do on each record meanwhile: alone, its copying of the rows costs
        // what making the records saves. A small fetch is read here either way.
        const int automaticRows = each && readerCores >= 1 ? kPlainFetchRows : INT_MAX;
        const int plainRows = m_fetchPath == FetchPath::Pipelined ? 0
                              : m_fetchPath == FetchPath::Automatic ? automaticRows
                                                                    : INT_MAX;
        m_lastFetchPath = FetchPath::Plain;
        int rc = SQLITE_ROW;
        for (int rows = 0; rows < plainRows && !cutShort() && (rc = sqlite3_step(statement)) == SQLITE_ROW; ++rows)
            take(statement, false);
        if (rc == SQLITE_ROW && !cutShort()) {
            m_lastFetchPath = FetchPath::Pipelined;
            // Keys known only for a fetchEach (0: unknown, the largest batches).
            const qint64 rowsLeft = highest > lowest ? highest - lowest + 1 - plainRows : 0;
            RowReaders reader({statement}, columnTypes(), rowsLeft);
            m_readersHoldConnection = true;
            const auto released = qScopeGuard([this] { m_readersHoldConnection = false; });
            while (const RowBatch* batch = cutShort() ? nullptr : reader.next().batch)
                for (int i = 0; i < batch->rows() && !cutShort(); ++i)
                    take(batch->row(i, reader.columns()), false);
            if (!cutShort())
                rc = reader.result(0);
        }
        if (!cutShort() && rc != SQLITE_DONE)
            error = sqlError(m_db.handle());
    }
    if (cutShort()) {
        m_failFetchAfterRows = -1;
        return failure(QStringLiteral("cannot read %1: disk I/O error").arg(entity.name));
    }
    if (!error.isEmpty())
        return failure(QStringLiteral("cannot read %1: %2").arg(entity.name, error));
    for (const auto& record : m_inserted)
        if (record->m_attachedEntity == &entity) {
            out.push_back(record);
            if (each)
                each(*record);
        }
    return out;
}

bool ModelContext::hasChanges() const
{
    return !m_inserted.empty() || !m_deleted.empty() || !m_changed.empty()
        || (m_backgroundWrite && !m_backgroundWrite->records.empty());
}

bool ModelContext::hasChangesTo(std::initializer_list<const store::EntityInfo*> entities) const
{
    const auto ofThem = [&entities](const std::shared_ptr<Record>& record) {
        return std::find(entities.begin(), entities.end(), &record->entity()) != entities.end();
    };
    const auto* writing = m_backgroundWrite ? &m_backgroundWrite->records : nullptr;
    return std::any_of(m_inserted.begin(), m_inserted.end(), ofThem)
        || std::any_of(m_changed.begin(), m_changed.end(), ofThem)
        || std::any_of(m_deleted.begin(), m_deleted.end(), ofThem)
        || (writing && std::any_of(writing->begin(), writing->end(), ofThem));
}

bool ModelContext::hasChangesTo(std::initializer_list<const store::EntityInfo*> entities,
                                const store::EntityInfo& entity, quint64 ignoredFields) const
{
    const auto ofThem = [&entities](const std::shared_ptr<Record>& record) {
        return std::find(entities.begin(), entities.end(), &record->entity()) != entities.end();
    };
    const auto counted = [&ofThem, &entity, ignoredFields](const std::shared_ptr<Record>& record) {
        return ofThem(record) && (&record->entity() != &entity || (record->m_dirtyFields & ~ignoredFields) != 0);
    };
    const auto* writing = m_backgroundWrite ? &m_backgroundWrite->records : nullptr;
    return std::any_of(m_inserted.begin(), m_inserted.end(), ofThem)
        || std::any_of(m_changed.begin(), m_changed.end(), counted)
        || std::any_of(m_deleted.begin(), m_deleted.end(), ofThem)
        || (writing && std::any_of(writing->begin(), writing->end(), counted));
}

void ModelContext::recordFieldWillWrite(Record& record, int fieldIndex)
{
    if (m_backgroundWrite && record.m_inChangedList)
        claimBeforeWrite(record);
    if (m_changeObserver)
        m_changeObserver->fieldWillChange(record, fieldIndex);
}

ModelContext::WriteBatch::WriteBatch(ModelContext* context, size_t expected) : m_context(context)
{
    if (!m_context)
        return;
    ++m_context->m_batchDepth;
    m_context->m_batchExpected += expected;
    m_context->m_changed.reserve(m_context->m_changed.size() + expected);
}

ModelContext::WriteBatch::~WriteBatch()
{
    if (m_context && --m_context->m_batchDepth == 0) {
        m_context->m_batchExpected = 0;
        m_context->announceBatch();
    }
}

void ModelContext::announceBatch()
{
    // Taken first: a listener may write again, and be announced as usual.
    std::vector<BatchedField> batched = std::move(m_batched);
    m_batched.clear();
    for (BatchedField& written : batched) {
        const QString& field = written.entity->fields[size_t(written.fieldIndex)].name;
        emit recordChanged(written.entity->name, field);
        emit recordsFieldChanged(written.ids, written.entity->name, field);
        // Unless a listener kept the ids, their memory serves the next batch.
        if (written.ids.isDetached() && written.ids.capacity() > m_spareBatchIDs.capacity()) {
            written.ids.clear();
            m_spareBatchIDs = std::move(written.ids);
        }
    }
}

bool ModelContext::prepareWriteRoom(size_t count)
{
    // The records written are mostly those pending already or of the same
    // kind: a little over `count` in all, with room for a few of others.
    const size_t wanted = std::max(count, m_changed.size()) + count / 16;
    // While a save is under way the pending list is a new, short one, and the
    // list handed to the save comes back with its room when the save ends:
    // room made now would be let go then, its memory faulted in for nothing.
    if (!m_backgroundWrite && m_changed.capacity() < wanted) {
        std::vector<std::shared_ptr<Record>> room;
        room.reserve(wanted);
        room.resize(room.capacity());
        room.clear();
        room.insert(room.end(), std::make_move_iterator(m_changed.begin()), std::make_move_iterator(m_changed.end()));
        m_changed.swap(room);
        return true;
    }
    if (!m_spareBatchIDs.isDetached() || size_t(m_spareBatchIDs.capacity()) < count) {
        QList<QUuid> room;
        room.resize(qsizetype(count));
        room.clear();
        m_spareBatchIDs = std::move(room);
        return true;
    }
    return false;
}

void ModelContext::recordFieldWritten(Record& record, int fieldIndex)
{
    const EntityInfo& entity = *record.m_attachedEntity;
    if (record.m_state == Record::State::Stored && !record.m_inChangedList)
        noteChanged(record);
    if (entity.fields[size_t(fieldIndex)].external)
        m_externalWritePending = true;
    if (m_batchDepth > 0) {
        auto found = std::find_if(m_batched.begin(), m_batched.end(), [&](const BatchedField& batched) {
            return batched.entity == &entity && batched.fieldIndex == fieldIndex;
        });
        if (found == m_batched.end()) {
            found = m_batched.insert(m_batched.end(), BatchedField{&entity, fieldIndex, {}, nullptr});
            // Only a large batch takes the written memory: small ones find room anyway.
            constexpr size_t spareFrom = 4096;
            if (m_batchExpected >= spareFrom && m_spareBatchIDs.capacity() >= qsizetype(m_batchExpected)
                && m_spareBatchIDs.isDetached())
                found->ids = std::exchange(m_spareBatchIDs, {});
            found->ids.reserve(qsizetype(m_batchExpected));
        }
        if (found->last != &record) {
            found->last = &record;
            found->ids.push_back(record.recordID());
        }
        return;
    }
    const QString& field = entity.fields[size_t(fieldIndex)].name;
    emit recordChanged(entity.name, field);
    emit recordFieldChanged(record.recordID(), entity.name, field);
}

Result<QByteArray> ModelContext::loadExternalBytes(const Record& record)
{
    if (record.m_rowID == 0 || !record.m_attachedEntity)
        return QByteArray();
    if (auto free = connectionFree(QStringLiteral("read a record's content")); !free.ok())
        return failure(free.errorString());
    EntityState& state = stateFor(*record.m_attachedEntity);
    if (state.selectExternal.isEmpty())
        return QByteArray();
    sqlite3_stmt* statement = m_db.cached(state.selectExternal);
    if (!statement)
        return failure(m_db.lastError());
    StatementReset reset(statement);
    sqlite3_bind_int64(statement, 1, record.m_rowID);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE)
        return QByteArray();
    if (rc != SQLITE_ROW)
        return failure(sqlError(m_db.handle()));
    QByteArray bytes;
    store::readValue(statement, 0, bytes);
    return bytes;
}

const QString& ModelContext::updateStatement(EntityState& state, quint64 fields)
{
    auto it = state.updates.constFind(fields);
    if (it != state.updates.constEnd())
        return it.value();
    return *state.updates.insert(fields, updateSql(*state.entity, fields));
}

Result<void> ModelContext::checkOneRow(const Record& record, const QString& what)
{
    // No row changed: another program deleted the record (or, in a store
    // that once reused keys, put another record under its key). Writing on
    // would lose or misplace a change, so the whole save fails.
    if (sqlite3_changes(m_db.handle()) == 1)
        return success();
    return failure(QStringLiteral("cannot %1: the store no longer holds the record %2 (another program changed or "
                                  "removed it)")
                       .arg(what, store::encodeUuid(record.m_storedID)));
}

Result<void> ModelContext::writePending(std::vector<std::pair<Record*, qint64>>& newRowIDs)
{
    auto stepDone = [this](sqlite3_stmt* statement, const QString& what) -> Result<void> {
        if (!statement)
            return failure(QStringLiteral("cannot %1: %2").arg(what, m_db.lastError()));
        if (sqlite3_step(statement) != SQLITE_DONE)
            return failure(QStringLiteral("cannot %1: %2").arg(what, sqlError(m_db.handle())));
        return success();
    };
    auto writeExternal = [&](EntityState& state, qint64 key, const QByteArray& bytes) -> Result<void> {
        sqlite3_stmt* statement = m_db.cached(state.writeExternal);
        StatementReset reset(statement);
        if (statement) {
            sqlite3_bind_int64(statement, 1, key);
            store::bindValue(statement, 2, bytes);
        }
        return stepDone(statement, QStringLiteral("write the content of %1").arg(state.entity->name));
    };

    for (const auto& record : m_deleted) {
        EntityState& state = stateFor(*record->m_attachedEntity);
        // Someone still holds the record (an undo step may insert it again):
        // keep its external bytes in memory before the row goes.
        if (record.use_count() > 1 && !state.selectExternal.isEmpty())
            record->holdExternalBytes();
        sqlite3_stmt* statement = m_db.cached(state.remove);
        StatementReset reset(statement);
        if (statement) {
            sqlite3_bind_int64(statement, 1, record->m_rowID);
            store::bindValue(statement, 2, record->m_storedID);
        }
        const QString what = QStringLiteral("delete from %1").arg(state.entity->name);
        if (auto done = stepDone(statement, what); !done.ok())
            return done;
        if (auto done = checkOneRow(*record, what); !done.ok())
            return done;
        if (!state.removeExternal.isEmpty()) {
            sqlite3_stmt* external = m_db.cached(state.removeExternal);
            StatementReset resetExternal(external);
            if (external)
                sqlite3_bind_int64(external, 1, record->m_rowID);
            if (auto done = stepDone(external, QStringLiteral("delete content")); !done.ok())
                return done;
        }
    }

    for (const auto& record : m_inserted) {
        EntityState& state = stateFor(*record->m_attachedEntity);
        sqlite3_stmt* statement = m_db.cached(state.insert);
        StatementReset reset(statement);
        if (statement)
            record->bindStoredFields(statement, 1);
        if (auto done = stepDone(statement, QStringLiteral("insert into %1").arg(state.entity->name)); !done.ok())
            return done;
        const qint64 key = sqlite3_last_insert_rowid(m_db.handle());
        newRowIDs.emplace_back(record.get(), key);
        QByteArray bytes;
        if (!state.writeExternal.isEmpty() && record->heldExternalBytes(bytes))
            if (auto done = writeExternal(state, key, bytes); !done.ok())
                return done;
    }

    for (const auto& record : m_changed) {
        if (record->m_state != Record::State::Stored || record->m_dirtyFields == 0)
            continue;
        EntityState& state = stateFor(*record->m_attachedEntity);
        // Only the fields written: a column another program changed since
        // keeps its value.
        sqlite3_stmt* statement = m_db.cached(updateStatement(state, record->m_dirtyFields));
        StatementReset reset(statement);
        if (statement) {
            int parameter = 1;
            for (int i = 0; i < int(state.entity->fields.size()); ++i)
                if (record->m_dirtyFields & (quint64(1) << i))
                    record->bindStoredField(statement, parameter++, i);
            sqlite3_bind_int64(statement, parameter++, record->m_rowID);
            store::bindValue(statement, parameter, record->m_storedID);
        }
        const QString what = QStringLiteral("update %1").arg(state.entity->name);
        if (auto done = stepDone(statement, what); !done.ok())
            return done;
        if (auto done = checkOneRow(*record, what); !done.ok())
            return done;
        const int externalIndex = state.entity->externalFieldIndex();
        QByteArray bytes;
        if (externalIndex >= 0 && (record->m_dirtyFields & (quint64(1) << externalIndex))
            && record->heldExternalBytes(bytes))
            if (auto done = writeExternal(state, record->m_rowID, bytes); !done.ok())
                return done;
    }

    if (!m_failNextSave.isEmpty())
        return failure(std::exchange(m_failNextSave, QString()));
    return success();
}

Result<void> ModelContext::save()
{
    // In order after a write on the worker, never beside it.
    finishBackgroundSave();
    if (!hasChanges())
        return success();
    if (auto free = connectionFree(QStringLiteral("save")); !free.ok())
        return free;
    if (auto begun = m_db.exec(QStringLiteral("BEGIN IMMEDIATE")); !begun.ok())
        return failure(QStringLiteral("cannot start writing the store: %1").arg(begun.errorString()));
    std::vector<std::pair<Record*, qint64>> newRowIDs;
    auto written = writePending(newRowIDs);
    if (written.ok())
        written = m_db.exec(QStringLiteral("COMMIT"));
    if (!written.ok()) {
        // Nothing of this save reached the file; every change stays pending.
        if (!sqlite3_get_autocommit(m_db.handle()))
            (void)m_db.exec(QStringLiteral("ROLLBACK"));
        return written;
    }

    // Saved bytes are read again when asked for: a record keeps no copy of them.
    for (const auto& [record, key] : newRowIDs) {
        record->m_rowID = key;
        record->m_storedID = record->recordID();
        record->m_state = Record::State::Stored;
        record->m_dirtyFields = 0;
        record->releaseExternalBytes();
        stateFor(*record->m_attachedEntity).live.set(key, record);
    }
    for (const auto& record : m_changed) {
        if (record->m_state == Record::State::Stored)
            record->m_storedID = record->recordID();
        record->m_dirtyFields = 0;
        record->m_inChangedList = false;
        if (record->m_state == Record::State::Stored)
            record->releaseExternalBytes();
    }
    for (const auto& record : m_deleted) {
        stateFor(*record->m_attachedEntity).live.remove(record->m_rowID);
        record->m_rowID = 0;
        record->m_storedID = QUuid();
        record->m_state = Record::State::New;
        record->m_dirtyFields = 0;
        detach(*record);
    }
    m_inserted.clear();
    m_changed.clear();
    m_deleted.clear();
    m_externalWritePending = false;
    return success();
}

Result<ModelContext::SavedPart> ModelContext::saveSome(const store::EntityInfo& entity, quint64 fields,
                                                       size_t maxChanged)
{
    finishBackgroundSave();
    const auto fits = [&entity, fields](const std::shared_ptr<Record>& record) {
        return record->m_attachedEntity == &entity && record->m_state == Record::State::Stored
            && record->m_dirtyFields != 0 && (record->m_dirtyFields & ~fields) == 0;
    };
    // The part is taken out of the list in place: a board loaded with
    // 100,000 changes is saved in many parts, and a copy of the rest for
    // each was megabytes of fresh memory every time.
    std::vector<std::shared_ptr<Record>> part;
    part.reserve(std::min(maxChanged, m_changed.size()));
    bool more = false;
    auto kept = m_changed.begin();
    for (auto it = m_changed.begin(); it != m_changed.end(); ++it) {
        if (part.size() < maxChanged && fits(*it)) {
            part.push_back(std::move(*it));
            continue;
        }
        more = more || fits(*it);
        if (kept != it)
            *kept = std::move(*it);
        ++kept;
    }
    m_changed.erase(kept, m_changed.end());
    const size_t written = part.size();
    if (part.empty())
        return SavedPart{0, more};
    // Inserts and deletions wait for a whole save, with everything else.
    std::vector<std::shared_ptr<Record>> inserted = std::exchange(m_inserted, {});
    std::vector<std::shared_ptr<Record>> deleted = std::exchange(m_deleted, {});
    std::vector<std::shared_ptr<Record>> others = std::exchange(m_changed, std::move(part));
    const bool externalPending = m_externalWritePending;
    auto saved = save();
    m_externalWritePending = externalPending;
    if (m_changed.empty())
        m_changed = std::move(others);
    else
        m_changed.insert(m_changed.end(), std::make_move_iterator(others.begin()),
                         std::make_move_iterator(others.end()));
    m_inserted = std::move(inserted);
    m_deleted = std::move(deleted);
    if (!saved.ok())
        return saved.error();
    return SavedPart{written, more};
}

Result<void> ModelContext::reread(Record& record)
{
    if (auto free = connectionFree(QStringLiteral("read a record again")); !free.ok())
        return free;
    EntityState& state = stateFor(*record.m_attachedEntity);
    sqlite3_stmt* statement = m_db.cached(state.selectOne);
    if (!statement)
        return failure(m_db.lastError());
    StatementReset reset(statement);
    sqlite3_bind_int64(statement, 1, record.m_rowID);
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW)
        return failure(rc == SQLITE_DONE ? QStringLiteral("the row is gone") : sqlError(m_db.handle()));
    record.readStoredFields(statement, 1);
    record.storedFieldsRead();
    record.m_storedID = record.recordID();
    return success();
}

void ModelContext::rollback()
{
    finishBackgroundSave();
    for (const auto& record : m_inserted) {
        record->m_state = Record::State::New;
        detach(*record);
    }
    for (const auto& record : m_deleted)
        record->m_state = Record::State::Stored;
    std::vector<std::shared_ptr<Record>> touched = m_changed;
    touched.insert(touched.end(), m_deleted.begin(), m_deleted.end());
    for (const auto& record : touched) {
        if (record->m_dirtyFields != 0) {
            if (auto done = reread(*record); !done.ok())
                logFailure(QStringLiteral("restore a record from the store"), done.errorString());
        }
        record->m_dirtyFields = 0;
        record->m_inChangedList = false;
    }
    m_inserted.clear();
    m_changed.clear();
    m_deleted.clear();
    m_externalWritePending = false;
}

bool ModelContext::saveInBackground(std::function<void(Result<void>)> done)
{
    if (m_backgroundWrite || m_readersHoldConnection || m_fetching || !m_inserted.empty() || !m_deleted.empty()
        || m_changed.empty() || m_externalWritePending)
        return false;
    const char* file = sqlite3_db_filename(m_db.handle(), "main");
    if (!file || !*file)
        return false; // in memory: no other connection can write it
    auto write = std::make_unique<BackgroundWrite>();
    // The pending list is handed over whole: the worker reads each record's
    // pending fields itself, so even 100,000 of them cost this thread next
    // to nothing. Every field type binds from a copy too (see
    // ColumnTraits), which a rescue relies on.
    write->records = std::exchange(m_changed, {});
    write->path = QString::fromUtf8(file);
    write->failBeforeCommit = std::exchange(m_failNextSave, QString());
    write->done = std::move(done);
    const quint64 serial = ++m_backgroundWriteSerial;
    BackgroundWrite* running = write.get();
    m_backgroundWrite = std::move(write);
    running->thread = std::thread([this, running, serial] {
        // The user waits on no save: the main thread gets a core first.
        WorkerNiceness::lowerCurrentThread(WorkerNiceness::bulkWork);
        running->error = writeInBackground(*running);
        // The context joins this thread before it goes: the call is either
        // delivered to a live context or dropped with it.
        QMetaObject::invokeMethod(
            this,
            [this, serial] {
                if (m_backgroundWrite && m_backgroundWriteSerial == serial)
                    finishBackgroundSave();
            },
            Qt::QueuedConnection);
    });
    return true;
}

void ModelContext::noteChanged(Record& record)
{
    record.m_inChangedList = true;
    // Pending since the save under way began: left to the next one.
    if (m_backgroundWrite)
        record.m_backgroundClaim.store(BackgroundWrite::Later, std::memory_order_relaxed);
    m_changed.push_back(record.shared_from_this());
}

void ModelContext::claimBeforeWrite(Record& record)
{
    auto& claim = record.m_backgroundClaim;
    quint8 seen = claim.load(std::memory_order_acquire);
    if (seen == BackgroundWrite::Untouched) {
        // Not read by the worker yet: the values the save began with are
        // copied out for it before this write replaces one of them. Only
        // reads happen meanwhile, here and on the worker.
        BackgroundWrite::Rescue rescue;
        rescue.fields = record.m_dirtyFields;
        for (int i = 0; i < 64; ++i)
            if (rescue.fields & (quint64(1) << i))
                rescue.values.push_back(record.storedFieldValue(i));
        {
            std::lock_guard lock(m_backgroundWrite->rescueMutex);
            m_backgroundWrite->rescues.insert(&record, std::move(rescue));
        }
        if (claim.compare_exchange_strong(seen, BackgroundWrite::Rescued, std::memory_order_acq_rel))
            return;
        // The worker took it first.
        std::lock_guard lock(m_backgroundWrite->rescueMutex);
        m_backgroundWrite->rescues.remove(&record);
    }
    if (seen == BackgroundWrite::Reading || seen == BackgroundWrite::Done) {
        // The worker binds one row's values: a matter of microseconds.
        while (claim.load(std::memory_order_acquire) == BackgroundWrite::Reading)
            std::this_thread::yield();
        claim.store(BackgroundWrite::WrittenAgain, std::memory_order_relaxed);
    }
}

QString ModelContext::writeInBackground(BackgroundWrite& write)
{
    auto opened = Database::open(write.path, Database::Mode::ReadWrite, ModelContainer::kBusyTimeoutMs);
    if (!opened.ok())
        return QStringLiteral("cannot open the store for writing: %1").arg(opened.errorString());
    Database& db = *opened.value();
    if (auto begun = db.exec(QStringLiteral("BEGIN IMMEDIATE")); !begun.ok())
        return QStringLiteral("cannot start writing the store: %1").arg(begun.errorString());
    QHash<QPair<const EntityInfo*, quint64>, sqlite3_stmt*> statements;
    const auto statementFor = [&](const EntityInfo& entity, quint64 fields) {
        sqlite3_stmt*& statement = statements[qMakePair(&entity, fields)];
        if (!statement)
            statement = db.cached(updateSql(entity, fields));
        return statement;
    };
    QString error;
    for (const auto& held : write.records) {
        Record& record = *held;
        // Fixed while the save runs: a stored record keeps its row, its
        // entity and the identifier the row holds until a save on the
        // context's thread, which waits for this one.
        const EntityInfo& entity = *record.m_attachedEntity;
        const qint64 rowID = record.m_rowID;
        const QUuid storedID = record.m_storedID;
        quint64 fields = 0;
        sqlite3_stmt* statement = nullptr;
        quint8 expected = BackgroundWrite::Untouched;
        if (record.m_backgroundClaim.compare_exchange_strong(expected, BackgroundWrite::Reading,
                                                             std::memory_order_acquire)) {
            fields = record.m_dirtyFields;
            if (fields && (statement = statementFor(entity, fields))) {
                int parameter = 1;
                for (int i = 0; i < int(entity.fields.size()); ++i)
                    if (fields & (quint64(1) << i))
                        record.bindStoredField(statement, parameter++, i);
            }
            record.m_backgroundClaim.store(BackgroundWrite::Done, std::memory_order_release);
        } else {
            BackgroundWrite::Rescue rescue;
            {
                std::lock_guard lock(write.rescueMutex);
                auto it = write.rescues.find(&record);
                if (it == write.rescues.end()) {
                    error = QStringLiteral("cannot update: the values of a record were lost");
                    break;
                }
                rescue = std::move(it.value());
                write.rescues.erase(it);
            }
            fields = rescue.fields;
            if (fields && (statement = statementFor(entity, fields))) {
                int parameter = 1;
                for (const std::any& value : rescue.values)
                    bindAny(statement, parameter++, value);
            }
        }
        if (!fields)
            continue;
        if (!statement) {
            error = QStringLiteral("cannot update: %1").arg(db.lastError());
            break;
        }
        StatementReset reset(statement);
        const int keyParameter = sqlite3_bind_parameter_count(statement) - 1;
        sqlite3_bind_int64(statement, keyParameter, rowID);
        store::bindValue(statement, keyParameter + 1, storedID);
        if (sqlite3_step(statement) != SQLITE_DONE) {
            error = QStringLiteral("cannot update: %1").arg(sqlError(db.handle()));
            break;
        }
        if (sqlite3_changes(db.handle()) != 1) {
            error = QStringLiteral("cannot update: the store no longer holds the record %1 (another program changed "
                                   "or removed it)")
                        .arg(store::encodeUuid(storedID));
            break;
        }
    }
    if (error.isEmpty() && !write.failBeforeCommit.isEmpty())
        error = write.failBeforeCommit;
    if (error.isEmpty()) {
        if (auto committed = db.exec(QStringLiteral("COMMIT")); !committed.ok())
            error = committed.errorString();
    }
    // Nothing of this save reached the file; every change stays pending.
    if (!error.isEmpty() && !sqlite3_get_autocommit(db.handle()))
        (void)db.exec(QStringLiteral("ROLLBACK"));
    // The copies go here rather than on the context's thread.
    std::lock_guard lock(write.rescueMutex);
    write.rescues.clear();
    return error;
}

void ModelContext::takeBackWrite(BackgroundWrite& write, bool written)
{
    // The records the worker read and nobody wrote since are saved; the
    // others stay pending, ahead of those that came meanwhile. They are
    // gathered in place: the handed-over list's written memory stays the
    // pending list's (see prepareWriteRoom).
    auto pending = write.records.begin();
    for (auto it = write.records.begin(); it != write.records.end(); ++it) {
        Record& record = **it;
        const quint8 claim = record.m_backgroundClaim.load(std::memory_order_relaxed);
        record.m_backgroundClaim.store(BackgroundWrite::Untouched, std::memory_order_relaxed);
        if (written && claim == BackgroundWrite::Done && record.m_state == Record::State::Stored) {
            record.m_storedID = record.recordID();
            record.m_dirtyFields = 0;
            record.m_inChangedList = false;
            it->reset();
            continue;
        }
        if (pending != it)
            *pending = std::move(*it);
        ++pending;
    }
    write.records.erase(pending, write.records.end());
    for (const auto& record : m_changed)
        record->m_backgroundClaim.store(BackgroundWrite::Untouched, std::memory_order_relaxed);
    if (write.records.empty() && write.records.capacity() <= m_changed.capacity())
        return;
    write.records.insert(write.records.end(), std::make_move_iterator(m_changed.begin()),
                         std::make_move_iterator(m_changed.end()));
    m_changed.swap(write.records);
    write.records.clear();
}

void ModelContext::finishBackgroundSave()
{
    if (!m_backgroundWrite)
        return;
    std::unique_ptr<BackgroundWrite> write = std::move(m_backgroundWrite);
    write->thread.join();
    takeBackWrite(*write, write->error.isEmpty());
    // Always in a later turn: a save() that waited here goes on first.
    if (write->done) {
        QMetaObject::invokeMethod(
            this,
            [done = std::move(write->done), error = write->error] {
                done(error.isEmpty() ? Result<void>(success()) : Result<void>(failure(error)));
            },
            Qt::QueuedConnection);
    }
}

} // namespace quorvane
