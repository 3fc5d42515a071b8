#pragma once

#include "platform/store/EntityInfo.h"

#include <QByteArray>
#include <QUuid>

#include <any>
#include <atomic>
#include <memory>

struct sqlite3_stmt;

namespace quorvane {

class ModelContext;

namespace store {
// Tag for the constructor the store uses for a fetched row: the fields are
// filled from the row, so the declared defaults (a fresh UUID, the current
// time) are not computed.
struct ForRow {};
struct RecordAccess;
class FetchedRow;
} // namespace store

// Base of every persistent record. Records are plain objects held by
// std::shared_ptr; writing a stored field tells the record's context, which
// tracks the change and emits its change signal. Main thread only.
class Record : public std::enable_shared_from_this<Record> {
public:
    virtual ~Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    // The context the record belongs to: none for a record never inserted,
    // and none again once its deletion has been saved.
    ModelContext* modelContext() const { return m_context; }

    virtual const store::EntityInfo& entity() const = 0;
    virtual const QUuid& recordID() const = 0;

    // Inserted into a context and not yet saved.
    bool isInserted() const { return m_state == State::Inserted; }
    // Removed from its context; the row goes when the context is saved.
    bool isDeleted() const { return m_state == State::Deleted; }
    // Has unsaved field writes.
    bool hasChanges() const { return m_dirtyFields != 0; }
    // A new number whenever a stored field is written or read back from the
    // store, never shared by two records: values derived from the fields
    // (search texts, sort keys) are known current by comparing it alone.
    quint64 revision() const { return m_revision; }
    // The newest revision any record took: while it stays, no record was
    // made or written.
    static quint64 latestRevision();

    // One stored field's value, by index (external bytes are read in), and
    // writing it back through its setter; undo and redo use these.
    virtual std::any storedFieldValue(int fieldIndex) const = 0;
    virtual void setStoredFieldValue(int fieldIndex, const std::any& value) = 0;

protected:
    Record() = default;

    // Called after the fields were read anew from the store.
    void storedFieldsRead() { m_revision = nextRevision(); }
    // Called when a value kept only in memory, that views derive from like
    // the stored ones, changed: the revision moves with it.
    void derivedInputChanged() { m_revision = nextRevision(); }

    // Every setter calls this before storing the value (the undo of store
    // changes keeps the old one)...
    void fieldWillWrite(int fieldIndex);
    // ...and this after.
    void fieldWritten(int fieldIndex);
    // Reads the bytes of the external field from the store (empty when the
    // record has no row or the read fails, which is logged).
    QByteArray loadExternalBytes() const;

    // Generated from each record's field table.
    virtual void bindStoredFields(sqlite3_stmt* statement, int firstParameter) const = 0;
    virtual void bindStoredField(sqlite3_stmt* statement, int parameter, int fieldIndex) const = 0;
    virtual void readStoredFields(sqlite3_stmt* statement, int firstColumn) = 0;
    virtual void readStoredFields(const store::FetchedRow& row, int firstColumn) = 0;
    // The bytes of the external field when they are held in memory.
    virtual bool heldExternalBytes(QByteArray& out) const
    {
        Q_UNUSED(out);
        return false;
    }
    // Reads the external field into memory if it is not held yet.
    virtual void holdExternalBytes() {}
    // Forgets the held bytes of the external field (they are in the store).
    virtual void releaseExternalBytes() {}

private:
    friend class ModelContext;
    friend struct store::RecordAccess;

    enum class State { New, Inserted, Stored, Deleted };

    static quint64 nextRevision();

    ModelContext* m_context = nullptr;
    // Set while attached: the destructor can no longer ask entity().
    const store::EntityInfo* m_attachedEntity = nullptr;
    qint64 m_rowID = 0; // the internal primary key; 0 before the first save
    // The identifier the row holds: a save only writes a row that still
    // carries it, whatever the record's own identifier became meanwhile.
    QUuid m_storedID;
    quint64 m_dirtyFields = 0;
    quint64 m_revision = nextRevision();
    State m_state = State::New;
    bool m_inChangedList = false;
    // While a save is written on a worker: who read the record's pending
    // fields for it, the worker or (before a new write) this thread. Back to
    // 0 once the save is taken in.
    std::atomic<quint8> m_backgroundClaim{0};
};

} // namespace quorvane
