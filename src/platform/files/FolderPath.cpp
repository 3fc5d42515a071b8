/*
 * Makes a FolderPath from an absolute path, cleaning it first so that "/a/.." is refused as the
 * root.
 */
#include "platform/files/FolderPath.h"

#include <QDir>

namespace quorvane {

std::optional<FolderPath> FolderPath::from(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    const QString clean = QDir::cleanPath(path);
    if (clean == QLatin1String("/"))
        return std::nullopt;
    return FolderPath(clean);
}

} // namespace quorvane
