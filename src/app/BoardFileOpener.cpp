/*
 * Answers a request to open a board file with a log line naming its path.
 */
#include "app/BoardFileOpener.h"

#include "platform/Log.h"

namespace quorvane {

void NotYetBoardFileOpener::openBoardFile(const QString& path)
{
    logInfo(QStringLiteral("Opening board files is not built yet; \"%1\" was not opened").arg(path));
}

} // namespace quorvane
