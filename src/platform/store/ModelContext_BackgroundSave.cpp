#include "platform/store/ModelContext.h"

#include "platform/store/Database.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContextInternals.h"
#include "platform/system/WorkerNiceness.h"

#include <QMetaObject>

#include <any>
#include <utility>

#include <sqlite3.h>

namespace quorvane {

using store::Database;
using store::EntityInfo;
using store::StatementReset;
using store::sqlError;
using store::updateSql;

namespace {

// Binds a value of a field type (plain or optional) to a parameter; with no
// statement, only tells whether the value is of such a type.
template <typename T>
bool bindIfOf(sqlite3_stmt* statement, int parameter, const std::any& value)
{
    if (const auto* plain = std::any_cast<T>(&value)) {
        if (statement)
            store::bindValue(statement, parameter, *plain);
        return true;
    }
    if (const auto* optional = std::any_cast<std::optional<T>>(&value)) {
        if (statement)
            store::bindValue(statement, parameter, *optional);
        return true;
    }
    return false;
}

bool bindAny(sqlite3_stmt* statement, int parameter, const std::any& value)
{
    return bindIfOf<QUuid>(statement, parameter, value) || bindIfOf<QString>(statement, parameter, value)
        || bindIfOf<QByteArray>(statement, parameter, value) || bindIfOf<QDateTime>(statement, parameter, value)
        || bindIfOf<double>(statement, parameter, value) || bindIfOf<qint64>(statement, parameter, value)
        || bindIfOf<bool>(statement, parameter, value);
}

} // namespace

bool ModelContext::saveInBackground(std::function<void(Result<void>)> done)
{
    if (m_backgroundWrite || m_readersHoldConnection || m_fetching || !m_inserted.empty() || !m_deleted.empty()
        || m_changed.empty() || m_externalWritePending)
        return false;
    const char* file = sqlite3_db_filename(m_db.handle(), "main");
    if (!file || !*file)
        return false; // in memory: no other connection can write it
    auto write = std::make_unique<BackgroundWrite>();
    // The pending list is handed over whole: the worker reads each record's
    // pending fields itself, so even 100,000 of them cost this thread next
    // to nothing. Every field type binds from a copy too (see
    // ColumnTraits), which a rescue relies on.
    write->records = std::exchange(m_changed, {});
    write->path = QString::fromUtf8(file);
    write->failBeforeCommit = std::exchange(m_failNextSave, QString());
    write->done = std::move(done);
    const quint64 serial = ++m_backgroundWriteSerial;
    BackgroundWrite* running = write.get();
    m_backgroundWrite = std::move(write);
    running->thread = std::thread([this, running, serial] {
        // The user waits on no save: the main thread gets a core first.
        WorkerNiceness::lowerCurrentThread(WorkerNiceness::bulkWork);
        running->error = writeInBackground(*running);
        // The context joins this thread before it goes: the call is either
        // delivered to a live context or dropped with it.
        QMetaObject::invokeMethod(
            this,
            [this, serial] {
                if (m_backgroundWrite && m_backgroundWriteSerial == serial)
                    finishBackgroundSave();
            },
            Qt::QueuedConnection);
    });
    return true;
}

void ModelContext::noteChanged(Record& record)
{
    record.m_inChangedList = true;
    // Pending since the save under way began: left to the next one.
    if (m_backgroundWrite)
        record.m_backgroundClaim.store(BackgroundWrite::Later, std::memory_order_relaxed);
    m_changed.push_back(record.shared_from_this());
}

void ModelContext::claimBeforeWrite(Record& record)
{
    auto& claim = record.m_backgroundClaim;
    quint8 seen = claim.load(std::memory_order_acquire);
    if (seen == BackgroundWrite::Untouched) {
        // Not read by the worker yet: the values the save began with are
        // copied out for it before this write replaces one of them. Only
        // reads happen meanwhile, here and on the worker.
        BackgroundWrite::Rescue rescue;
        rescue.fields = record.m_dirtyFields;
        for (int i = 0; i < 64; ++i)
            if (rescue.fields & (quint64(1) << i))
                rescue.values.push_back(record.storedFieldValue(i));
        {
            std::lock_guard lock(m_backgroundWrite->rescueMutex);
            m_backgroundWrite->rescues.insert(&record, std::move(rescue));
        }
        if (claim.compare_exchange_strong(seen, BackgroundWrite::Rescued, std::memory_order_acq_rel))
            return;
        // The worker took it first.
        std::lock_guard lock(m_backgroundWrite->rescueMutex);
        m_backgroundWrite->rescues.remove(&record);
    }
    if (seen == BackgroundWrite::Reading || seen == BackgroundWrite::Done) {
        // The worker binds one row's values: a matter of microseconds.
        while (claim.load(std::memory_order_acquire) == BackgroundWrite::Reading)
            std::this_thread::yield();
        claim.store(BackgroundWrite::WrittenAgain, std::memory_order_relaxed);
    }
}

QString ModelContext::writeInBackground(BackgroundWrite& write)
{
    auto opened = Database::open(write.path, Database::Mode::ReadWrite, ModelContainer::kBusyTimeoutMs);
    if (!opened.ok())
        return QStringLiteral("cannot open the store for writing: %1").arg(opened.errorString());
    Database& db = *opened.value();
    if (auto begun = db.exec(QStringLiteral("BEGIN IMMEDIATE")); !begun.ok())
        return QStringLiteral("cannot start writing the store: %1").arg(begun.errorString());
    QHash<QPair<const EntityInfo*, quint64>, sqlite3_stmt*> statements;
    const auto statementFor = [&](const EntityInfo& entity, quint64 fields) {
        sqlite3_stmt*& statement = statements[qMakePair(&entity, fields)];
        if (!statement)
            statement = db.cached(updateSql(entity, fields));
        return statement;
    };
    QString error;
    for (const auto& held : write.records) {
        Record& record = *held;
        // Fixed while the save runs: a stored record keeps its row, its
        // entity and the identifier the row holds until a save on the
        // context's thread, which waits for this one.
        const EntityInfo& entity = *record.m_attachedEntity;
        const qint64 rowID = record.m_rowID;
        const QUuid storedID = record.m_storedID;
        quint64 fields = 0;
        sqlite3_stmt* statement = nullptr;
        quint8 expected = BackgroundWrite::Untouched;
        if (record.m_backgroundClaim.compare_exchange_strong(expected, BackgroundWrite::Reading,
                                                             std::memory_order_acquire)) {
            fields = record.m_dirtyFields;
            if (fields && (statement = statementFor(entity, fields))) {
                int parameter = 1;
                for (int i = 0; i < int(entity.fields.size()); ++i)
                    if (fields & (quint64(1) << i))
                        record.bindStoredField(statement, parameter++, i);
            }
            record.m_backgroundClaim.store(BackgroundWrite::Done, std::memory_order_release);
        } else {
            BackgroundWrite::Rescue rescue;
            {
                std::lock_guard lock(write.rescueMutex);
                auto it = write.rescues.find(&record);
                if (it == write.rescues.end()) {
                    error = QStringLiteral("cannot update: the values of a record were lost");
                    break;
                }
                rescue = std::move(it.value());
                write.rescues.erase(it);
            }
            fields = rescue.fields;
            if (fields && (statement = statementFor(entity, fields))) {
                int parameter = 1;
                for (const std::any& value : rescue.values)
                    bindAny(statement, parameter++, value);
            }
        }
        if (!fields)
            continue;
        if (!statement) {
            error = QStringLiteral("cannot update: %1").arg(db.lastError());
            break;
        }
        StatementReset reset(statement);
        const int keyParameter = sqlite3_bind_parameter_count(statement) - 1;
        sqlite3_bind_int64(statement, keyParameter, rowID);
        store::bindValue(statement, keyParameter + 1, storedID);
        if (sqlite3_step(statement) != SQLITE_DONE) {
            error = QStringLiteral("cannot update: %1").arg(sqlError(db.handle()));
            break;
        }
        if (sqlite3_changes(db.handle()) != 1) {
            error = QStringLiteral("cannot update: the store no longer holds the record %1 (another program changed "
                                   "or removed it)")
                        .arg(store::encodeUuid(storedID));
            break;
        }
    }
    if (error.isEmpty() && !write.failBeforeCommit.isEmpty())
        error = write.failBeforeCommit;
    if (error.isEmpty()) {
        if (auto committed = db.exec(QStringLiteral("COMMIT")); !committed.ok())
            error = committed.errorString();
    }
    // Nothing of this save reached the file; every change stays pending.
    if (!error.isEmpty() && !sqlite3_get_autocommit(db.handle()))
        (void)db.exec(QStringLiteral("ROLLBACK"));
    // The copies go here rather than on the context's thread.
    std::lock_guard lock(write.rescueMutex);
    write.rescues.clear();
    return error;
}

void ModelContext::takeBackWrite(BackgroundWrite& write, bool written)
{
    // The records the worker read and nobody wrote since are saved; the
    // others stay pending, ahead of those that came meanwhile. They are
    // gathered in place: the handed-over list's written memory stays the
    // pending list's (see prepareWriteRoom).
    auto pending = write.records.begin();
    for (auto it = write.records.begin(); it != write.records.end(); ++it) {
        Record& record = **it;
        const quint8 claim = record.m_backgroundClaim.load(std::memory_order_relaxed);
        record.m_backgroundClaim.store(BackgroundWrite::Untouched, std::memory_order_relaxed);
        if (written && claim == BackgroundWrite::Done && record.m_state == Record::State::Stored) {
            record.m_storedID = record.recordID();
            record.m_dirtyFields = 0;
            record.m_inChangedList = false;
            it->reset();
            continue;
        }
        if (pending != it)
            *pending = std::move(*it);
        ++pending;
    }
    write.records.erase(pending, write.records.end());
    for (const auto& record : m_changed)
        record->m_backgroundClaim.store(BackgroundWrite::Untouched, std::memory_order_relaxed);
    if (write.records.empty() && write.records.capacity() <= m_changed.capacity())
        return;
    write.records.insert(write.records.end(), std::make_move_iterator(m_changed.begin()),
                         std::make_move_iterator(m_changed.end()));
    m_changed.swap(write.records);
    write.records.clear();
}

void ModelContext::finishBackgroundSave()
{
    if (!m_backgroundWrite)
        return;
    std::unique_ptr<BackgroundWrite> write = std::move(m_backgroundWrite);
    write->thread.join();
    takeBackWrite(*write, write->error.isEmpty());
    // Always in a later turn: a save() that waited here goes on first.
    if (write->done) {
        QMetaObject::invokeMethod(
            this,
            [done = std::move(write->done), error = write->error] {
                done(error.isEmpty() ? Result<void>(success()) : Result<void>(failure(error)));
            },
            Qt::QueuedConnection);
    }
}

} // namespace quorvane
