#include "app/ManagedMediaStoreService.h"

#include "media/store/ManagedMediaStore.h"
#include "models/BoardSchema.h"
#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/store/BackgroundContext.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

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

void ManagedMediaStoreService::removeMediaFile(const QString& path)
{
    ManagedMediaStore::deleteManagedFileIfNeeded(path);
}

QStringList ManagedMediaStoreService::removeFilesNoCardNames(const QString& storePath, const QString& mediaFolder)
{
    const QFileInfo store(storePath);
    if (!store.isFile() || !QFileInfo(mediaFolder).isDir())
        return {};
    const QString quarantined = store.fileName() + QStringLiteral(".crashed-*");
    if (!QDir(store.absolutePath()).entryList({quarantined}, QDir::AllEntries | QDir::Hidden | QDir::System).isEmpty())
        return {};

    // Names only, wherever a path points: a board opened from another
    // machine's file may name the same file under another folder.
    QSet<QString> named;
    qint64 cards = 0;
    const auto nameOf = [](const std::optional<QString>& path) {
        return path && !path->isEmpty() ? QFileInfo(*path).fileName() : QString();
    };
    BackgroundContext context(storePath, BoardSchema::schema());
    const auto read = context.fetchValues<QorCard>([&](const QorCard::Values& values) {
        ++cards;
        for (const QString& name : {nameOf(values.sourceFilePath), nameOf(values.originalLocalFilePath)}) {
            if (!name.isEmpty())
                named.insert(name);
        }
        return false;
    });
    if (!read.ok()) {
        logFailure(QStringLiteral("read which media files the cards name"), read.errorString());
        return {};
    }
    if (cards == 0)
        return {};
    const QStringList removed = ManagedMediaStore::removeFilesNotIn(mediaFolder, named);
    if (!removed.isEmpty())
        logInfo(QStringLiteral("Removed %1 media file(s) no card names: %2").arg(removed.size()).arg(removed.join(u' ')));
    return removed;
}

} // namespace quorvane
