#pragma once

#include <QByteArray>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include "platform/Result.h"

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class Scheduler;

// The per-user settings store: typed values (bool, integer, double, text,
// bytes, date, list, dictionary) in one JSON file, written atomically, over a
// table of registered defaults that lives only in memory.
//
// Values keep their type through the file. A key that was never written
// reads its registered default; a value of another type reads as the typed
// reader's fallback (false, 0, none). Reads are safe from any thread; writes
// belong to the thread that owns the store (the main thread).
//
// The file is written and synced to disk by a writer thread of the store's
// own, from snapshots taken on the owning thread: a sync can take a loaded
// disk hundreds of milliseconds, which the main thread must not wait out.
class Defaults : public QObject {
    Q_OBJECT
public:
    // Reads the file at once. Writes are coalesced into one snapshot on a
    // zero-delay task of `scheduler` (the shared one when nullptr), which the
    // writer thread saves; sync() saves immediately, and so does destruction.
    explicit Defaults(QString jsonFilePath, Scheduler* scheduler = nullptr, QObject* parent = nullptr);
    ~Defaults() override;

    // The application's store at <config>/Quorvane/settings.json, unless a
    // test installed its own.
    static Defaults& standard();
    // Installs a store (not owned); nullptr puts the application's store back.
    static void setStandard(Defaults* defaults);

    QString filePath() const { return m_path; }

    // Adds to (or replaces entries of) the registered table.
    void registerDefaults(const QVariantMap& values);
    QVariantMap registeredDefaults() const;

    // The stored value, else the registered one, else an invalid QVariant.
    // Integers come back as qint64, lists as QVariantList, dictionaries as QVariantMap.
    QVariant object(const QString& key) const;

    bool boolValue(const QString& key) const;                // bool or number; else false
    qint64 integerValue(const QString& key) const;           // number or bool; else 0
    double doubleValue(const QString& key) const;            // number or bool; else 0.0
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    std::optional<QVariantMap> dictionaryValue(const QString& key) const;

    // Stores a value. An invalid QVariant removes the key. A type the store
    // cannot keep (after normalising ints, floats, string lists and hashes)
    // is refused with a logged failure and changes nothing.
    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Whether a value is stored (registered defaults do not count).
    bool contains(const QString& key) const;
    // Every stored value (registered defaults not included).
    QVariantMap storedValues() const;
    // Removes every stored value; the registered table stays.
    void removeAll();

    // Returns once the file holds the current values: waits for a write in
    // flight, then writes on this thread what it did not hold (nothing to do
    // is a success). A failure is logged and returned; the values stay.
    Result<void> sync();
    // Whether a change waits for its snapshot or a snapshot for the disk.
    bool hasPendingWrite() const;
    // Blocks until the writer thread has nothing waiting or in hand; starts
    // no write of its own (sync() does).
    void waitForBackgroundWrite() const;

    // Runs on the writing thread before each file write, with whether that
    // is the writer thread; and on a thread about to wait for a write in
    // flight, with `waiting` set. Tests hold a write there.
    struct WriteStep {
        bool onWriterThread = false;
        bool waiting = false;
    };
    void setWriteHookForTesting(std::function<void(WriteStep)> hook);

signals:
    void valueChanged(const QString& key);

private:
    class Writer;
    void load();
    void scheduleWrite();
    void writeInBackground();
    Scheduler& scheduler() const;

    QString m_path;
    Scheduler* m_scheduler = nullptr;
    mutable QReadWriteLock m_lock;
    QVariantMap m_values;
    QVariantMap m_registered;
    // Counts changes to m_values; the writer knows which count the file holds.
    quint64 m_changeCount = 0;
    bool m_writeScheduled = false;
    quint64 m_writeTimer = 0;
    Scheduler* m_writeScheduler = nullptr; // the one holding m_writeTimer
    std::unique_ptr<Writer> m_writer;
};

} // namespace quorvane
