#include "media/async/WorkerDelivery.h"

namespace quorvane {

WorkerDelivery::WorkerDelivery(QObject* owner)
{
    m_state->owner = owner;
}

WorkerDelivery::~WorkerDelivery()
{
    // Waits for a post in progress; none follows.
    QMutexLocker lock(&m_state->mutex);
    m_state->owner = nullptr;
}

} // namespace quorvane
