/*
 * Builds a folder in memory by passing the caller's values through the setters named in the field
 * list.
 */
#include "models/ExplorerFolder.h"

namespace quorvane {

std::shared_ptr<ExplorerFolder> ExplorerFolder::create(qint64 numericID, QString name, QString colorHex,
                                                       QString iconName, std::optional<qint64> parentFolderID,
                                                       qint64 orderIndex)
{
    // Construction already supplies a fresh UUID and the current UTC dates, so none of them is a
    // parameter.
    auto folder = std::make_shared<ExplorerFolder>();
    folder->setNumericID(numericID);
    folder->setName(std::move(name));
    folder->setColorHex(std::move(colorHex));
    folder->setIconName(std::move(iconName));
    folder->setParentFolderID(parentFolderID);
    folder->setOrderIndex(orderIndex);
    return folder;
}

} // namespace quorvane
