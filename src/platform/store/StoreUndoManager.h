#pragma once

#include "platform/store/StoreChangeObserver.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <any>
#include <memory>
#include <vector>

namespace quorvane {

class ModelContext;
class NotificationCenter;
class Record;
class Scheduler;

// The undo of store changes: everything the main context inserts, removes
// and writes, grouped per event-loop turn (a group closes in a zero-delay
// task). Undo reverts the last group and records the reverse as a redo
// group, redo the same the other way; a new change outside undo and redo
// drops the redo groups. Registration can be suspended for changes that
// must not be undone on their own. Main thread only.
class StoreUndoManager final : public QObject, private StoreChangeObserver {
    Q_OBJECT

public:
    // Not owned; nullptr means the shared notification centre and scheduler.
    explicit StoreUndoManager(NotificationCenter* notifications = nullptr, Scheduler* scheduler = nullptr,
                              QObject* parent = nullptr);
    ~StoreUndoManager() override;

    // Listens to `context` (nullptr: none) and forgets every group: entries of
    // another store name records that are gone.
    void setContext(ModelContext* context);
    ModelContext* context() const { return m_context; }

    bool canUndo() const;
    bool canRedo() const { return !m_redo.empty(); }
    // Reverts the newest group (closing an open one first); posts
    // "NSUndoManagerDidUndoChangeNotification". Nothing when there is none.
    void undo();
    // Re-applies the newest undone group; posts "NSUndoManagerDidRedoChangeNotification".
    void redo();
    void removeAllActions();
    int undoCount() const;
    int redoCount() const { return int(m_redo.size()); }
    // Whether an undo or redo step (or the group still open) would insert the
    // removed record again. Steps that only wrote its fields, or inserted it,
    // cannot bring it back once its removal is saved.
    bool couldPutBack(const Record& record) const;

    // Nestable; changes made while disabled are not recorded.
    void disableRegistration() { ++m_disabled; }
    void enableRegistration();
    bool isRegistrationEnabled() const { return m_disabled == 0; }

    // Disables registration for its lifetime.
    class Suspension {
    public:
        explicit Suspension(StoreUndoManager* manager) : m_manager(manager)
        {
            if (m_manager)
                m_manager->disableRegistration();
        }
        ~Suspension()
        {
            if (m_manager)
                m_manager->enableRegistration();
        }
        Suspension(const Suspension&) = delete;
        Suspension& operator=(const Suspension&) = delete;

    private:
        StoreUndoManager* m_manager;
    };

signals:
    // The undo or redo stack changed.
    void stacksChanged();

private:
    struct Change {
        enum class Kind { field, inserted, removed } kind;
        std::shared_ptr<Record> record;
        int fieldIndex = -1;
        std::any oldValue;
    };
    using Group = std::vector<Change>;
    // A record's field, for knowing at once whether a group holds its old value.
    using FieldKey = std::pair<const Record*, int>;
    enum class Mode { normal, undoing, redoing };

    void fieldWillChange(Record& record, int fieldIndex) override;
    void recordInserted(const std::shared_ptr<Record>& record) override;
    void recordRemoved(const std::shared_ptr<Record>& record) override;
    void add(Change change);
    void closeGroup();
    void revert(const Group& group);
    void finish(const QString& notification);

    NotificationCenter& m_notifications;
    Scheduler& m_scheduler;
    ModelContext* m_context = nullptr;
    std::vector<Group> m_undo;
    std::vector<Group> m_redo;
    Group m_open;          // the group of the current turn
    Group m_reverse;       // collects the reverse while undoing or redoing
    // The fields each of the two holds an old value of.
    QSet<FieldKey> m_openFields;
    QSet<FieldKey> m_reverseFields;
    quint64 m_closeTimer = 0;
    int m_disabled = 0;
    Mode m_mode = Mode::normal;
};

} // namespace quorvane
