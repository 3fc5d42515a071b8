#include "app/ManagedMediaStoreService.h"

#include "media/store/ManagedMediaStore.h"

namespace quorvane {

QString ManagedMediaStoreService::baseFolder() const
{
    return ManagedMediaStore::baseFolder();
}

Result<QString> ManagedMediaStoreService::storeMediaData(const QByteArray& data, const QString& extension,
                                                         const QUuid& cardID)
{
    return ManagedMediaStore::storeMediaData(data, extension, cardID);
}

} // namespace quorvane
