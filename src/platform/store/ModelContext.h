#pragma once

#include "platform/Result.h"
#include "platform/store/FetchDescriptor.h"
#include "platform/store/Record.h"

#include <QHash>
#include <QObject>

#include <initializer_list>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace quorvane {

class ModelContainer;
class StoreChangeObserver;

namespace store {
class Database;
struct Schema;
} // namespace store

// The main-thread view of the store. Keeps one live object per row (fetching
// a row twice gives the same shared_ptr while it lives), tracks inserted,
// changed and deleted records, and saves them in one transaction.
class ModelContext : public QObject {
    Q_OBJECT

public:
    ModelContext(store::Database& db, const store::Schema& schema, ModelContainer* container);
    ~ModelContext() override;

    ModelContainer* container() const { return m_container; }

    // Adds a new record; its row is written on the next save. Inserting a
    // record of another context, or one already in this one, does nothing.
    template <typename T>
    void insert(const std::shared_ptr<T>& record)
    {
        insertRecord(std::static_pointer_cast<Record>(record));
    }
    // Marks a record for deletion (an unsaved insert is simply dropped).
    template <typename T>
    void remove(const std::shared_ptr<T>& record)
    {
        removeRecord(std::static_pointer_cast<Record>(record));
    }

    // The records of type T, unsaved inserts included and unsaved deletions
    // left out, filtered, ordered and limited as described.
    template <typename T>
    Result<std::vector<std::shared_ptr<T>>> fetch(const FetchDescriptor<T>& descriptor = {})
    {
        auto all = fetchAll(T::entityInfo());
        if (!all.ok())
            return all.error();
        std::vector<std::shared_ptr<T>> out;
        out.reserve(all.value().size());
        const bool earlyLimit = descriptor.limit && !descriptor.lessThan;
        for (auto& record : all.value()) {
            auto typed = std::static_pointer_cast<T>(std::move(record));
            if (descriptor.predicate && !descriptor.predicate(*typed))
                continue;
            out.push_back(std::move(typed));
            if (earlyLimit && static_cast<int>(out.size()) >= *descriptor.limit)
                break;
        }
        if (descriptor.lessThan) {
            const auto& less = descriptor.lessThan;
            std::stable_sort(out.begin(), out.end(),
                             [&less](const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
                                 return less(*a, *b);
                             });
        }
        if (descriptor.limit && static_cast<int>(out.size()) > std::max(0, *descriptor.limit))
            out.resize(static_cast<size_t>(std::max(0, *descriptor.limit)));
        return out;
    }

    // fetch() of every record of type T that hands each record to `each` as
    // soon as it is made, in the order of the result: a large fetch makes its
    // records while the rows after them are still being read, and so does
    // the caller's work on them. When the fetch fails, the records handed
    // out go with it.
    template <typename T>
    Result<std::vector<std::shared_ptr<T>>> fetchEach(const std::function<void(T&)>& each)
    {
        auto all = fetchAll(T::entityInfo(), [&each](Record& record) { each(static_cast<T&>(record)); });
        if (!all.ok())
            return all.error();
        std::vector<std::shared_ptr<T>> out;
        out.reserve(all.value().size());
        for (auto& record : all.value())
            out.push_back(std::static_pointer_cast<T>(std::move(record)));
        return out;
    }

    // At most how many records of T the store holds, from its lowest and
    // highest keys (two index lookups, no scan): room to reserve before a
    // large fetch. 0 when unknown or empty.
    template <typename T>
    qint64 keySpan()
    {
        return keySpan(T::entityInfo());
    }
    qint64 keySpan(const store::EntityInfo& entity);

    template <typename T>
    Result<int> fetchCount(const FetchDescriptor<T>& descriptor = {})
    {
        auto records = fetch(descriptor);
        if (!records.ok())
            return records.error();
        return static_cast<int>(records.value().size());
    }

