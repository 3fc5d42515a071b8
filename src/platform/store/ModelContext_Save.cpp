/*
 * Writes a context's pending inserts, changes and deletions to SQLite, and puts records back to
 * their stored values on rollback. save() runs the three lists through writePending() inside one
 * transaction and changes the records' keys, states and dirty bits only after COMMIT, so a failed
 * save leaves the changes pending. saveSome() reuses save() by swapping a chosen part of the
 * changed records into the list while it runs. Saving and rolling back both call
 * finishBackgroundSave() before they touch the lists.
 */
#include "platform/store/ModelContext.h"

#include "platform/Log.h"
#include "platform/store/Database.h"
#include "platform/store/ModelContextInternals.h"

#include <algorithm>
#include <utility>

#include <sqlite3.h>

namespace quorvane {

using store::Database;
using store::EntityInfo;
using store::StatementReset;
using store::sqlError;
using store::updateSql;

// Keeps one UPDATE text for each set of written fields, keyed by the bit mask in which bit i
// stands for field i: fields 0 and 2 give the key 5. The reference points into the cache, so use
// it before the next insertion.
const QString& ModelContext::updateStatement(EntityState& state, quint64 fields)
{
    auto it = state.updates.constFind(fields);
    if (it != state.updates.constEnd())
        return it.value();
    return *state.updates.insert(fields, updateSql(*state.entity, fields));
}

// Call this directly after stepping the delete or update it judges. sqlite3_changes() counts the
// rows of the last finished INSERT, UPDATE or DELETE on the connection, so a content write in
// between would be counted instead.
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

// Stops at the first failure and leaves the transaction to the caller, who must roll it back. New
// keys are only collected in newRowIDs, not set on the records, because COMMIT can still fail. The
// raw pointers there rely on m_inserted keeping the records alive.
Result<void> ModelContext::writePending(std::vector<std::pair<Record*, qint64>>& newRowIDs)
{
    auto stepDone = [this](sqlite3_stmt* statement, const QString& what) -> Result<void> {
        // The callers skip binding when the statement is null and pass it on, so that failure is
        // reported here for all of them.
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
            // The row count is not checked for content: a record without any deletes no row, and
            // the step still ends in SQLITE_DONE.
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
        // Read before writeExternal() runs, since an insert made there would replace the
        // connection's last row id. The content is stored under this key.
        const qint64 key = sqlite3_last_insert_rowid(m_db.handle());
        newRowIDs.emplace_back(record.get(), key);
        QByteArray bytes;
        if (!state.writeExternal.isEmpty() && record->heldExternalBytes(bytes))
            if (auto done = writeExternal(state, key, bytes); !done.ok())
                return done;
    }

    for (const auto& record : m_changed) {
        // A mask of 0 would ask for an UPDATE that sets no column.
        if (record->m_state != Record::State::Stored || record->m_dirtyFields == 0)
            continue;
        EntityState& state = stateFor(*record->m_attachedEntity);
        // Only the fields written: a column another program changed since
        // keeps its value.
        sqlite3_stmt* statement = m_db.cached(updateStatement(state, record->m_dirtyFields));
        StatementReset reset(statement);
        if (statement) {
            // Parameters run through the dirty fields in index order, then the key, then the id.
            // With fields 0 and 2 dirty, field 0 binds to 1, field 2 to 2, m_rowID to 3 and
            // m_storedID to 4.
            int parameter = 1;
            for (int i = 0; i < int(state.entity->fields.size()); ++i)
                if (record->m_dirtyFields & (quint64(1) << i))
                    record->bindStoredField(statement, parameter++, i);
            sqlite3_bind_int64(statement, parameter++, record->m_rowID);
            // This is the id the row still holds, not recordID(): save() brings the two together
            // only after COMMIT.
            store::bindValue(statement, parameter, record->m_storedID);
        }
        const QString what = QStringLiteral("update %1").arg(state.entity->name);
        if (auto done = stepDone(statement, what); !done.ok())
            return done;
        if (auto done = checkOneRow(*record, what); !done.ok())
            return done;
        // Content is written again only if its own field is dirty and the record holds the bytes.
        // A change to other fields leaves it alone.
        const int externalIndex = state.entity->externalFieldIndex();
        QByteArray bytes;
        if (externalIndex >= 0 && (record->m_dirtyFields & (quint64(1) << externalIndex))
            && record->heldExternalBytes(bytes))
            if (auto done = writeExternal(state, record->m_rowID, bytes); !done.ok())
                return done;
    }

    // Tested after all the statements have run, so save() has real work to roll back. The exchange
    // clears the text, so one save fails and the next does not.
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
    // Asked only once there is something to write: a save with nothing pending succeeds even when
    // the connection is in use.
    if (auto free = connectionFree(QStringLiteral("save")); !free.ok())
        return free;
    // IMMEDIATE takes the write lock now, so a competing writer makes the save fail here and not
    // halfway through the rows.
    if (auto begun = m_db.exec(QStringLiteral("BEGIN IMMEDIATE")); !begun.ok())
        return failure(QStringLiteral("cannot start writing the store: %1").arg(begun.errorString()));
    std::vector<std::pair<Record*, qint64>> newRowIDs;
    auto written = writePending(newRowIDs);
    if (written.ok())
        written = m_db.exec(QStringLiteral("COMMIT"));
    // A failed COMMIT comes here too. After some errors, such as a full disk, SQLite may have
    // rolled back by itself; autocommit is then on again and there is no transaction left to end.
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
        // From here on fetchAll() finds this object by its key and does not make a second one for
        // the row.
        stateFor(*record->m_attachedEntity).live.set(key, record);
    }
    for (const auto& record : m_changed) {
        // A record that was changed and then deleted only has its flags cleared here; the loop
        // over m_deleted settles its key and state.
        if (record->m_state == Record::State::Stored)
            record->m_storedID = record->recordID();
        record->m_dirtyFields = 0;
        record->m_inChangedList = false;
        if (record->m_state == Record::State::Stored)
            record->releaseExternalBytes();
    }
    for (const auto& record : m_deleted) {
        // The entry is found through the entity and m_rowID, so it must go before the key is
        // zeroed and the record detached.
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

// Saves at most maxChanged changed records of one entity. The result tells how many were written
// and whether more that fit are still waiting.
Result<ModelContext::SavedPart> ModelContext::saveSome(const store::EntityInfo& entity, quint64 fields,
                                                       size_t maxChanged)
{
    finishBackgroundSave();
    const auto fits = [&entity, fields](const std::shared_ptr<Record>& record) {
        // No dirty bit may lie outside `fields`, because save() writes all of a record's dirty
        // fields. With fields 6, a mask of 2 fits but 3 does not: bit 0 is outside.
        return record->m_attachedEntity == &entity && record->m_state == Record::State::Stored
            && record->m_dirtyFields != 0 && (record->m_dirtyFields & ~fields) == 0;
    };
    // The part is taken out of the list in place: a board loaded with
    // 100,000 changes is saved in many parts, and a copy of the rest for
    // each was megabytes of fresh memory every time.
    std::vector<std::shared_ptr<Record>> part;
    part.reserve(std::min(maxChanged, m_changed.size()));
    bool more = false;
    // Records that stay close up towards the front, in their old order. Take A, B, C, D, where A
    // and C fit and maxChanged is 1: A is taken, B, C and D move to slots 0 to 2, C sets `more`,
    // and the erase drops the last slot.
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
    // Counted now, because `part` is moved into m_changed below.
    const size_t written = part.size();
    if (part.empty())
        return SavedPart{0, more};
    // Inserts and deletions wait for a whole save, with everything else.
    std::vector<std::shared_ptr<Record>> inserted = std::exchange(m_inserted, {});
    std::vector<std::shared_ptr<Record>> deleted = std::exchange(m_deleted, {});
    std::vector<std::shared_ptr<Record>> others = std::exchange(m_changed, std::move(part));
    // A successful save() clears this flag, yet the records set aside may still have content to
    // write.
    const bool externalPending = m_externalWritePending;
    auto saved = save();
    m_externalWritePending = externalPending;
    // After a success the list is empty. After a failure it still holds the part, so the others
    // are appended behind it and no change is lost.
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

// Overwrites the stored fields in memory with the row's values. Clearing the dirty bits and the
// list flag is left to the caller.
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
    // Only the state needs turning back: a deleted record leaves the live map in save(), not
    // before.
    for (const auto& record : m_deleted)
        record->m_state = Record::State::Stored;
    // A record both changed and deleted appears twice here. The first pass clears its dirty bits,
    // so it is read again only once.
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

} // namespace quorvane
