#pragma once

#include "viewmodels/menus/MenuModel.h"
#include "views/grid/SidebarCardActions.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <memory>

class QWidget;

namespace quorvane {

class AddFilesCommand;
class AppCommands;
class Application;
class BoardImports;
class CanvasLayoutTools;
class CardCloning;
class DialogFileChooser;
class ModalAlertRunner;
class QuorvaneViewModel;
class SaveFileDialogChooser;
class SoundEffectsService;
class WindowManager;
struct CanvasViewServices;

// The application's context menus and what they need beyond the board: the
// sidebar's menu (window commands), the grid's "Duplicate" and "Save As...",
// and the canvas background's "Add Files" and ghost mode.
class MenuWiring final : public QObject {
    Q_OBJECT
public:
    struct Services {
        QuorvaneViewModel* board = nullptr;    // required
        WindowManager* windows = nullptr;      // required
        BoardImports* imports = nullptr;       // required
        ModalAlertRunner* alerts = nullptr;    // required
        SoundEffectsService* sounds = nullptr;
        CanvasLayoutTools* layoutTools = nullptr;
        std::function<QString()> mediaFolder;  // required
        std::function<QWidget*()> dialogParent;
        std::function<void()> newNote;          // the sidebar menu's "New Note"
        std::function<quint64()> boardGeneration; // clones for a replaced board are dropped
    };

    explicit MenuWiring(Services services, QObject* parent = nullptr);
    ~MenuWiring() override;

    // The grid's "Duplicate": copies placed beside the canvas content.
    BoardCardActions::Duplicator duplicator();
    // The canvas background menu's "Add Files" at the clicked point and ghost mode.
    void completeCanvasServices(CanvasViewServices& services);
    // Shows the sidebar menu on a right click beside the cards of every root view.
    void attach(Application& shell);

    // The sidebar's menu, built from the window manager's state now.
    MenuEntries sidebarContextMenu();
    // The dock's background menu (dock badge, toolbar background), likewise.
    MenuEntries sidebarBackgroundMenu();

private:
    void addFilesAt(std::optional<QPointF> canvasPoint);
    MenuEntries sidebarMenu(bool background);

    Services m_services;
    std::unique_ptr<SaveFileDialogChooser> m_saveChooser;
    std::unique_ptr<CardCloning> m_cloning;
    std::unique_ptr<DialogFileChooser> m_fileChooser;
    std::unique_ptr<AddFilesCommand> m_addFiles;
    std::optional<QPointF> m_addFilesPoint;
    QPointer<AppCommands> m_commands;
};

} // namespace quorvane
