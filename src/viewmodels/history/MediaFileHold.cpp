/*
 * Counts, per file name, how many hold objects are alive, in one table for the whole process
 * guarded by a mutex. Constructing or copying a hold adds one and destroying it takes one away;
 * empty names are not counted.
 */
#include "viewmodels/history/MediaFileHold.h"

#include <QHash>
#include <QMutex>

namespace quorvane {

namespace {

struct Holds {
    QMutex mutex;
    QHash<QString, int> counts;
};

Holds& holds()
{
    static Holds* instance = new Holds; // outlives every snapshot, static ones included
    return *instance;
}

} // namespace

MediaFileHold::MediaFileHold(QString fileName) : m_name(std::move(fileName))
{
    take(m_name);
}

MediaFileHold::MediaFileHold(const MediaFileHold& other) : m_name(other.m_name)
{
    take(m_name);
}

MediaFileHold& MediaFileHold::operator=(const MediaFileHold& other)
{
    if (this != &other) {
        // Taken before the release, so that when both holds carry the same name its count cannot
        // touch zero in between.
        take(other.m_name);
        release(m_name);
        m_name = other.m_name;
    }
    return *this;
}

MediaFileHold::~MediaFileHold()
{
    release(m_name);
}

bool MediaFileHold::isHeld(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    QMutexLocker lock(&holds().mutex);
    return holds().counts.value(fileName) > 0;
}

void MediaFileHold::take(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    QMutexLocker lock(&holds().mutex);
    ++holds().counts[fileName];
}

void MediaFileHold::release(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    QMutexLocker lock(&holds().mutex);
    const auto it = holds().counts.find(fileName);
    // Names are removed at zero, so the table does not grow with files that nobody holds.
    if (it != holds().counts.end() && --it.value() <= 0)
        holds().counts.erase(it);
}

} // namespace quorvane
