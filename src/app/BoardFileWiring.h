#pragma once

#include "app/BoardFileOpener.h"
#include "viewmodels/boardfiles/BoardFileServices.h"

#include <QPointer>

#include <memory>

class QFileDialog;

namespace quorvane {

class BoardFileOperations;
class ImageCache;
class StoreHost;
class ThumbnailCache;
class VideoFrameProvider;
class VideoPlaybackRegistry;
class WindowManagerService;

// The board-file operations' store switch, carried out by the store host:
// closing drains the background readers and releases the container,
// reopening opens the store again and hands its context to the board.
class StoreHostBoardSwitcher final : public BoardStoreSwitcher {
public:
    explicit StoreHostBoardSwitcher(StoreHost& host) : m_host(host) {}
    QString dataFolder() const override;
    Result<void> closeStore() override;
    Result<void> reopenStore() override;

private:
    StoreHost& m_host;
};

// The board files' save and open panels: the ".qor" type only.
class FileDialogBoardPanels final : public BoardFilePanels {
public:
    std::optional<QString> chooseSaveFile(const QString& startFolder, const QString& proposedName) override;
    std::optional<QString> chooseOpenFile(const QString& startFolder) override;

    // Modal, in front of the docked band, centred on the pointer's screen.
    static std::unique_ptr<QFileDialog> makeDialog(bool forSaving, const QString& title);
};

// The window manager's progress panel for Save, Open and New.
class WindowManagerBoardProgress final : public BoardProgressPanel {
public:
    explicit WindowManagerBoardProgress(WindowManagerService& windows) : m_windows(windows) {}
    void show() override;
    void hide() override;

private:
    WindowManagerService& m_windows;
};

// The media caches across a board switch: work started on the old board is
// cancelled and its late results dropped; what the old board cached goes.
class MediaBoardCacheControl final : public BoardCacheControl {
public:
    MediaBoardCacheControl(ThumbnailCache& thumbnails, ImageCache& images, VideoFrameProvider& videoFrames,
                           VideoPlaybackRegistry& playback);
    ~MediaBoardCacheControl() override;
    // Whenever `host` closes or replaces its store, queued reads of the old
    // one are cancelled first, so none starts on a store being closed.
    void drainOn(StoreHost& host);
    void beginStoreTransition() override;
    void endStoreTransition() override;
    void clearAll() override;

private:
    ThumbnailCache& m_thumbnails;
    ImageCache& m_images;
    VideoFrameProvider& m_videoFrames;
    VideoPlaybackRegistry& m_playback;
    QPointer<StoreHost> m_host;
    int m_drainID = 0;
};

// A board file from the command line or a second start goes to the open path.
// (Made before the operations exist: they need the application's store.)
class BoardFileOperationsOpener final : public BoardFileOpener {
public:
    void setOperations(BoardFileOperations* operations) { m_operations = operations; }
    bool hasOperations() const { return m_operations != nullptr; }
    void openBoardFile(const QString& path) override;

private:
    BoardFileOperations* m_operations = nullptr;
};

} // namespace quorvane
