#pragma once

#include "views/canvas/CanvasView.h"
#include "views/canvas/CanvasWindowState.h"

#include <QPointer>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace quorvane {

class BoardImports;
class CanvasImageProvider;
class CanvasLayoutTools;
class Defaults;
class DropReceiver;
class QorCard;
class QuorvaneViewModel;
class ThumbnailCache;
class ThumbnailPassStarter;
class WindowManager;
class WindowSystem;

// What the canvas of canvas mode reaches in the running application: the
// shared caches for its images and the thumbnail pass, the board's layout
// tools, the clipboard, and the board's import for what is dropped on it.
// Lives as long as the application; each entry into canvas mode makes a new
// canvas from it.
class CanvasWiring {
public:
    using Cards = std::vector<std::shared_ptr<QorCard>>;

    struct Inputs {
        QuorvaneViewModel* board = nullptr;
        Defaults* settings = nullptr;
        CanvasImageProvider* images = nullptr;
        CanvasLayoutTools* layoutTools = nullptr;
        // Drops classify web addresses through its remote import.
        BoardImports* imports = nullptr;
        // The pre-building pass the canvas starts and shows; none: neither.
        ThumbnailCache* thumbnails = nullptr;
        std::function<quint64()> boardGeneration;
        std::function<QString()> mediaFolder;
        std::function<void()> leaveCanvas;
        std::function<void(const Cards&)> copyCards;
        // Ghost mode for the canvas's badges; none: not shown.
        WindowManager* windows = nullptr;
        // What a paste on the canvas reads; none: the system clipboard.
        std::function<PasteboardSnapshot()> clipboard;
        // Tells whether a compositor runs; none: the canvas window is see-through.
        WindowSystem* windowSystem = nullptr;
    };

    explicit CanvasWiring(Inputs inputs);
    ~CanvasWiring();

    CanvasViewServices services();
    // The canvas of canvas mode; `complete` adds what other wirings own
    // (the menus' commands, the folder explorer).
    CanvasView* makeCanvas(const std::function<void(CanvasViewServices&)>& complete = {}, QWidget* parent = nullptr);

    // Pastes what the clipboard holds at a canvas point; the identifiers of
    // the cards it inserted there and then, and of clones still being made
    // (files and web pages that arrive later select themselves when they
    // land).
    QSet<QUuid> pasteAt(QPointF canvasPoint);

private:
    Inputs m_inputs;
    std::unique_ptr<DropReceiver> m_drops;
    std::unique_ptr<CanvasWindowState> m_windowState;
    // Owned by the thumbnail cache.
    QPointer<ThumbnailPassStarter> m_passStarter;
};

} // namespace quorvane
