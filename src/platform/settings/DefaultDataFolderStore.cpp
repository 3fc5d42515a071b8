#include "platform/settings/DefaultDataFolderStore.h"

#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/settings/FolderLocationStore.h"

namespace quorvane {
namespace {

FolderLocationStore defaultDataFolderLocation(Defaults& defaults)
{
    return FolderLocationStore(defaults, {SettingsKeys::defaultDataFolder, SettingsKeys::defaultDataFolderBookmark,
                                          QStringLiteral("restore default data folder bookmark")});
}

} // namespace

DefaultDataFolderStore::DefaultDataFolderStore(Defaults& defaults) : m_defaults(&defaults) {}

DefaultDataFolderStore::DefaultDataFolderStore() : m_defaults(&Defaults::standard()) {}

std::optional<QString> DefaultDataFolderStore::loadPersistedDefaultFolderURL() const
{
    return defaultDataFolderLocation(*m_defaults).load();
}

void DefaultDataFolderStore::persistDefaultFolderURL(const QString& folder) const
{
    defaultDataFolderLocation(*m_defaults).persist(folder);
}

Result<QString> DefaultDataFolderStore::resolveBookmarkURL(const QByteArray& bookmark, bool refreshIfStale) const
{
    return defaultDataFolderLocation(*m_defaults).resolveBookmark(bookmark, refreshIfStale);
}

} // namespace quorvane
