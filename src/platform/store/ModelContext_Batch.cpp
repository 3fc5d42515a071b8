#include "platform/store/ModelContext.h"

#include "platform/store/ModelContextInternals.h"
#include "platform/store/StoreChangeObserver.h"

#include <algorithm>
#include <utility>

namespace quorvane {

using store::EntityInfo;

void ModelContext::recordFieldWillWrite(Record& record, int fieldIndex)
{
    if (m_backgroundWrite && record.m_inChangedList)
        claimBeforeWrite(record);
    if (m_changeObserver)
        m_changeObserver->fieldWillChange(record, fieldIndex);
}

ModelContext::WriteBatch::WriteBatch(ModelContext* context, size_t expected) : m_context(context)
{
    if (!m_context)
        return;
    ++m_context->m_batchDepth;
    m_context->m_batchExpected += expected;
    m_context->m_changed.reserve(m_context->m_changed.size() + expected);
}

ModelContext::WriteBatch::~WriteBatch()
{
    if (m_context && --m_context->m_batchDepth == 0) {
        m_context->m_batchExpected = 0;
        m_context->announceBatch();
    }
}

void ModelContext::announceBatch()
{
    // Taken first: a listener may write again, and be announced as usual.
    std::vector<BatchedField> batched = std::move(m_batched);
    m_batched.clear();
    for (BatchedField& written : batched) {
        const QString& field = written.entity->fields[size_t(written.fieldIndex)].name;
        emit recordChanged(written.entity->name, field);
        emit recordsFieldChanged(written.ids, written.entity->name, field);
        // Unless a listener kept the ids, their memory serves the next batch.
        if (written.ids.isDetached() && written.ids.capacity() > m_spareBatchIDs.capacity()) {
            written.ids.clear();
            m_spareBatchIDs = std::move(written.ids);
        }
    }
}

bool ModelContext::prepareWriteRoom(size_t count)
{
    // The records written are mostly those pending already or of the same
    // kind: a little over `count` in all, with room for a few of others.
    const size_t wanted = std::max(count, m_changed.size()) + count / 16;
    // While a save is under way the pending list is a new, short one, and the
    // list handed to the save comes back with its room when the save ends:
    // room made now would be let go then, its memory faulted in for nothing.
    if (!m_backgroundWrite && m_changed.capacity() < wanted) {
        std::vector<std::shared_ptr<Record>> room;
        room.reserve(wanted);
        room.resize(room.capacity());
        room.clear();
        room.insert(room.end(), std::make_move_iterator(m_changed.begin()), std::make_move_iterator(m_changed.end()));
        m_changed.swap(room);
        return true;
    }
    if (!m_spareBatchIDs.isDetached() || size_t(m_spareBatchIDs.capacity()) < count) {
        QList<QUuid> room;
        room.resize(qsizetype(count));
        room.clear();
        m_spareBatchIDs = std::move(room);
        return true;
    }
    return false;
}

void ModelContext::recordFieldWritten(Record& record, int fieldIndex)
{
    const EntityInfo& entity = *record.m_attachedEntity;
    if (record.m_state == Record::State::Stored && !record.m_inChangedList)
        noteChanged(record);
    if (entity.fields[size_t(fieldIndex)].external)
        m_externalWritePending = true;
    if (m_batchDepth > 0) {
        auto found = std::find_if(m_batched.begin(), m_batched.end(), [&](const BatchedField& batched) {
            return batched.entity == &entity && batched.fieldIndex == fieldIndex;
        });
        if (found == m_batched.end()) {
            found = m_batched.insert(m_batched.end(), BatchedField{&entity, fieldIndex, {}, nullptr});
            // Only a large batch takes the written memory: small ones find room anyway.
            constexpr size_t spareFrom = 4096;
            if (m_batchExpected >= spareFrom && m_spareBatchIDs.capacity() >= qsizetype(m_batchExpected)
                && m_spareBatchIDs.isDetached())
                found->ids = std::exchange(m_spareBatchIDs, {});
            found->ids.reserve(qsizetype(m_batchExpected));
        }
        if (found->last != &record) {
            found->last = &record;
            found->ids.push_back(record.recordID());
        }
        return;
    }
    const QString& field = entity.fields[size_t(fieldIndex)].name;
    emit recordChanged(entity.name, field);
    emit recordFieldChanged(record.recordID(), entity.name, field);
}

} // namespace quorvane
