/*
 * Runs read-only queries on a connection of its own, opened by the first query that needs it. Each
 * query takes a statement from the connection's cache, binds the identifier if there is one,
 * steps, and gives the statement back through a reset guard.
 */
#include "platform/store/BackgroundContext.h"

#include "platform/store/Database.h"
#include "platform/store/ModelContainer.h"

#include <QStringList>

#include <sqlite3.h>

namespace quorvane {

using store::Database;

BackgroundContext::BackgroundContext(QString storePath, std::shared_ptr<const store::Schema> schema)
    : m_path(std::move(storePath)), m_schema(std::move(schema))
{
}

// Defined here because destroying the connection pointer needs the full Database type, which the
// header only declares.
BackgroundContext::~BackgroundContext() = default;

Result<void> BackgroundContext::ensureOpen()
{
    if (m_db)
        return success();
    auto opened = Database::open(m_path, Database::Mode::ReadOnly, ModelContainer::kBusyTimeoutMs);
    // On failure m_db stays null, so the next query tries to open again.
    if (!opened.ok())
        return opened.error();
    m_db = std::move(opened.value());
    return success();
}

Result<void> BackgroundContext::forEachRow(const store::EntityInfo& entity, std::optional<QUuid> id,
                                           const std::function<void(sqlite3_stmt*, int)>& visit)
{
    if (auto opened = ensureOpen(); !opened.ok())
        return opened;
    QStringList columns;
    // Columns follow the order of entity.fields, so field i is result column i for the visitor.
    for (const auto& field : entity.fields)
        columns << Database::quoted(field.name);
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), Database::quoted(entity.name));
    if (id)
        sql += QStringLiteral(" WHERE \"id\" = ?");
    // Key order makes the first match for a repeated id the row with the lowest pk, which is the
    // one fetchValuesByID keeps.
    sql += QStringLiteral(" ORDER BY \"pk\"");
    sqlite3_stmt* statement = m_db->cached(sql);
    if (!statement)
        return failure(QStringLiteral("cannot read %1: %2").arg(entity.name, m_db->lastError()));
    store::StatementReset reset(statement);
    if (id)
        store::bindValue(statement, 1, *id);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        visit(statement, 0);
    // An error can end the loop after some rows were visited, so callers must drop what they
    // gathered.
    if (rc != SQLITE_DONE)
        return failure(QStringLiteral("cannot read %1: %2").arg(entity.name, m_db->lastError()));
    return success();
}

Result<QByteArray> BackgroundContext::content(const QUuid& recordID)
{
    const store::EntityInfo* entity = m_schema->externalEntity();
    if (!entity)
        return failure(QStringLiteral("the store keeps no content outside its rows"));
    if (auto opened = ensureOpen(); !opened.ok())
        return opened.error();
    // The left join keeps a record without a content row: it yields one row with NULL bytes, while
    // an unknown id yields no row.
    const QString sql = QStringLiteral("SELECT c.\"bytes\" FROM %1 AS r LEFT JOIN %2 AS c ON c.\"pk\" = r.\"pk\" "
                                       "WHERE r.\"id\" = ? ORDER BY r.\"pk\" LIMIT 1")
                            .arg(Database::quoted(entity->name), Database::quoted(entity->externalTableName()));
    sqlite3_stmt* statement = m_db->cached(sql);
    if (!statement)
        return failure(QStringLiteral("cannot read content: %1").arg(m_db->lastError()));
    // Stepping stops at the first row, so without this reset the statement would stay active and
    // hold its read transaction open.
    store::StatementReset reset(statement);
    store::bindValue(statement, 1, recordID);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE)
        return failure(QStringLiteral("no record with the identifier %1").arg(store::encodeUuid(recordID)));
    if (rc != SQLITE_ROW)
        return failure(QStringLiteral("cannot read content: %1").arg(m_db->lastError()));
    QByteArray bytes;
    store::readValue(statement, 0, bytes);
    return bytes;
}

} // namespace quorvane
