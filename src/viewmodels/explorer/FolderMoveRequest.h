#pragma once

#include <QSet>
#include <QUuid>

namespace quorvane {

// A pending "Move to Folder" request. Every request gets a new id, so
// presenting the same cards twice gives two different requests.
struct FolderMoveRequest {
    QUuid id;
    QSet<QUuid> cardIDs;

    explicit FolderMoveRequest(QSet<QUuid> cards) : id(QUuid::createUuid()), cardIDs(std::move(cards)) {}

    bool operator==(const FolderMoveRequest& other) const
    {
        return id == other.id && cardIDs == other.cardIDs;
    }
};

} // namespace quorvane
