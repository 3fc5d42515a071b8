#include "viewmodels/RemovedMediaFiles.h"

#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/store/ModelContext.h"
#include "platform/store/StoreUndoManager.h"
#include "viewmodels/history/MediaFileHold.h"
#include "viewmodels/services/ManagedMediaService.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace quorvane::RemovedMediaFiles {

void removeUnused(ManagedMediaService& media, ModelContext& context, const StoreUndoManager* undo)
{
    auto& removed = media.removedFiles();
    const auto stillWanted = [undo](const ManagedMediaService::RemovedFile& file) {
        return (undo && undo->couldPutBack(*file.card)) || MediaFileHold::isHeld(QFileInfo(file.path).fileName());
    };
    // Reading every card only pays when some file could go.
    if (std::all_of(removed.begin(), removed.end(), stillWanted))
        return;
    // The store itself, not a list of loaded cards that may have come up short.
    QSet<QUuid> present;
    QSet<QString> named;
    const auto nameOf = [](const std::optional<QString>& path) {
        return path && !path->isEmpty() ? QFileInfo(*path).fileName() : QString();
    };
    FetchDescriptor<QorCard> everyCard;
    everyCard.predicate = [&](const QorCard& card) {
        present.insert(card.id());
        for (const QString& name : {nameOf(card.sourceFilePath()), nameOf(card.originalLocalFilePath())}) {
            if (!name.isEmpty())
                named.insert(name);
        }
        return false;
    };
    if (const auto read = context.fetch(everyCard); !read.ok()) {
        logFailure(QStringLiteral("read which media files the cards name"), read.errorString());
        return; // tried again after the next save
    }
    std::vector<ManagedMediaService::RemovedFile> waiting;
    for (auto& file : removed) {
        const QString name = QFileInfo(file.path).fileName();
        if (present.contains(file.card->id()) || named.contains(name))
            continue; // back on the board, or another card's file as well
        if (stillWanted(file)) {
            waiting.push_back(std::move(file));
            continue;
        }
        media.removeMediaFile(file.path);
    }
    removed = std::move(waiting);
}

} // namespace quorvane::RemovedMediaFiles
