#pragma once

#include "import/PasteboardSnapshot.h"

#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace quorvane {

class AddFilesCommand;
class CanvasLayoutTools;
class CardCloning;
class ClipboardPaste;
class FileChooser;
class FileImporter;
class ModalAlertRunner;
class QuorvaneViewModel;
class RemoteImport;
class SoundEffectsService;

// What turns outside content into cards for the shell's commands: the
// clipboard's paste and "Add Files...". One owner, so Ctrl+V, the menu and
// the chrome's button all reach the same import.
class BoardImports {
public:
    struct Services {
        QuorvaneViewModel* board = nullptr;
        ModalAlertRunner* alerts = nullptr;
        SoundEffectsService* sounds = nullptr;
        CanvasLayoutTools* layoutTools = nullptr;
        // The board generation now: results for a replaced board are dropped.
        std::function<quint64()> boardGeneration;
        std::function<QString()> mediaFolder;
        // None: the standard open dialog.
        FileChooser* chooser = nullptr;
        // Runs an import now, or once the board file operation under way has
        // ended (none: now).
        std::function<void(std::function<void()>)> whenBoardSettled;
    };

    explicit BoardImports(Services services);
    ~BoardImports();

    // Pastes what the system clipboard holds now; true when it gave cards
    // (or their import started).
    bool pasteFromClipboard();
    bool paste(const PasteboardSnapshot& snapshot, std::optional<QPointF> atCanvasPoint = std::nullopt);
    // "Add Files...": the dialog, then the import of the chosen files.
    bool addFiles(QWidget* parent = nullptr);
    // Cards from outside go to the board there is once an Open, New or Save
    // under way has ended: `add` runs now or in turn after it.
    void whenBoardSettled(std::function<void()> add);

    FileImporter& importer() { return *m_importer; }
    CardCloning& cloning() { return *m_cloning; }
    RemoteImport& remote() { return *m_remote; }

private:
    Services m_services;
    // A paste still waiting for the board when this goes makes nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<FileChooser> m_ownChooser;
    std::unique_ptr<CardCloning> m_cloning;
    std::unique_ptr<FileImporter> m_importer;
    std::unique_ptr<RemoteImport> m_remote;
    std::unique_ptr<ClipboardPaste> m_paste;
    std::unique_ptr<AddFilesCommand> m_addFiles;
};

} // namespace quorvane
