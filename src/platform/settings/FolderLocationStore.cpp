/*
 * Finds and saves a chosen folder through two settings keys, bookmark bytes and a plain path.
 * Loading tries the bookmark first and falls back to the path; since resolving fails for every
 * input here, the path decides the result.
 */
#include "platform/settings/FolderLocationStore.h"

#include "platform/Log.h"
#include "platform/settings/Defaults.h"

namespace quorvane {

std::optional<QString> FolderLocationStore::load() const
{
    if (const std::optional<QByteArray> bookmark = m_defaults->dataValue(m_keys.bookmark)) {
        const Result<QString> resolved = resolveBookmark(*bookmark, true);
        if (resolved.ok()) {
            m_defaults->set(m_keys.path, resolved.value());
            return resolved.value();
        }
        // A failed bookmark is only logged, so the stored path below still gets its chance.
        logFailure(m_keys.failureWhat, resolved.errorString());
    }
    const std::optional<QString> path = m_defaults->stringValue(m_keys.path);
    if (path && !path->isEmpty())
        return *path;
    return std::nullopt;
}

void FolderLocationStore::persist(const QString& folder) const
{
    m_defaults->set(m_keys.path, folder);
    // No bookmark can be made here, and one left from an earlier choice
    // would win over the path just stored.
    m_defaults->remove(m_keys.bookmark);
}

Result<QString> FolderLocationStore::resolveBookmark(const QByteArray& bookmark, bool refreshIfStale) const
{
    Q_UNUSED(refreshIfStale);
    // Both outcomes are failures; the split only gives empty bytes a message of their own.
    if (bookmark.isEmpty())
        return failure(QStringLiteral("the bookmark is empty"));
    return failure(QStringLiteral("folder bookmarks are not supported on this system"));
}

} // namespace quorvane
