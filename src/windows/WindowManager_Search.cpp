// The sidebar search: draft, applied query and its notification.
#include "windows/WindowManager.h"

#include "platform/notifications/NotificationNames.h"

namespace quorvane {

// Keeps the typed draft apart from the applied query; applying copies the draft over, syncing
// copies it back. A notification goes out only when the applied text really changes and
// notifications are not suppressed.
void WindowManager::setSidebarSearchQuery(const QString& text)
{
    const bool changedValue = text != m_sidebarSearchQuery;
    publish(m_sidebarSearchQuery, text);
    if (!changedValue || m_suppressSidebarSearchQueryNotifications)
        return;
    m_deps.notifications->post(NotificationNames::sidebarSearchQueryDidChange, this,
                               QVariantMap{{QStringLiteral("query"), text}});
}

bool WindowManager::hasSidebarSearchQuery() const
{
    // A query of blanks only counts as none, though it is stored untrimmed.
    return !m_sidebarSearchQuery.trimmed().isEmpty();
}

void WindowManager::syncSidebarSearchDraftWithAppliedQuery()
{
    setSidebarSearchDraftQuery(m_sidebarSearchQuery);
}

void WindowManager::applySidebarSearchDraft()
{
    setSidebarSearchQuery(m_sidebarSearchDraftQuery);
}

void WindowManager::resetSidebarSearch(bool notify)
{
    setSidebarSearchDraftQuery(QString());
    const bool before = m_suppressSidebarSearchQueryNotifications;
    // A silent reset still publishes the emptied query; only the notification is held back.
    if (!notify)
        m_suppressSidebarSearchQueryNotifications = true;
    setSidebarSearchQuery(QString());
    m_suppressSidebarSearchQueryNotifications = notify ? before : false;
}

} // namespace quorvane
