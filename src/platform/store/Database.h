#pragma once

#include "platform/Result.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace quorvane::store {

// A prepared statement, reset for reuse when the holder is done with it.
class Statement {
public:
    Statement() = default;
    explicit Statement(sqlite3_stmt* statement) : m_statement(statement) {}
    ~Statement();
    Statement(Statement&& other) noexcept : m_statement(other.m_statement) { other.m_statement = nullptr; }
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return m_statement; }
    explicit operator bool() const { return m_statement != nullptr; }

private:
    sqlite3_stmt* m_statement = nullptr;
};

// One SQLite connection. Not thread-safe: one thread at a time.
class Database {
public:
    enum class Mode { ReadWrite, ReadOnly };

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (ReadWrite: creating) the file and sets the busy timeout.
    static Result<std::unique_ptr<Database>> open(const QString& path, Mode mode, int busyTimeoutMs);

    sqlite3* handle() const { return m_db; }
    QString path() const { return m_path; }

    Result<void> exec(const QString& sql);
    // A statement kept prepared for the life of the connection, reset and
    // with its bindings cleared. Null on failure (see lastError()).
    sqlite3_stmt* cached(const QString& sql);
    // A statement owned by the caller.
    Result<Statement> prepare(const QString& sql);
    // The single integer a query returns (e.g. a PRAGMA).
    Result<qint64> queryInteger(const QString& sql);
    // Starts a write transaction only when the write lock is free right now
    // (no waiting on another writer); false otherwise or when the connection
    // is inside a transaction already.
    bool tryBeginImmediate();

    QString lastError() const;
    // Quotes an identifier for SQL text.
    static QString quoted(const QString& identifier);

private:
    Database() = default;

    sqlite3* m_db = nullptr;
    QString m_path;
    int m_busyTimeoutMs = 0;
    QHash<QString, sqlite3_stmt*> m_cache;
};

// Resets a cached statement when it goes out of scope.
class StatementReset {
public:
    explicit StatementReset(sqlite3_stmt* statement) : m_statement(statement) {}
    ~StatementReset();
    StatementReset(const StatementReset&) = delete;
    StatementReset& operator=(const StatementReset&) = delete;

private:
    sqlite3_stmt* m_statement;
};

} // namespace quorvane::store
