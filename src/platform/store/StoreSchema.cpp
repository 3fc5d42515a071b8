#include "platform/store/StoreSchema.h"

#include "platform/store/Database.h"

#include <QStringList>

namespace quorvane::store {

const EntityInfo* Schema::externalEntity() const
{
    for (const EntityInfo* e : entities)
        if (e->externalFieldIndex() >= 0)
            return e;
    return nullptr;
}

namespace {

QStringList fieldColumns(const EntityInfo& entity, int fieldCount)
{
    QStringList names;
    for (int i = 0; i < fieldCount; ++i)
        names << Database::quoted(entity.fields[size_t(i)].name);
    return names;
}

QString idIndexName(const EntityInfo& entity)
{
    return Database::quoted(entity.name + QStringLiteral("_id"));
}

QString cleanupTriggerName(const EntityInfo& entity)
{
    return Database::quoted(entity.externalTableName() + QStringLiteral("_cleanup"));
}

Result<void> checkFieldCount(const EntityInfo& entity, int fieldCount)
{
    if (fieldCount < 1 || fieldCount > int(entity.fields.size()))
        return failure(QStringLiteral("%1 has no %2 fields").arg(entity.name).arg(fieldCount));
    return success();
}

// The record table and its index, without the external table.
Result<void> createRecordTable(Database& db, const EntityInfo& entity, int fieldCount, RowKeys keys)
{
    // Columns in schema order after the internal key, so that the sqlite3 tool
    // shows a record the way its field table reads.
    QStringList columns;
    columns << Database::quoted(kPrimaryKeyColumn)
                   + (keys == RowKeys::NeverReused ? QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT")
                                                   : QStringLiteral(" INTEGER PRIMARY KEY"));
    for (int i = 0; i < fieldCount; ++i) {
        const FieldInfo& field = entity.fields[size_t(i)];
        QString column = Database::quoted(field.name) + QLatin1Char(' ') + QLatin1String(sqlTypeName(field.sqlType));
        if (!field.sqlDefault.isEmpty())
            column += QStringLiteral(" DEFAULT ") + field.sqlDefault;
        columns << column;
    }
    const QString table = Database::quoted(entity.name);
    if (auto done = db.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns.join(QStringLiteral(", "))));
        !done.ok())
        return done;
    // Background readers look records up by identifier (a thumbnail job
    // fetches one card); the index keeps that from scanning the table.
    if (entity.fieldIndex(QStringLiteral("id")) >= 0)
        return db.exec(QStringLiteral("CREATE INDEX %1 ON %2 (\"id\")").arg(idIndexName(entity), table));
    return success();
}

Result<void> createCleanupTrigger(Database& db, const EntityInfo& entity)
{
    // Rows deleted by hand (sqlite3 tool) take their bytes with them.
    return db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN DELETE FROM %3 WHERE \"pk\" = OLD.\"pk\"; END")
                       .arg(cleanupTriggerName(entity), Database::quoted(entity.name),
                            Database::quoted(entity.externalTableName())));
}

} // namespace

Result<void> createTable(Database& db, const EntityInfo& entity, int fieldCount, RowKeys keys)
{
    if (auto checked = checkFieldCount(entity, fieldCount); !checked.ok())
        return checked;
    if (auto done = createRecordTable(db, entity, fieldCount, keys); !done.ok())
        return done;
    const QString externalTable = entity.externalTableName();
    if (externalTable.isEmpty())
        return success();
    // The external field's bytes: one row per record row, same key. The
    // record's own column holds the byte count, so sizes are known without
    // reading the bytes.
    if (auto done = db.exec(QStringLiteral("CREATE TABLE %1 (\"pk\" INTEGER PRIMARY KEY, \"bytes\" BLOB NOT NULL)")
                                .arg(Database::quoted(externalTable)));
        !done.ok())
        return done;
    return createCleanupTrigger(db, entity);
}

Result<void> stopReusingRowKeys(Database& db, const EntityInfo& entity, int fieldCount)
{
    if (auto checked = checkFieldCount(entity, fieldCount); !checked.ok())
        return checked;
    // SQLite cannot change a key column in place: move the rows to a new
    // table. The index and the trigger carry names the new table needs.
    const bool hasExternal = !entity.externalTableName().isEmpty();
    const QString table = Database::quoted(entity.name);
    const QString previous = Database::quoted(entity.name + QStringLiteral("_reused_keys"));
    QStringList steps{QStringLiteral("DROP INDEX IF EXISTS %1").arg(idIndexName(entity))};
    if (hasExternal)
        steps << QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(cleanupTriggerName(entity));
    steps << QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(table, previous);
    for (const QString& step : steps)
        if (auto done = db.exec(step); !done.ok())
            return done;
    if (auto done = createRecordTable(db, entity, fieldCount, RowKeys::NeverReused); !done.ok())
        return done;
    const QString columns = (QStringList{Database::quoted(kPrimaryKeyColumn)} + fieldColumns(entity, fieldCount))
                                .join(QStringLiteral(", "));
    // Copying the keys also starts the key sequence above the largest one.
    if (auto done = db.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(table, columns, previous));
        !done.ok())
        return done;
    if (auto done = db.exec(QStringLiteral("DROP TABLE %1").arg(previous)); !done.ok())
        return done;
    return hasExternal ? createCleanupTrigger(db, entity) : success();
}

} // namespace quorvane::store
