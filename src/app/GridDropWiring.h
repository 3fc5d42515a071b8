#pragma once

#include <functional>
#include <memory>

class QString;

namespace quorvane {

class DropReceiver;
class QuorvaneViewModel;
class RemoteImport;
class SidebarGridView;
class SoundEffectsService;
class WindowManager;

// Drops on the sidebar grid in the running application: the window
// manager's dock and board-file overlay, the board's drop intake (files,
// images, web addresses, text) and board files opened through the shell.
class GridDropWiring {
public:
    struct Services {
        QuorvaneViewModel* board = nullptr;
        WindowManager* windows = nullptr;
        RemoteImport* remote = nullptr;
        SoundEffectsService* sounds = nullptr;
        // Cards made for a board replaced meanwhile are dropped.
        std::function<quint64()> boardGeneration;
        std::function<QString()> mediaFolder;
        std::function<void(const QString&)> openBoardFile;
        // Runs a drop's import now, or once the board file operation under way has ended.
        std::function<void(std::function<void()>)> whenBoardSettled;
    };

    explicit GridDropWiring(Services services);
    ~GridDropWiring();

    // Makes the grid a drop target (the target lives as long as the grid).
    void attach(SidebarGridView& grid);

private:
    Services m_services;
    std::unique_ptr<DropReceiver> m_receiver;
};

} // namespace quorvane
