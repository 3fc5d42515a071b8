#include "app/BoardFileWiring.h"

#include "media/images/ImageCache.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "media/video/VideoFrameProvider.h"
#include "media/video/VideoPlaybackRegistry.h"
#include "platform/store/StoreHost.h"
#include "viewmodels/services/WindowManagerService.h"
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

void WindowManagerBoardProgress::show()
{
    m_windows.showSaveProgress();
}

void WindowManagerBoardProgress::hide()
{
    m_windows.hideSaveProgress();
}

MediaBoardCacheControl::MediaBoardCacheControl(ThumbnailCache& thumbnails, ImageCache& images,
                                               VideoFrameProvider& videoFrames, VideoPlaybackRegistry& playback)
    : m_thumbnails(thumbnails), m_images(images), m_videoFrames(videoFrames), m_playback(playback)
{
}

void MediaBoardCacheControl::beginStoreTransition()
{
    m_thumbnails.beginStoreTransition();
    m_images.cancelAllTasks();
    // Decoded images of the old board must not show on the new one's cards.
    m_images.removeAllObjects();
}

void MediaBoardCacheControl::endStoreTransition()
{
    m_thumbnails.endStoreTransition();
}

void MediaBoardCacheControl::clearAll()
{
    m_thumbnails.clearAll();
    m_images.removeAllObjects();
    m_videoFrames.removeAll();
    m_playback.removeAll();
}

void BoardFileOperationsOpener::openBoardFile(const QString& path)
{
    if (m_operations)
        m_operations->loadDataFromFile(path);
}

} // namespace quorvane
