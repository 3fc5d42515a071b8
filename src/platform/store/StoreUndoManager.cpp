/*
 * Records store changes as groups that can be undone and redone. As observer of the context, it
 * collects the changes of one event-loop turn in an open group, which a zero-delay timer or a call
 * to undo() or redo() closes. Undo reverts the newest group backwards, and the changes reported
 * meanwhile form the group for redo; redo does the mirror image. The mode decides whether a
 * reported change joins the open group or the reverse one.
 */
#include "platform/store/StoreUndoManager.h"

#include "platform/Log.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/store/ModelContext.h"
#include "platform/store/Record.h"
#include "platform/time/Scheduler.h"

#include <algorithm>

namespace quorvane {

StoreUndoManager::StoreUndoManager(NotificationCenter* notifications, Scheduler* scheduler, QObject* parent)
    : QObject(parent),
      m_notifications(notifications ? *notifications : NotificationCenter::shared()),
      m_scheduler(scheduler ? *scheduler : Scheduler::shared())
{
}

StoreUndoManager::~StoreUndoManager()
{
    setContext(nullptr);
    if (m_closeTimer)
        m_scheduler.cancel(m_closeTimer);
}

void StoreUndoManager::setContext(ModelContext* context)
{
    // Detaches only if this manager is still the observer, so that another one set since stays in
    // place. The stacks are emptied because their records belong to the previous context.
    if (m_context && m_context->changeObserver() == this)
        m_context->setChangeObserver(nullptr);
    m_context = context;
    if (m_context)
        m_context->setChangeObserver(this);
    removeAllActions();
}

bool StoreUndoManager::canUndo() const
{
    return !m_undo.empty() || !m_open.empty();
}

int StoreUndoManager::undoCount() const
{
    // The open group counts as one, so closing it leaves the number unchanged: two closed and one
    // open are 3, as are three closed.
    return int(m_undo.size()) + (m_open.empty() ? 0 : 1);
}

void StoreUndoManager::enableRegistration()
{
    // Disabling is counted, and recording resumes when the count is back at 0. A call without a
    // matching disable changes nothing.
    if (!QV_CHECK(m_disabled > 0))
        return;
    --m_disabled;
}

void StoreUndoManager::removeAllActions()
{
    const bool had = canUndo() || canRedo();
    m_undo.clear();
    m_redo.clear();
    m_open.clear();
    m_reverse.clear();
    m_openFields.clear();
    m_reverseFields.clear();
    // A timer left running would later close a newer group early and clear that group's timer id.
    if (m_closeTimer) {
        m_scheduler.cancel(m_closeTimer);
        m_closeTimer = 0;
    }
    if (had)
        emit stacksChanged();
}

void StoreUndoManager::fieldWillChange(Record& record, int fieldIndex)
{
    if (m_disabled > 0)
        return;
    // Reverting the group's changes newest first ends at the first old value:
    // later writes of the same field add nothing. The records stay alive in
    // the group, so their addresses name them until it is cleared.
    QSet<FieldKey>& fields = m_mode == Mode::normal ? m_openFields : m_reverseFields;
    const FieldKey key{&record, fieldIndex};
    if (fields.contains(key))
        return;
    fields.insert(key);
    // If a field goes from A to B to C in one turn, only A is kept. Undo writes A, and C, the
    // value held just before that write, is kept for redo.
    add({Change::Kind::field, record.shared_from_this(), fieldIndex, record.storedFieldValue(fieldIndex)});
}

void StoreUndoManager::recordInserted(const std::shared_ptr<Record>& record)
{
    if (m_disabled == 0)
        add({Change::Kind::inserted, record, -1, {}});
}

void StoreUndoManager::recordRemoved(const std::shared_ptr<Record>& record)
{
    if (m_disabled == 0)
        add({Change::Kind::removed, record, -1, {}});
}

void StoreUndoManager::add(Change change)
{
    // Changes caused by a revert return here, before the code that clears the redo stack and
    // starts a timer.
    if (m_mode != Mode::normal) {
        m_reverse.push_back(std::move(change));
        return;
    }
    const bool first = m_open.empty();
    m_open.push_back(std::move(change));
    if (!first)
        return;
    if (!m_redo.empty())
        m_redo.clear();
    // The group of this event-loop turn closes once the turn is over.
    m_closeTimer = m_scheduler.scheduleOnce(0, [this] {
        // Cleared first, so that closeGroup() does not cancel the timer that is just running.
        m_closeTimer = 0;
        closeGroup();
    });
    emit stacksChanged();
}

void StoreUndoManager::closeGroup()
{
    if (m_closeTimer) {
        m_scheduler.cancel(m_closeTimer);
        m_closeTimer = 0;
    }
    if (m_open.empty())
        return;
    m_undo.push_back(std::move(m_open));
    m_open.clear();
    m_openFields.clear();
}

// Looks for a removal of this record in any group. A record whose insertion was undone counts too,
// as that undo left a removal on the redo stack.
bool StoreUndoManager::couldPutBack(const Record& record) const
{
    const auto reinserts = [&record](const Group& group) {
        return std::any_of(group.begin(), group.end(), [&record](const Change& change) {
            return change.kind == Change::Kind::removed && change.record.get() == &record;
        });
    };
    return reinserts(m_open) || std::any_of(m_undo.begin(), m_undo.end(), reinserts)
        || std::any_of(m_redo.begin(), m_redo.end(), reinserts);
}

void StoreUndoManager::revert(const Group& group)
{
    // Newest first: for a record inserted and then edited, the field is restored before the record
    // is removed.
    for (auto it = group.rbegin(); it != group.rend(); ++it) {
        switch (it->kind) {
        case Change::Kind::field:
            it->record->setStoredFieldValue(it->fieldIndex, it->oldValue);
            break;
        case Change::Kind::inserted:
            if (m_context)
                m_context->remove(it->record);
            break;
        case Change::Kind::removed:
            if (m_context)
                m_context->insert(it->record);
            break;
        }
    }
}

void StoreUndoManager::finish(const QString& notification)
{
    emit stacksChanged();
    m_notifications.post(notification, this);
}

void StoreUndoManager::undo()
{
    // Changes of the current turn become the newest group, so undo takes them back first.
    closeGroup();
    if (m_undo.empty() || m_mode != Mode::normal)
        return;
    Group group = std::move(m_undo.back());
    m_undo.pop_back();
    m_mode = Mode::undoing;
    m_reverse.clear();
    m_reverseFields.clear();
    revert(group);
    m_mode = Mode::normal;
    // The reverse group is itself in reverted order. Undoing "insert, edit" records "edit,
    // remove"; read backwards, redo inserts the record and then restores the edit. With recording
    // disabled the group is empty and nothing is pushed.
    if (!m_reverse.empty())
        m_redo.push_back(std::move(m_reverse));
    m_reverse.clear();
    m_reverseFields.clear();
    finish(NotificationNames::undoManagerDidUndoChange);
}

void StoreUndoManager::redo()
{
    // If this turn already recorded a change, add() has emptied the redo stack, and redo() stops
    // after closing that group.
    closeGroup();
    if (m_redo.empty() || m_mode != Mode::normal)
        return;
    Group group = std::move(m_redo.back());
    m_redo.pop_back();
    m_mode = Mode::redoing;
    m_reverse.clear();
    m_reverseFields.clear();
    revert(group);
    m_mode = Mode::normal;
    // Pushed directly onto the undo stack, so the remaining redo groups survive and can be redone
    // one after another.
    if (!m_reverse.empty())
        m_undo.push_back(std::move(m_reverse));
    m_reverse.clear();
    m_reverseFields.clear();
    finish(NotificationNames::undoManagerDidRedoChange);
}

} // namespace quorvane
