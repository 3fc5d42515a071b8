#pragma once

#include "platform/Result.h"

#include <QString>

#include <optional>

namespace quorvane {

// Closes and reopens the live board store around a board swap. The
// application's store host implements it: closing drains the background
// readers and loaders, fences media writers and closes every connection;
// reopening opens the store in the data folder again and hands its context
// to the board, which then reloads.
class BoardStoreSwitcher {
public:
    virtual ~BoardStoreSwitcher() = default;
    // The folder that holds "Quorvane.store" and ".Quorvane_SUPPORT".
    virtual QString dataFolder() const = 0;
    virtual Result<void> closeStore() = 0;
    virtual Result<void> reopenStore() = 0;
};

// The modal file panels for board files (the ".qor" type only).
class BoardFilePanels {
public:
    virtual ~BoardFilePanels() = default;
    // A save panel that may create folders and shows the extension; none on cancel.
    virtual std::optional<QString> chooseSaveFile(const QString& startFolder, const QString& proposedName) = 0;
    // An open panel for one file, no folders; none on cancel.
    virtual std::optional<QString> chooseOpenFile(const QString& startFolder) = 0;
};

// The progress panel of board operations; it reads the board's progress
// properties itself.
class BoardProgressPanel {
public:
    virtual ~BoardProgressPanel() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
};

// The media caches a board switch quiets and empties.
class BoardCacheControl {
public:
    virtual ~BoardCacheControl() = default;
    // Cancels every job and drops results of jobs started on the old board.
    virtual void beginStoreTransition() = 0;
    virtual void endStoreTransition() = 0;
    // Empties the thumbnail, image and video caches (memory and disk).
    virtual void clearAll() = 0;
};

} // namespace quorvane
