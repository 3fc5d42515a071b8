/*
 * Remembers the default data folder by building a FolderLocationStore over its settings key and
 * bookmark key for each call and handing the load or persist on to it. The class keeps just a
 * pointer to the Defaults object, which must therefore outlive it.
 */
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

std::optional<QString> DefaultDataFolderStore::loadPersistedDefaultFolderURL() const
{
    return defaultDataFolderLocation(*m_defaults).load();
}

void DefaultDataFolderStore::persistDefaultFolderURL(const QString& folder) const
{
    defaultDataFolderLocation(*m_defaults).persist(folder);
}

} // namespace quorvane
