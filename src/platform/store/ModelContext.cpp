/*
 * Keeps track of which records belong to a store and what is still unsaved, and builds the SQL
 * that reads and writes their rows. Inserting and removing move a record between its states and
 * the pending lists m_inserted, m_changed and m_deleted. The statements of a record type are built
 * once, on first use, and kept beside its map of live rows. A save running on a worker takes the
 * changed list with it, so the queries for pending changes look there too, and destruction joins
 * that worker before it lets go of the records.
 */
#include "platform/store/ModelContext.h"

#include "platform/Log.h"
#include "platform/store/Database.h"
#include "platform/store/ModelContextInternals.h"
#include "platform/store/StoreChangeObserver.h"
#include "platform/store/StoreSchema.h"

#include <QStringList>

#include <algorithm>

#include <sqlite3.h>

namespace quorvane {

using store::Database;
using store::EntityInfo;
using store::StatementReset;
using store::sqlError;

namespace store {

// SQLite overwrites this message on later calls on the same connection, so it has to be fetched
// right after the call that failed. The result is a copy.
QString sqlError(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// Parameters follow the order of the set bits, then come the key and the identifier. For mask
// 0b101 the fields 0 and 2 take parameters 1 and 2, the key 3 and the id 4; writeInBackground
// finds the key as the parameter count minus one. An empty mask would leave SET without an
// assignment, so that caller skips records with no dirty fields.
QString updateSql(const EntityInfo& entity, quint64 fields)
{
    QStringList assignments;
    for (size_t i = 0; i < entity.fields.size(); ++i)
        if (fields & (quint64(1) << i))
            assignments << Database::quoted(entity.fields[i].name) + QStringLiteral(" = ?");
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ? AND \"id\" = ?")
        .arg(Database::quoted(entity.name), assignments.join(QStringLiteral(", ")),
             Database::quoted(kPrimaryKeyColumn));
}

} // namespace store

namespace {

// Names the columns in field index order. Behind the key in a SELECT, field i is therefore result
// column i + 1.
QString columnList(const EntityInfo& entity)
{
    QStringList names;
    for (const auto& field : entity.fields)
        names << Database::quoted(field.name);
    return names.join(QStringLiteral(", "));
}

} // namespace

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
        // Passing false puts all the handed-over records back into m_changed, whatever the worker
        // achieved, so the loop over the pending lists below reaches them too.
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

// Entities are matched by address, so a record type must keep one EntityInfo object. The returned
// reference stays valid when m_entities grows, because the vector holds pointers to the states.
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
    // The two halves meet without overlap: split at key 50, this one ends with row 50 and
    // selectAfter starts with the next higher key. Read one after the other they give the order of
    // selectAll.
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
    // Without an external table these three statements stay empty, which loadExternalBytes takes
    // as "no content".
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

// The state and the row key stay as they are, and the pending lists are not touched; a caller that
// goes on using the context must take the record off them itself.
void ModelContext::detach(Record& record)
{
    record.m_context = nullptr;
    record.m_attachedEntity = nullptr;
    record.m_inChangedList = false;
}

// Does nothing for a detached record or one without a row. The search goes through the existing
// states rather than stateFor(), which would build one for an unknown entity.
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
        // The flag keeps a record from being listed twice: one changed before its deletion may
        // still be in m_changed.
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

// The pointer is taken by value, so the record survives being erased from m_inserted and can still
// be handed to the observer.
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
        // Back to New and without a context, the record can be inserted again, here or elsewhere.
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

// The text in `what` completes the sentence "cannot ...: the store is reading rows", so it starts
// with a verb.
Result<void> ModelContext::connectionFree(const QString& what) const
{
    // While reader threads step the main connection, any other use of it from
    // here (a fetch's callback) would step it from two threads at once.
    if (!m_readersHoldConnection)
        return success();
    QV_CHECK(!"the store was used from a fetch's callback while its rows were read");
    return failure(QStringLiteral("cannot %1: the store is reading rows").arg(what));
}

// saveInBackground() empties m_changed into the write, yet those changes are not committed, so
// they count until the write is taken back.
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
        // With ignoredFields 0b0110, a record of `entity` with dirty fields 0b0010 leaves 0 and
        // does not count; 0b1010 leaves 0b1000 and does. The worker only reads the dirty mask, so
        // it can be read here during a write.
        return ofThem(record) && (&record->entity() != &entity || (record->m_dirtyFields & ~ignoredFields) != 0);
    };
    const auto* writing = m_backgroundWrite ? &m_backgroundWrite->records : nullptr;
    return std::any_of(m_inserted.begin(), m_inserted.end(), ofThem)
        || std::any_of(m_changed.begin(), m_changed.end(), counted)
        || std::any_of(m_deleted.begin(), m_deleted.end(), ofThem)
        || (writing && std::any_of(writing->begin(), writing->end(), counted));
}

// Empty bytes are a success and stand for a record without a row, a type without an external table
// or a row with no stored content; a failure means that the store could not be read.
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
    // The error text is built before the reset runs at scope exit, which could replace the
    // connection's message.
    if (rc != SQLITE_ROW)
        return failure(sqlError(m_db.handle()));
    QByteArray bytes;
    store::readValue(statement, 0, bytes);
    return bytes;
}

} // namespace quorvane
