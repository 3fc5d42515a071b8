#pragma once

#include "app/BoardFileOpener.h"
#include "viewmodels/boardfiles/BoardFileServices.h"

#include <memory>

class QFileDialog;

namespace quorvane {

class BoardFileOperations;
class StoreHost;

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

// A board file from the command line or a second start goes to the open path.
// (Made before the operations exist: they need the application's store.)
class BoardFileOperationsOpener final : public BoardFileOpener {
public:
    void setOperations(BoardFileOperations* operations) { m_operations = operations; }
    void openBoardFile(const QString& path) override;

private:
    BoardFileOperations* m_operations = nullptr;
};

} // namespace quorvane