    bool hasChanges() const;
    // Whether a pending insert, change or deletion is of a record of one of `entities`.
    bool hasChangesTo(std::initializer_list<const store::EntityInfo*> entities) const;
    // The same, where a change of a record of `entity` that writes nothing
    // but `ignoredFields` (bits by field index) does not count.
    bool hasChangesTo(std::initializer_list<const store::EntityInfo*> entities, const store::EntityInfo& entity,
                      quint64 ignoredFields) const;
    // Writes every pending insert, change and deletion in one transaction;
    // a change writes only the fields written since the last save. On
    // failure the transaction is rolled back, every change stays pending and
    // the error is returned. An update or deletion whose row no longer holds
    // the record (another program removed it) is such a failure.
    Result<void> save();
    // save() for a part of a long run of small writes (names a load gave
    // its cards): only stored records of `entity` whose every pending field
    // is one of `fields` (bits by field index), at most `maxChanged` of them,
    // the oldest first. Everything else stays pending for a whole save. On
    // failure nothing of the part is written.
    struct SavedPart {
        size_t written = 0;
        bool more = false; // such records still wait
    };
    Result<SavedPart> saveSome(const store::EntityInfo& entity, quint64 fields, size_t maxChanged);
    // save() written by a connection of its own on a thread of its own, for
    // a save of nothing but field writes of stored records (no insert, no
    // deletion, no content bytes) in a store file; false, with nothing
    // started, for any other or while such a write runs. The changes stay
    // pending until their rows are committed, then `done` runs on this
    // context's thread (after a failure too, with every change still
    // pending). The rows get what the records held when it began; a field
    // written again meanwhile stays pending. save(),
    // saveSome() and rollback() wait for a running write first.
    bool saveInBackground(std::function<void(Result<void>)> done);
    bool isSavingInBackground() const { return m_backgroundWrite != nullptr; }
    // Waits for a running write and takes in what it wrote.
    void finishBackgroundSave();
    // Drops every pending change: inserts are forgotten, deletions undone,
    // changed records read back from the store.
    void rollback();

    // Test hooks: the next save (or fetch) fails with this error after doing
    // its work up to the commit, as a failing disk would.
    void setFailNextSaveForTesting(QString error) { m_failNextSave = std::move(error); }
    void setFailNextFetchForTesting(QString error) { m_failNextFetch = std::move(error); }
    // The next fetch to make this many records fails there, as a page found
    // damaged midway would fail it.
    void setFailNextFetchAfterForTesting(qint64 records) { m_failFetchAfterRows = records; }
    // How a fetch reads its rows: by itself; with a reader thread that steps
    // the statement meanwhile; or in two halves read by two connections on
    // threads of their own. Automatically: halves for a table of many keys
    // (for a fetchEach, of a few thousand) in a store file (when no other
    // connection is writing), else a reader thread only for a fetchEach past
    // its first few thousand rows; each only while the process may run on a
    // core for every reader besides this thread's (a plain fetch, whose own
    // thread mostly waits for batches, reads in halves from two cores). Tests
    // force each path to compare them.
    enum class FetchPath { Automatic, Plain, Pipelined, Split };
    void setFetchPathForTesting(FetchPath path) { m_fetchPath = path; }
    // The cores an automatic fetch counts on (0: those the process may run on).
    void setUsableCoresForTesting(int cores) { m_usableCoresForTesting = cores; }
    // How the last fetch read its rows: Plain, Pipelined or Split.
    FetchPath lastFetchPathForTesting() const { return m_lastFetchPath; }
    static constexpr int kPlainFetchRows = 2048;
    static constexpr qint64 kSplitFetchRows = 32768;

    // Hears every insert, removal and field write (none: nobody listens).
    void setChangeObserver(StoreChangeObserver* observer) { m_changeObserver = observer; }
    StoreChangeObserver* changeObserver() const { return m_changeObserver; }

    // Field writes made while a batch is open are announced when it closes:
    // one recordChanged and one recordsFieldChanged per entity and field
    // written, instead of a pair of signals per write (a write to every card
    // of a large board would otherwise pay two signals per card). Tracking
    // and the change observer see each write as always. A batch opened
    // inside another adds to the outer one.
    class WriteBatch {
    public:
        // `expected` records will be written: the changed list grows once.
        // A null context makes a batch that does nothing.
        WriteBatch(ModelContext* context, size_t expected);
        ~WriteBatch();
        WriteBatch(const WriteBatch&) = delete;
        WriteBatch& operator=(const WriteBatch&) = delete;

