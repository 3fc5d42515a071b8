/*
 * Gives store tests two ways to the same file: StoreTest opens it through ModelContainer with the
 * test schema, and RawDb reads or writes it through plain SQLite, past the store's own code.
 * fileDigest compares files byte for byte by their hash. Each openStore() call opens the same path
 * again, so two calls in one test act as two programs.
 */
#pragma once

#include "StoreTestRecords.h"
#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QFile>

#include <sqlite3.h>

namespace quorvane::test {

// A raw connection for looking at a store file the way the sqlite3 tool would.
class RawDb {
public:
    explicit RawDb(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // Waits up to five seconds for a lock that a container's connection holds, instead of
        // failing at once as busy.
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~RawDb() { sqlite3_close_v2(m_db); }
    // A copy would close the same handle a second time.
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    bool exec(const QString& sql)
    {
        return sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // The first column of every row, as text.
    QStringList column(const QString& sql)
    {
        QStringList out;
        sqlite3_stmt* statement = nullptr;
        // The error text is returned as a row, so a comparison in a test fails and prints the
        // cause.
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
            return {QStringLiteral("<error: %1>").arg(QString::fromUtf8(sqlite3_errmsg(m_db)))};
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // SQLite converts numbers to text here, so a rank of 9 comes back as "9". The pointer
            // is good only until the next step, hence the copy.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            out << (text ? QString::fromUtf8(text) : QStringLiteral("<null>"));
        }
        sqlite3_finalize(statement);
        return out;
    }
    // Empty when there is no row; a NULL gives "<null>" instead.
    QString value(const QString& sql)
    {
        const QStringList values = column(sql);
        return values.isEmpty() ? QString() : values.front();
    }
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

inline QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class StoreTest : public TempDirTest {
protected:
    QString storePath() const { return path(QStringLiteral("board/Test.store")); }

    std::shared_ptr<ModelContainer> openStore()
    {
        auto opened = ModelContainer::open(storePath(), testSchema());
        // EXPECT_ because ASSERT_ cannot be used in a function that returns a value. The caller
        // has to check for null.
        EXPECT_TRUE(opened.ok()) << opened.errorString().toStdString();
        return opened.ok() ? opened.value() : nullptr;
    }
};

} // namespace quorvane::test
