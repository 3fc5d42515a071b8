/*
 * Forwards storing and deleting of media to ManagedMediaStore and adds two clean-up passes over a
 * media folder. The pass that compares files with the cards gives up at the first doubt about the
 * store, since a missing name would cost a file still in use. Both passes return what they removed
 * and log only if that is not empty.
 */
#include "app/ManagedMediaStoreService.h"

#include "media/store/ManagedMediaStore.h"
#include "models/CardMediaNames.h"
#include "platform/Log.h"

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
    // For a store called cards.db this looks for cards.db.crashed-* in the same folder. Hidden and
    // system entries and folders count too, so that no match is overlooked.
    if (!QDir(store.absolutePath()).entryList({quarantined}, QDir::AllEntries | QDir::Hidden | QDir::System).isEmpty())
        return {};

    const auto named = CardMediaNames::read(storePath);
    // A failed read says nothing about which files are in use, so it must not be treated as an
    // empty list of names.
    if (!named.ok()) {
        logFailure(QStringLiteral("read which media files the cards name"), named.errorString());
        return {};
    }
    // An empty board may be a store that read as empty: it removes nothing.
    if (named.value().cards == 0)
        return {};
    const QStringList removed = ManagedMediaStore::removeFilesNotIn(mediaFolder, named.value().fileNames);
    // The names go in with the last arg call, so a percent sign in a file name is not taken for a
    // placeholder.
    if (!removed.isEmpty())
        logInfo(QStringLiteral("Removed %1 media file(s) no card names: %2").arg(removed.size()).arg(removed.join(u' ')));
    return removed;
}

// Needs no card names, so it can run even when the store is missing or unreadable.
QStringList ManagedMediaStoreService::removeLeftoverTemporaries(const QString& mediaFolder)
{
    const QStringList removed = ManagedMediaStore::removeLeftoverTemporaries(mediaFolder);
    if (!removed.isEmpty())
        logInfo(QStringLiteral("Removed %1 unfinished media file(s): %2").arg(removed.size()).arg(removed.join(u' ')));
    return removed;
}

} // namespace quorvane
