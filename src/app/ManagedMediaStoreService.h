#pragma once

#include "viewmodels/services/ManagedMediaService.h"

namespace quorvane {

// The board's view of the managed media folder, backed by ManagedMediaStore.
class ManagedMediaStoreService final : public ManagedMediaService {
public:
    QString baseFolder() const override;
    Result<QString> storeMediaData(const QByteArray& data, const QString& extension, const QUuid& cardID) override;
};

} // namespace quorvane