    private:
        ModelContext* m_context = nullptr;
    };

    // Makes room for a write batch of `count` records (the changed list and
    // the ids it names) and writes it once: a large batch later faults no
    // fresh memory in. For a moment the program is idle; false when there
    // was nothing to do.
    bool prepareWriteRoom(size_t count);

    // Used by records (not for callers).
    void recordFieldWillWrite(Record& record, int fieldIndex);
    void recordFieldWritten(Record& record, int fieldIndex);
    Result<QByteArray> loadExternalBytes(const Record& record);
    void forgetRecord(Record& record);

signals:
    // A stored field of a live record was written (also with an equal value).
    void recordChanged(const QString& entityName, const QString& field);
    // The same notice with the record's identifier, for views that show one record.
    void recordFieldChanged(const QUuid& recordID, const QString& entityName, const QString& field);
    // The writes of one field of many records, made in a write batch: the
    // records written, in the order of their writes.
    void recordsFieldChanged(const QList<QUuid>& recordIDs, const QString& entityName, const QString& field);

private:
    struct EntityState;

    void insertRecord(std::shared_ptr<Record> record);
    void removeRecord(std::shared_ptr<Record> record);
    Result<std::vector<std::shared_ptr<Record>>> fetchAll(const store::EntityInfo& entity,
                                                         const std::function<void(Record&)>& each = {});
    EntityState& stateFor(const store::EntityInfo& entity);
    struct SplitFetch {
        sqlite3_stmt* first = nullptr;
        sqlite3_stmt* second = nullptr;
    };
    bool keyBounds(EntityState& state, qint64& lowest, qint64& highest);
    int usableCores() const;
    bool beginSplitFetch(EntityState& state, bool forced, SplitFetch& split);
    Result<void> connectionFree(const QString& what) const;
    void endSplitFetch(SplitFetch& split);
    Result<void> writePending(std::vector<std::pair<Record*, qint64>>& newRowIDs);
    const QString& updateStatement(EntityState& state, quint64 fields);
    Result<void> checkOneRow(const Record& record, const QString& what);
    void attach(Record& record, const store::EntityInfo& entity);
    void detach(Record& record);
    Result<void> reread(Record& record);
    bool takeFetchFailure(QString& error);
    struct BackgroundWrite;
    static QString writeInBackground(BackgroundWrite& write);
    void noteChanged(Record& record);
    void claimBeforeWrite(Record& record);
    void takeBackWrite(BackgroundWrite& write, bool written);
    struct BatchedField;
    void announceBatch();

    store::Database& m_db;
    // A read-only connection to the same file for the second half of a
    // split fetch; opened by the first one.
    std::unique_ptr<store::Database> m_secondReader;
    const store::Schema& m_schema;
    ModelContainer* m_container = nullptr;
    std::vector<std::unique_ptr<EntityState>> m_entities;

    // Pending work, in the order it happened.
    std::vector<std::shared_ptr<Record>> m_inserted;
    std::vector<std::shared_ptr<Record>> m_changed;
    std::vector<std::shared_ptr<Record>> m_deleted;

    QString m_failNextSave;
    QString m_failNextFetch;
    FetchPath m_fetchPath = FetchPath::Automatic;
    FetchPath m_lastFetchPath = FetchPath::Plain;
    int m_usableCoresForTesting = 0;
    bool m_fetching = false;
    // Reader threads step the main connection (a fetch's callbacks run meanwhile).
    bool m_readersHoldConnection = false;
    qint64 m_failFetchAfterRows = -1;
    StoreChangeObserver* m_changeObserver = nullptr;
    std::unique_ptr<BackgroundWrite> m_backgroundWrite;
    // A field kept outside the row may be pending: only a save here writes it.
    bool m_externalWritePending = false;
    quint64 m_backgroundWriteSerial = 0;
    // While a write batch is open: how deep, and what it will announce.
    int m_batchDepth = 0;
    size_t m_batchExpected = 0;
    std::vector<BatchedField> m_batched;
    // Written memory for the ids a large batch names (see prepareWriteRoom).
    QList<QUuid> m_spareBatchIDs;
};

} // namespace quorvane
