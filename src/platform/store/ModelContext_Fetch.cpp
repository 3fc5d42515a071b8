#include "platform/store/ModelContext.h"

#include "platform/Log.h"
#include "platform/store/Database.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContextInternals.h"
#include "platform/store/RowReaders.h"

#include <QScopeGuard>
#include <QThread>

#include <climits>
#include <utility>

#include <sqlite3.h>

namespace quorvane {

using store::Database;
using store::EntityInfo;
using store::StatementReset;
using store::RowBatch;
using store::RowReaders;
using store::sqlError;

bool ModelContext::takeFetchFailure(QString& error)
{
    if (m_failNextFetch.isEmpty())
        return false;
    error = std::exchange(m_failNextFetch, QString());
    return true;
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

} // namespace quorvane
