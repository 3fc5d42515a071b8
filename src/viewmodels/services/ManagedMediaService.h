#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <memory>
#include <vector>

namespace quorvane {

class QorCard;

// What the board needs of the managed media folder: re-creating a removed
// card writes its media file back there, and a card removed for good takes
// its file with it.
class ManagedMediaService {
public:
    virtual ~ManagedMediaService() = default;
    // The folder; empty when there is none.
    virtual QString baseFolder() const = 0;
    // Writes "<UUID>.<extension>" atomically and returns its path; unsafe
    // extensions are refused.
    virtual Result<QString> storeMediaData(const QByteArray& data, const QString& extension, const QUuid& cardID) = 0;
    // Removes a file of the folder that nothing can name any more; a path
    // outside the folder is left alone (so is every file, by default).
    virtual void removeMediaFile(const QString& path) { (void)path; }

    // Files of cards removed for good, kept here until a later save finds that
    // no card names them and nothing can bring their card back
    // (RemovedMediaFiles::removeUnused), as the thumbnail cache keeps such
    // cards' thumbnails until the save.
    struct RemovedFile {
        std::shared_ptr<QorCard> card;
        QString path;
    };
    std::vector<RemovedFile>& removedFiles() { return m_removedFiles; }

private:
    std::vector<RemovedFile> m_removedFiles;
};

} // namespace quorvane
