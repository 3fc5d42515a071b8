/*
 * Makes a consistent single-file copy of a live SQLite store and checks a store file for damage.
 * copyStore opens the source read-only and the target for writing, steps SQLite's backup until it
 * is done, folds any WAL into the target, closes it and only then syncs it to disk. quickCheck
 * opens the store through store::Database and reads the check's rows. Neither writes to the
 * store's contents, and both report failures as a Result with a readable text.
 */
#include "platform/archive/StoreSnapshot.h"

#include "platform/archive/DurableFiles.h"
#include "platform/store/Database.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace quorvane::StoreSnapshot {

namespace {

// Limits one wait for a lock, not the whole copy: copyStore's loop tries again after a wait that
// ran out.
constexpr int kSnapshotBusyTimeoutMs = 10000;
// Pages per backup step: small enough that a writer in another connection
// is never held up for long, large enough to keep the copy fast.
constexpr int kPagesPerStep = 4096;

// Closes the connection on every return path. SQLite usually hands back a handle even when opening
// fails; it is needed for the error text and must still be closed.
struct SqliteHandle {
    sqlite3* db = nullptr;
    ~SqliteHandle()
    {
        if (db)
            sqlite3_close_v2(db);
    }
};

// An open leaves the handle null only when there was no memory for it, hence the fixed text.
QString sqliteText(sqlite3* db) { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"); }

} // namespace

Result<void> copyStore(const QString& storePath, const QString& destination)
{
    if (!QFileInfo(storePath).isFile())
        return failure(QStringLiteral("there is no board store at \"%1\"").arg(storePath));
    if (QFileInfo::exists(destination))
        return failure(QStringLiteral("\"%1\" already exists").arg(destination));

    SqliteHandle source;
    if (sqlite3_open_v2(DurableFiles::native(storePath).constData(), &source.db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK)
        return failure(QStringLiteral("cannot read the board store: %1").arg(sqliteText(source.db)));
    sqlite3_busy_timeout(source.db, kSnapshotBusyTimeoutMs);

    SqliteHandle target;
    if (sqlite3_open_v2(DurableFiles::native(destination).constData(), &target.db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK)
        return failure(QStringLiteral("cannot create the store copy: %1").arg(sqliteText(target.db)));

    // SQLite stores an error of this call in the target connection, so the text is read from
    // there.
    sqlite3_backup* backup = sqlite3_backup_init(target.db, "main", source.db, "main");
    if (!backup)
        return failure(QStringLiteral("cannot copy the board store: %1").arg(sqliteText(target.db)));
    int rc = SQLITE_OK;
    do {
        // SQLITE_OK means pages remain and SQLITE_DONE ends the loop. An unchanged store of 10000
        // pages takes steps of 4096, 4096 and 1808.
        rc = sqlite3_backup_step(backup, kPagesPerStep);
        // A writer holding the lock: the step is simply tried again; the
        // backup restarts itself when the source changed in between.
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(5);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    // Needed however the loop ended: it frees the backup and gives up an unfinished one. Its own
    // result counts as well as that of the last step.
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE || finished != SQLITE_OK)
        return failure(QStringLiteral("cannot copy the board store: %1").arg(sqliteText(target.db)));
    // The copy stays one self-contained file: no -wal beside it.
    char* message = nullptr;
    if (sqlite3_exec(target.db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : "");
        // SQLite allocated the message, so it is copied into `text` before being freed.
        sqlite3_free(message);
        return failure(QStringLiteral("cannot finish the store copy: %1").arg(text));
    }
    // Closed before the sync, so that whatever closing still writes is covered. The null keeps the
    // destructor from closing the handle again.
    sqlite3_close_v2(target.db);
    target.db = nullptr;
    return DurableFiles::syncFile(destination);
}

Result<void> quickCheck(const QString& storePath)
{
    auto opened = store::Database::open(storePath, store::Database::Mode::ReadOnly, kSnapshotBusyTimeoutMs);
    if (!opened.ok())
        return opened.error();
    auto statement = opened.value()->prepare(QStringLiteral("PRAGMA quick_check"));
    if (!statement.ok())
        return failure(QStringLiteral("the board store is damaged: %1").arg(statement.errorString()));
    // A sound store gives the single row "ok", a damaged one gives rows naming problems. Three are
    // kept for the message, but reading goes on to the end, since only SQLITE_DONE shows that the
    // check ran through.
    QStringList problems;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement->get())) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement->get(), 0));
        const QString line = QString::fromUtf8(text ? text : "");
        if (line != QLatin1String("ok") && problems.size() < 3)
            problems << line;
    }
    if (rc != SQLITE_DONE)
        return failure(QStringLiteral("the board store is damaged: %1").arg(opened.value()->lastError()));
    if (!problems.isEmpty())
        return failure(QStringLiteral("the board store is damaged: %1").arg(problems.join(QStringLiteral("; "))));
    return success();
}

} // namespace quorvane::StoreSnapshot
