#include "platform/store/ModelContainer.h"

#include "platform/store/BackgroundContext.h"
#include "platform/store/Database.h"
#include "platform/store/ModelContext.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

namespace quorvane {

using store::Database;

namespace {

const QString kSupportFolderName = QStringLiteral(".Quorvane_SUPPORT");

struct StoreMarks {
    qint64 applicationID = 0;
    qint64 version = 0;
    qint64 objectCount = 0; // tables, indexes, triggers, views
};

Result<StoreMarks> readMarks(Database& db)
{
    StoreMarks marks;
    auto applicationID = db.queryInteger(QStringLiteral("PRAGMA application_id"));
    if (!applicationID.ok())
        return applicationID.error();
    auto version = db.queryInteger(QStringLiteral("PRAGMA user_version"));
    if (!version.ok())
        return version.error();
    auto objects = db.queryInteger(QStringLiteral("SELECT COUNT(*) FROM sqlite_schema"));
    if (!objects.ok())
        return objects.error();
    // application_id is a signed 32-bit value in the file header.
    marks.applicationID = qint64(quint32(applicationID.value()));
    marks.version = version.value();
    marks.objectCount = objects.value();
    return marks;
}

// True when the file header says SQLite wrote it for this application, read
// from the bytes themselves: a store whose pages are damaged still has them.
bool headerCarriesApplicationID(const QString& path, quint32 applicationID)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(100);
    static const QByteArray magic("SQLite format 3\0", 16);
    if (header.size() < 100 || !header.startsWith(magic))
        return false;
    // Bytes 68-71: application_id, big-endian.
    const auto* bytes = reinterpret_cast<const uchar*>(header.constData()) + 68;
    return qFromBigEndian<quint32>(bytes) == applicationID;
}

// Refuses files that are not ours or are newer than this program reads.
Result<void> checkMarks(const StoreMarks& marks, const store::Schema& schema, const QString& path)
{
    const bool empty = marks.applicationID == 0 && marks.version == 0 && marks.objectCount == 0;
    if (empty)
        return success();
    if (marks.applicationID != schema.applicationID)
        return failure(QStringLiteral("The file \"%1\" is not a Quorvane board store; it was left unchanged.").arg(path));
    if (marks.version > schema.latestVersion())
        return failure(QStringLiteral("The board store \"%1\" was written by a newer version of Quorvane (store "
                                      "version %2; this version reads up to %3); it was left unchanged.")
                           .arg(path)
                           .arg(marks.version)
                           .arg(schema.latestVersion()));
    return success();
}

Result<void> migrate(Database& db, const store::Schema& schema, const QString& path)
{
    // Another process may be doing the same right now: take the write lock
    // first, then look again at what the file holds.
    if (auto begun = db.exec(QStringLiteral("BEGIN IMMEDIATE")); !begun.ok())
        return begun;
    auto fail = [&db](const QString& message) -> Result<void> {
        (void)db.exec(QStringLiteral("ROLLBACK"));
        return failure(message);
    };
    auto marks = readMarks(db);
    if (!marks.ok())
        return fail(marks.errorString());
    if (auto checked = checkMarks(marks.value(), schema, path); !checked.ok())
        return fail(checked.errorString());
    for (const store::Migration& migration : schema.migrations) {
        if (migration.version <= marks.value().version)
            continue;
        if (auto done = migration.apply(db); !done.ok())
            return fail(QStringLiteral("cannot upgrade the store to version %1: %2")
                            .arg(migration.version)
                            .arg(done.errorString()));
    }
    const QString setMarks = QStringLiteral("PRAGMA application_id = %1; PRAGMA user_version = %2")
                                 .arg(qint32(schema.applicationID))
                                 .arg(schema.latestVersion());
    if (auto done = db.exec(setMarks); !done.ok())
        return fail(done.errorString());
    if (auto done = db.exec(QStringLiteral("COMMIT")); !done.ok())
        return fail(done.errorString());
    return success();
}

// The tables must hold the columns the field tables describe, in order.
Result<void> checkTables(Database& db, const store::Schema& schema)
{
    for (const store::EntityInfo* entity : schema.entities) {
        auto statement = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(Database::quoted(entity->name)));
        if (!statement.ok())
            return statement.error();
        QStringList columns;
        while (sqlite3_step(statement->get()) == SQLITE_ROW)
            columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement->get(), 1)));
        QStringList expected{store::kPrimaryKeyColumn};
        for (const auto& field : entity->fields)
            expected << field.name;
        if (columns != expected)
            return failure(QStringLiteral("the table %1 of the store does not have the expected columns")
                               .arg(entity->name));
    }
    return success();
}

} // namespace

