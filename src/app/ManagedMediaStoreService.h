#pragma once

#include "viewmodels/services/ManagedMediaService.h"

namespace quorvane {

// The board's view of the managed media folder, backed by ManagedMediaStore.
class ManagedMediaStoreService final : public ManagedMediaService {
public:
    QString baseFolder() const override;
    Result<QString> storeMediaData(const QByteArray& data, const QString& extension, const QUuid& cardID) override;
    void removeMediaFile(const QString& path) override;

    // At launch, before anything can add a card: removes the managed files in
    // `mediaFolder` that no card of the store at `storePath` names, trashed
    // cards included (a file left by a crash between a card's removal and its
    // file's). Nothing goes when the store cannot be read, holds no card, or
    // a store moved aside by the crash-loop guard lies beside it (its cards
    // may still name files here). Returns the names removed.
    static QStringList removeFilesNoCardNames(const QString& storePath, const QString& mediaFolder);
    // At launch: removes the half-written media files a killed write left in
    // `mediaFolder` (a large edited picture's may be tens of megabytes).
    static QStringList removeLeftoverTemporaries(const QString& mediaFolder);
};

} // namespace quorvane
