#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

namespace quorvane {

// A folder row dragged in the explorer. Serialized as {"folderID":7}.
class ExplorerFolderDragPayload {
public:
    static const QString contentType; // "app.quorvane.explorer-folder-drag"

    explicit ExplorerFolderDragPayload(qint64 folderID = 0) : m_folderID(folderID) {}

    qint64 folderID() const { return m_folderID; }

    QByteArray encoded() const;
    // Fails on anything but a JSON object whose "folderID" is an integer.
    static Result<ExplorerFolderDragPayload> decode(const QByteArray& data);

    bool operator==(const ExplorerFolderDragPayload&) const = default;

private:
    qint64 m_folderID = 0;
};

} // namespace quorvane
