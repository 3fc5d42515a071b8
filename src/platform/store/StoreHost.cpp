/*
 * Owns the open store container and replaces it in a fixed order. Opening tries the primary path,
 * then the fallback. A swap opens the new container first, then runs the drain handlers, passes
 * the new context to the handler and the signal, and only then lets go of the old container.
 * Closing takes the same path with a null context and remembers the store's path for reopen().
 * Both end in release(), which waits for remaining holders.
 */
#include "platform/store/StoreHost.h"

#include "platform/Log.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"

#include <QDeadlineTimer>
#include <QThread>

namespace quorvane {

StoreHost::StoreHost(Locations locations, std::shared_ptr<const store::Schema> schema, QObject* parent)
    : QObject(parent), m_locations(std::move(locations)), m_schema(std::move(schema))
{
}

StoreHost::~StoreHost() = default;

QString StoreHost::currentPath() const
{
    return m_container ? m_container->storePath() : m_closedPath;
}

Result<std::shared_ptr<ModelContainer>> StoreHost::openAt(const QString& path) const
{
    return ModelContainer::open(path, m_schema);
}

// The member is set before the handler and the signal run, so code they call already sees the new
// container through container() and currentPath().
void StoreHost::install(std::shared_ptr<ModelContainer> container, bool fallback)
{
    m_container = std::move(container);
    m_isFallback = fallback;
    if (m_contextHandler)
        m_contextHandler(m_container->mainContext());
    emit containerReplaced(m_container->mainContext());
}

Result<void> StoreHost::open()
{
    if (m_container)
        return success();
    auto primary = openAt(m_locations.primary);
    if (primary.ok()) {
        m_primaryError.clear();
        install(std::move(primary.value()), false);
        return success();
    }
    m_primaryError = primary.errorString();
    logFailure(QStringLiteral("open the board store \"%1\"").arg(m_locations.primary), m_primaryError);
    if (m_locations.fallback.isEmpty())
        return primary.error();
    auto fallback = openAt(m_locations.fallback);
    if (!fallback.ok()) {
        logFailure(QStringLiteral("open the fallback store \"%1\"").arg(m_locations.fallback), fallback.errorString());
        return failure(QStringLiteral("Neither the board store \"%1\" (%2) nor the fallback store \"%3\" (%4) could be opened.")
                           .arg(m_locations.primary, m_primaryError, m_locations.fallback, fallback.errorString()));
    }
    // Still a success for the caller, who has to ask isFallback() to learn which store is open.
    install(std::move(fallback.value()), true);
    return success();
}

int StoreHost::addDrainHandler(Handler handler)
{
    // Ids count up from 1 and are not reused, so the map also runs the handlers in the order they
    // were added.
    const int id = m_nextDrainID++;
    m_drainHandlers.emplace(id, std::move(handler));
    return id;
}

void StoreHost::removeDrainHandler(int id)
{
    m_drainHandlers.erase(id);
}

void StoreHost::drain()
{
    // A handler may remove itself or others while running.
    const auto handlers = m_drainHandlers;
    // The loop walks the copy but looks each id up in the live map, so a handler removed by an
    // earlier one is skipped.
    for (const auto& [id, handler] : handlers)
        if (m_drainHandlers.count(id) && handler)
            handler();
}

// The caller must move its own pointer in, as a copy left behind would keep the count above zero
// until the deadline. The calling thread blocks meanwhile, looking every 2 ms for up to 5 seconds.
Result<void> StoreHost::release(std::shared_ptr<ModelContainer> old)
{
    if (!old)
        return success();
    const QString path = old->storePath();
    std::weak_ptr<ModelContainer> watch = old;
    old.reset();
    // Readers on workers hold the container for one read at a time; the
    // drain handlers have stopped new ones from starting.
    const QDeadlineTimer deadline(kReaderGraceMs);
    while (!watch.expired() && !deadline.hasExpired())
        QThread::msleep(2);
    if (watch.expired())
        return success();
    const QString error = QStringLiteral("the store \"%1\" is still in use (%2 holders left)").arg(path).arg(watch.use_count());
    logFailure(QStringLiteral("close the board store"), error);
    return failure(error);
}

Result<void> StoreHost::close()
{
    if (!m_container)
        return success();
    drain();
    m_closedPath = m_container->storePath();
    // The local pointer keeps the container alive while the handler and the signal's receivers let
    // go of its context.
    std::shared_ptr<ModelContainer> old = std::move(m_container);
    m_isFallback = false;
    if (m_contextHandler)
        m_contextHandler(nullptr);
    emit containerReplaced(nullptr);
    return release(std::move(old));
}

Result<void> StoreHost::reopen()
{
    // The open store's path comes first, then that of the last closed store, and the primary path
    // if neither is known.
    const QString path = m_container ? m_container->storePath()
                                     : (m_closedPath.isEmpty() ? m_locations.primary : m_closedPath);
    return swapTo(path);
}

Result<void> StoreHost::swapTo(const QString& path)
{
    // Open first: a store that cannot be opened leaves the board as it was.
    auto opened = openAt(path);
    if (!opened.ok()) {
        logFailure(QStringLiteral("open the board store \"%1\"").arg(path), opened.errorString());
        return opened.error();
    }
    drain();
    std::shared_ptr<ModelContainer> old = std::move(m_container);
    m_closedPath.clear();
    install(std::move(opened.value()), false);
    // An error here means the old container is still held; the new store is already in use by
    // then.
    return release(std::move(old));
}

} // namespace quorvane
