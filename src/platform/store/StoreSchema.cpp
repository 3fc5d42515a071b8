#include "platform/store/StoreSchema.h"

#include "platform/store/Database.h"

#include <QStringList>

namespace quorvane::store {

const EntityInfo* Schema::entity(const QString& name) const
{
    for (const EntityInfo* e : entities)
        if (e->name == name)
            return e;
    return nullptr;
}

const EntityInfo* Schema::externalEntity() const
{
    for (const EntityInfo* e : entities)
        if (e->externalFieldIndex() >= 0)
            return e;
    return nullptr;
}

Result<void> createTable(Database& db, const EntityInfo& entity, int fieldCount)
{
    if (fieldCount < 1 || fieldCount > int(entity.fields.size()))
        return failure(QStringLiteral("%1 has no %2 fields").arg(entity.name).arg(fieldCount));
    // Columns in schema order after the internal key, so that the sqlite3 tool
    // shows a record the way its field table reads.
    QStringList columns;
    columns << Database::quoted(kPrimaryKeyColumn) + QStringLiteral(" INTEGER PRIMARY KEY");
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
    if (entity.fieldIndex(QStringLiteral("id")) >= 0) {
        if (auto done = db.exec(QStringLiteral("CREATE INDEX %1 ON %2 (\"id\")")
                                    .arg(Database::quoted(entity.name + QStringLiteral("_id")), table));
            !done.ok())
            return done;
    }
    const QString externalTable = entity.externalTableName();
    if (externalTable.isEmpty())
        return success();
    // The external field's bytes: one row per record row, same key. The
    // record's own column holds the byte count, so sizes are known without
    // reading the bytes.
    const QString quotedExternal = Database::quoted(externalTable);
    if (auto done = db.exec(QStringLiteral("CREATE TABLE %1 (\"pk\" INTEGER PRIMARY KEY, \"bytes\" BLOB NOT NULL)")
                                .arg(quotedExternal));
        !done.ok())
        return done;
    // Rows deleted by hand (sqlite3 tool) take their bytes with them.
    return db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN DELETE FROM %3 WHERE \"pk\" = OLD.\"pk\"; END")
                       .arg(Database::quoted(externalTable + QStringLiteral("_cleanup")), table, quotedExternal));
}

} // namespace quorvane::store
