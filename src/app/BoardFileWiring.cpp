/*
 * Connects the board-file operations to the running application: store, dialogs, progress panel
 * and media caches each get a thin adapter that forwards to an object owned elsewhere. The dialogs
 * run modally and give back a path, or nothing when cancelled. Around a store switch the cache
 * control opens a transition that a matching end call must close, while its drain handler cancels
 * queued reads whenever the host drains. The referenced services must outlive these adapters; only
 * the drain host is watched for its own destruction.
 */
#include "app/BoardFileWiring.h"

#include "media/images/ImageCache.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "media/video/VideoFrameProvider.h"
#include "media/video/VideoPlaybackRegistry.h"
#include "platform/store/StoreHost.h"
#include "viewmodels/services/WindowManagerService.h"
#include "viewmodels/boardfiles/BoardFileOperations.h"
#include "views/chrome/FileDialogCompletion.h"

#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace quorvane {

namespace {
const QString kBoardFilter = QStringLiteral("Quorvane Board (*.qor)");
}

QString StoreHostBoardSwitcher::dataFolder() const
{
    // The folder that holds the primary store file, not the file itself: /data/b/main.db would
    // give /data/b.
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

namespace {

std::optional<QString> runBoardDialog(QFileDialog& dialog)
{
    const int result = dialog.exec();
    // The open or save that follows runs at once: the key pressed next goes
    // to the sidebar, not to a completion list left over.
    closeCompletionList(dialog);
    // The list is tested before its first entry is read, since constFirst on an empty list is
    // undefined. Every way of choosing nothing ends as nullopt, so callers have one case to
    // handle.
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace

std::unique_ptr<QFileDialog> FileDialogBoardPanels::makeDialog(bool forSaving, const QString& title)
{
    auto dialog = std::make_unique<QFileDialog>(nullptr, title);
    dialog->setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setNameFilter(kBoardFilter);
    if (forSaving)
        dialog->setDefaultSuffix(QStringLiteral("qor"));
    // Application-modal and in front: the docked band and its bars stay on
    // top of ordinary windows and would otherwise cover the dialog.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The size has to be settled before centring, because the corner is worked out from it. An 800
    // by 600 frame on a free area of 1920 by 1080 at the origin lands at 560, 240.
    dialog->adjustSize();
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    // The pointer may lie on no known screen, and there may be no primary one either; then the
    // dialog keeps its default position.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = dialog->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        dialog->move(frame.topLeft());
    }
    return dialog;
}

std::optional<QString> FileDialogBoardPanels::chooseSaveFile(const QString& startFolder, const QString& proposedName)
{
    const std::unique_ptr<QFileDialog> dialog = makeDialog(true, QStringLiteral("Save Board"));
    dialog->setDirectory(startFolder);
    // Without a name, selecting the folder's own path would open its parent
    // with the folder's name typed in.
    if (!proposedName.isEmpty())
        dialog->selectFile(QDir(startFolder).filePath(proposedName));
    std::optional<QString> path = runBoardDialog(*dialog);
    // The default suffix covers only names typed without one. Here "plan.txt" becomes
    // "plan.txt.qor", while "plan.QOR" stays as it is because case is ignored.
    if (path && QFileInfo(*path).suffix().compare(QStringLiteral("qor"), Qt::CaseInsensitive) != 0)
        *path += QStringLiteral(".qor");
    return path;
}

std::optional<QString> FileDialogBoardPanels::chooseOpenFile(const QString& startFolder)
{
    const std::unique_ptr<QFileDialog> dialog = makeDialog(false, QStringLiteral("Open Board"));
    dialog->setDirectory(startFolder);
    return runBoardDialog(*dialog);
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

MediaBoardCacheControl::~MediaBoardCacheControl()
{
    // The handler captures this object, so it must not stay registered after it. A host that went
    // first has already cleared the QPointer.
    if (m_host)
        m_host->removeDrainHandler(m_drainID);
}

void MediaBoardCacheControl::drainOn(StoreHost& host)
{
    // One registration at a time: a second call leaves the earlier host before the stored id is
    // overwritten, as that id is needed to remove the handler.
    if (m_host)
        m_host->removeDrainHandler(m_drainID);
    m_host = &host;
    m_drainID = host.addDrainHandler([this] {
        m_thumbnails.cancelAllTasks();
        m_images.cancelAllTasks();
    });
}

// Must be paired with endStoreTransition, which closes the state opened in the thumbnail cache.
// The image cache has no such state: it is cancelled and emptied here once.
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

// Unlike a transition, this also drops the video frames and playback entries.
void MediaBoardCacheControl::clearAll()
{
    m_thumbnails.clearAll();
    m_images.removeAllObjects();
    m_videoFrames.removeAll();
    m_playback.removeAll();
}

// The operations are held by plain pointer and are not owned. Until setOperations has supplied
// them a path is dropped silently; hasOperations lets the caller find out first.
void BoardFileOperationsOpener::openBoardFile(const QString& path)
{
    if (m_operations)
        m_operations->loadDataFromFile(path);
}

} // namespace quorvane
