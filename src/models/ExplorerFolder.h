/*
 * Declares the folder record of the explorer. One macro lists the fields with their setters, types
 * and defaults, and the class hands that list to QV_RECORD_BODY. The tree is held by numbers
 * rather than pointers, so finding a parent means looking up its numericID.
 */
#pragma once

#include "platform/store/RecordMacros.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace quorvane {

// One folder of the explorer's tree. Cards and child folders name it by
// `numericID`; a top-level folder has no `parentFolderID`.
#define EXPLORERFOLDER_FIELDS(X)                                                                   \
    X(id, setId, QUuid, QUuid::createUuid(), "", Plain)                                            \
    X(numericID, setNumericID, qint64, 0, "", Plain)                                               \
    X(name, setName, QString, QString(), "", Plain)                                                \
    X(colorHex, setColorHex, QString, QString(), "", Plain)                                        \
    X(iconName, setIconName, QString, QString(), "", Plain)                                        \
    X(parentFolderID, setParentFolderID, std::optional<qint64>, std::nullopt, "", Plain)           \
    X(orderIndex, setOrderIndex, qint64, 0, "", Plain)                                             \
    X(createdAt, setCreatedAt, QDateTime, QDateTime::currentDateTimeUtc(), "", Plain)              \
    X(updatedAt, setUpdatedAt, QDateTime, QDateTime::currentDateTimeUtc(), "", Plain)

class ExplorerFolder : public Record {
    QV_RECORD_BODY(ExplorerFolder, EXPLORERFOLDER_FIELDS)

public:
    // Leaves numericID and orderIndex at 0 and the texts empty; create() fills them in one step.
    ExplorerFolder() = default;
    // Pass std::nullopt as parentFolderID for a top-level folder; a number, 0 included, names a
    // parent.
    static std::shared_ptr<ExplorerFolder> create(qint64 numericID, QString name, QString colorHex,
                                                  QString iconName, std::optional<qint64> parentFolderID,
                                                  qint64 orderIndex);
};

using ExplorerFolderPtr = std::shared_ptr<ExplorerFolder>;

} // namespace quorvane