Result<std::shared_ptr<ModelContainer>> ModelContainer::open(const QString& storeFilePath,
                                                             std::shared_ptr<const store::Schema> schema)
{
    if (storeFilePath.isEmpty())
        return failure(QStringLiteral("no store file was given"));
    if (!schema)
        return failure(QStringLiteral("no schema was given"));
    const QFileInfo info(storeFilePath);
    if (info.exists() && !info.isFile())
        return failure(QStringLiteral("\"%1\" is not a file").arg(storeFilePath));
    if (!QDir().mkpath(info.absolutePath()))
        return failure(QStringLiteral("cannot create the folder \"%1\"").arg(info.absolutePath()));

    auto opened = Database::open(info.absoluteFilePath(), Database::Mode::ReadWrite, kBusyTimeoutMs);
    if (!opened.ok())
        return opened.error();
    std::unique_ptr<Database> db = std::move(opened.value());

    // Look before anything is written: a foreign or newer file stays untouched.
    // The marks are read in one read transaction, so a store that another
    // process is creating at this moment is seen either empty or whole.
    if (auto begun = db->exec(QStringLiteral("BEGIN")); !begun.ok())
        return failure(QStringLiteral("cannot read the store \"%1\": %2").arg(storeFilePath, begun.errorString()));
    auto marks = readMarks(*db);
    (void)db->exec(QStringLiteral("COMMIT"));
    if (!marks.ok()) {
        if (schema->applicationID != 0 && headerCarriesApplicationID(info.absoluteFilePath(), schema->applicationID))
            return failure(QStringLiteral("The board store \"%1\" is damaged (%2); it was left unchanged.")
                               .arg(storeFilePath, marks.errorString()));
        return failure(QStringLiteral("The file \"%1\" is not a Quorvane board store (%2); it was left unchanged.")
                           .arg(storeFilePath, marks.errorString()));
    }
    if (auto checked = checkMarks(marks.value(), *schema, storeFilePath); !checked.ok())
        return checked.error();

    // Switching to WAL needs the file alone for a moment, and SQLite does not
    // wait for that through the busy timeout: wait here while another process
    // opening the same store holds it.
    QString mode;
    const QDeadlineTimer deadline(kBusyTimeoutMs);
    for (;;) {
        auto journal = db->prepare(QStringLiteral("PRAGMA journal_mode = WAL"));
        if (!journal.ok())
            return failure(QStringLiteral("cannot switch the store to WAL mode: %1").arg(journal.errorString()));
        const int rc = sqlite3_step(journal->get());
        if (rc == SQLITE_ROW) {
            mode = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(journal->get(), 0)));
            break;
        }
        const bool busy = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
        if (!busy || deadline.hasExpired())
            return failure(QStringLiteral("cannot switch the store to WAL mode: %1").arg(db->lastError()));
        journal = store::Statement();
        QThread::msleep(5);
    }
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return failure(QStringLiteral("cannot switch the store to WAL mode (it stays in %1 mode)").arg(mode));
    // In WAL mode NORMAL never corrupts the file; a power cut may lose the last commit.
    (void)db->exec(QStringLiteral("PRAGMA synchronous = NORMAL"));

    if (marks.value().version < schema->latestVersion() || marks.value().applicationID != schema->applicationID) {
        if (auto migrated = migrate(*db, *schema, storeFilePath); !migrated.ok())
            return migrated.error();
    }
    if (auto checked = checkTables(*db, *schema); !checked.ok())
        return failure(QStringLiteral("The board store \"%1\" is damaged: %2").arg(storeFilePath, checked.errorString()));

    std::shared_ptr<ModelContainer> container(new ModelContainer);
    container->m_path = info.absoluteFilePath();
    container->m_schema = std::move(schema);
    container->m_db = std::move(db);
    container->m_mainContext = std::make_unique<ModelContext>(*container->m_db, *container->m_schema, container.get());
    QDir().mkpath(container->supportFolder());
    return container;
}

ModelContainer::~ModelContainer()
{
    m_mainContext.reset();
}

std::unique_ptr<BackgroundContext> ModelContainer::newBackgroundContext() const
{
    return std::make_unique<BackgroundContext>(m_path, m_schema);
}

QString ModelContainer::supportFolder() const
{
    return QFileInfo(m_path).absoluteDir().filePath(kSupportFolderName);
}

} // namespace quorvane
