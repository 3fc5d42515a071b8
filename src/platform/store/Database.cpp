/*
 * Wraps one SQLite connection and the statements prepared on it. Statements from cached() belong
 * to the connection and are shared by SQL text, so a StatementReset must rewind them after each
 * use; those from prepare() belong to their Statement and are finalized with it.
 */
#include "platform/store/Database.h"

#include <sqlite3.h>

namespace quorvane::store {

Statement::~Statement()
{
    if (m_statement)
        sqlite3_finalize(m_statement);
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    // Without this check a self-move would finalize the statement and leave the holder empty.
    if (this != &other) {
        if (m_statement)
            sqlite3_finalize(m_statement);
        m_statement = other.m_statement;
        other.m_statement = nullptr;
    }
    return *this;
}

StatementReset::~StatementReset()
{
    if (m_statement) {
        sqlite3_reset(m_statement);
        // A reset alone keeps the bound values, and the next user of the shared statement could
        // run with them.
        sqlite3_clear_bindings(m_statement);
    }
}

Database::~Database()
{
    // Cached statements go first. If a Statement from prepare() is still alive, close_v2 defers
    // freeing the connection until that one is finalized.
    for (sqlite3_stmt* statement : std::as_const(m_cache))
        sqlite3_finalize(statement);
    if (m_db)
        sqlite3_close_v2(m_db);
}

Result<std::unique_ptr<Database>> Database::open(const QString& path, Mode mode, int busyTimeoutMs)
{
    std::unique_ptr<Database> db(new Database);
    db->m_path = path;
    // NOMUTEX: each connection is used by one thread at a time.
    const int flags = (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE))
                      | SQLITE_OPEN_NOMUTEX;
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &db->m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; it carries the message, and
        // db closes it on return.
        const QString message = db->m_db ? QString::fromUtf8(sqlite3_errmsg(db->m_db))
                                         : QString::fromUtf8(sqlite3_errstr(rc));
        return failure(QStringLiteral("cannot open %1: %2").arg(path, message));
    }
    sqlite3_extended_result_codes(db->m_db, 1);
    sqlite3_busy_timeout(db->m_db, busyTimeoutMs);
    db->m_busyTimeoutMs = busyTimeoutMs;
    return db;
}

bool Database::tryBeginImmediate()
{
    if (!sqlite3_get_autocommit(m_db))
        return false;
    // With a zero timeout a held lock fails at once; the connection's own timeout is put back
    // whatever the outcome.
    sqlite3_busy_timeout(m_db, 0);
    const int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
    return rc == SQLITE_OK;
}

Result<void> Database::exec(const QString& sql)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : lastError();
        sqlite3_free(error);
        return failure(message);
    }
    return success();
}

sqlite3_stmt* Database::cached(const QString& sql)
{
    auto it = m_cache.constFind(sql);
    if (it != m_cache.constEnd())
        return it.value();
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
        != SQLITE_OK)
        return nullptr;
    // Only a successful prepare is stored, so text that failed is prepared afresh on the next
    // call.
    m_cache.insert(sql, statement);
    return statement;
}

Result<Statement> Database::prepare(const QString& sql)
{
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK)
        return failure(lastError());
    return Statement(statement);
}

Result<qint64> Database::queryInteger(const QString& sql)
{
    auto statement = prepare(sql);
    if (!statement.ok())
        return statement.error();
    const int rc = sqlite3_step(statement->get());
    if (rc == SQLITE_ROW)
        return qint64(sqlite3_column_int64(statement->get(), 0));
    // A query that returns no row counts as 0, not as an error.
    if (rc == SQLITE_DONE)
        return qint64(0);
    return failure(lastError());
}

QString Database::lastError() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("no database");
}

QString Database::quoted(const QString& identifier)
{
    QString escaped = identifier;
    // Doubling inner quotes keeps the name one identifier: a"b becomes "a""b".
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace quorvane::store
