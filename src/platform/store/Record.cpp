/*
 * Hands out revision numbers, keeps the mask of a record's unsaved fields, and passes writes,
 * destruction and external reads on to the record's context when it has one.
 */
#include "platform/store/Record.h"

#include "platform/Log.h"
#include "platform/store/ModelContext.h"

#include <atomic>

namespace quorvane {

Record::~Record()
{
    if (m_context)
        m_context->forgetRecord(*this);
}

void Record::fieldWillWrite(int fieldIndex)
{
    if (m_context)
        m_context->recordFieldWillWrite(*this, fieldIndex);
}

namespace {
// Records are made on workers too (background contexts).
std::atomic<quint64> g_lastRevision{0};
} // namespace

quint64 Record::nextRevision()
{
    // fetch_add returns the old value, so the first revision is 1; the atomic step keeps two
    // threads from drawing the same number.
    return g_lastRevision.fetch_add(1, std::memory_order_relaxed) + 1;
}

quint64 Record::latestRevision()
{
    return g_lastRevision.load(std::memory_order_relaxed);
}

void Record::fieldWritten(int fieldIndex)
{
    // One bit per field: index 2 sets the value 4. The index must be 0 to 63, as a wider shift is
    // undefined.
    m_dirtyFields |= (quint64(1) << fieldIndex);
    m_revision = nextRevision();
    if (m_context)
        m_context->recordFieldWritten(*this, fieldIndex);
}

QByteArray Record::loadExternalBytes() const
{
    if (!m_context) {
        logFailure(QStringLiteral("read the content of a record"),
                   QStringLiteral("the record no longer belongs to an open store"));
        return {};
    }
    auto bytes = m_context->loadExternalBytes(*this);
    if (!bytes.ok()) {
        logFailure(QStringLiteral("read the content of a record"), bytes.errorString());
        return {};
    }
    return bytes.value();
}

} // namespace quorvane
