#include "app/BoardFileWiring.h"

#include "platform/store/StoreHost.h"
#include "viewmodels/boardfiles/BoardFileOperations.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace quorvane {

namespace {
const QString kBoardFilter = QStringLiteral("Quorvane Board (*.qor)");
}

QString StoreHostBoardSwitcher::dataFolder() const
{
    return QFileInfo(m_host.locations().primary).absolutePath();
}

Result<void> StoreHostBoardSwitcher::closeStore()
{
    return m_host.close();
}

Result<void> StoreHostBoardSwitcher::reopenStore()
{
    return m_host.reopen();
}

std::optional<QString> FileDialogBoardPanels::chooseSaveFile(const QString& startFolder, const QString& proposedName)
{
    QString path = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Save Board"),
                                                QDir(startFolder).filePath(proposedName), kBoardFilter);
    if (path.isEmpty())
        return std::nullopt;
    if (QFileInfo(path).suffix().compare(QStringLiteral("qor"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".qor");
    return path;
}

std::optional<QString> FileDialogBoardPanels::chooseOpenFile(const QString& startFolder)
{
    const QString path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Open Board"), startFolder, kBoardFilter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

void BoardFileOperationsOpener::openBoardFile(const QString& path)
{
    if (m_operations)
        m_operations->loadDataFromFile(path);
}

} // namespace quorvane
