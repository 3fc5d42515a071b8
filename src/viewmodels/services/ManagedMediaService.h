#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

namespace quorvane {

// What the board needs of the managed media folder: re-creating a removed
// card writes its media file back there.
class ManagedMediaService {
public:
    virtual ~ManagedMediaService() = default;
    // The folder; empty when there is none.
    virtual QString baseFolder() const = 0;
    // Writes "<UUID>.<extension>" atomically and returns its path; unsafe
    // extensions are refused.
    virtual Result<QString> storeMediaData(const QByteArray& data, const QString& extension, const QUuid& cardID) = 0;
};

} // namespace quorvane
