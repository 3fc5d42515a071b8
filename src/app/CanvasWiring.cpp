/*
 * Assembles what a canvas needs from the application's long-lived objects and creates canvases
 * from it. The services are mostly callbacks; those for presenting, drops and the thumbnail pass
 * hold guarded pointers, so they do nothing harmful once their target is gone. Drops wait for a
 * settled board and then reach the drop receiver, while a paste goes through the shared import and
 * is compared before and after to learn which cards it made. The thumbnail starter is made on
 * first use and shared by later canvases.
 */
#include "app/CanvasWiring.h"

#include "app/BoardImports.h"
#include "import/DropReceiver.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "media/thumbnails/ThumbnailPassStarter.h"
#include "models/QorCard.h"
#include "viewmodels/QuorvaneViewModel.h"

#include "platform/x11/WindowSystem.h"
#include "views/players/MediaBackendWarmUp.h"
#include "windows/WindowManager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

namespace quorvane {

namespace {

// Gives the canvas a read-only view of the window manager's ghost state and passes its change
// signal on. Without a window system the canvas counts as see-through; with one, a compositor has
// to be running.
class WindowManagerCanvasState final : public CanvasWindowState {
public:
    WindowManagerCanvasState(WindowManager& windows, WindowSystem* system) : m_windows(windows), m_system(system)
    {
        connect(&windows, &WindowManager::changed, this, &CanvasWindowState::changed);
    }
    bool isGhostMode() const override { return m_windows.isGhostMode(); }
    bool showsGhostIndicator() const override { return m_windows.showGhostIndicator(); }
    bool isSeeThrough() const override { return !m_system || m_system->hasCompositor(); }

private:
    WindowManager& m_windows;
    WindowSystem* m_system = nullptr;
};

PasteboardSnapshot systemClipboard()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // With no clipboard data an empty snapshot goes on, so the paste itself decides that there is
    // nothing to make.
    return data ? PasteboardSnapshot::take(*data) : PasteboardSnapshot();
}

QSet<QUuid> canvasCardIDs(const QuorvaneViewModel& board)
{
    QSet<QUuid> ids;
    for (const auto& card : board.canvasCards())
        ids.insert(card->id());
    return ids;
}

} // namespace

CanvasWiring::CanvasWiring(Inputs inputs)
    : m_inputs(std::move(inputs))
{
    Q_ASSERT(m_inputs.board && m_inputs.imports && m_inputs.boardGeneration && m_inputs.mediaFolder);
    // The receiver works with the remote importer owned by the imports, which therefore have to
    // outlive this object.
    m_drops = std::make_unique<DropReceiver>(m_inputs.imports->remote(), m_inputs.boardGeneration,
                                             m_inputs.mediaFolder);
    if (m_inputs.windows)
        m_windowState = std::make_unique<WindowManagerCanvasState>(*m_inputs.windows, m_inputs.windowSystem);
    // Filled in once here, so pasteAt can call it without testing for an empty function.
    if (!m_inputs.clipboard)
        m_inputs.clipboard = systemClipboard;
}

CanvasWiring::~CanvasWiring() = default;

CanvasViewServices CanvasWiring::services()
{
    CanvasViewServices canvas;
    canvas.settings = m_inputs.settings;
    canvas.images = m_inputs.images;
    canvas.layoutTools = m_inputs.layoutTools;
    canvas.leaveCanvas = m_inputs.leaveCanvas;
    canvas.copyCards = m_inputs.copyCards;
    // Lent, not given: the state stays owned by the wiring, and is null when there is no window
    // manager.
    canvas.window = m_windowState.get();
    if (m_inputs.windows) {
        QPointer<WindowManager> windows(m_inputs.windows);
        canvas.presentCards = [windows](const std::vector<QUuid>& ids) {
            if (windows && !ids.empty())
                windows->presentPresentation(QList<QUuid>(ids.begin(), ids.end()), std::nullopt);
        };
    }
    canvas.pasteAt = [this](QPointF canvasPoint) { return pasteAt(canvasPoint); };
    canvas.prepareVideoPlayback = [] { MediaBackendWarmUp::start(); };
    // A canvas may outlive the wiring at shutdown: a late drop then makes nothing.
    QPointer<DropReceiver> drops(m_drops.get());
    BoardImports* imports = m_inputs.imports;
    // The completion callback is called even when the receiver has gone, with no cards, so the
    // canvas is not left waiting for an answer. It is moved into the queued import because that
    // may run after the drop has returned.
    canvas.createDroppedCards = [drops, imports](const PasteboardSnapshot& snapshot, std::function<void(Cards)> done) {
        // A drop during an Open or New goes to the board there is after it.
        imports->whenBoardSettled([drops, snapshot, done = std::move(done)]() mutable {
            if (drops)
                drops->createCards(snapshot, std::move(done));
            else
                done({});
        });
    };
    if (ThumbnailCache* cache = m_inputs.thumbnails) {
        canvas.thumbnailProgress = cache;
        // One for the cache's life: a canvas made again restarts the same list.
        if (!m_passStarter) {
            QPointer<ThumbnailCache> guard(cache);
            // The cache is the parent and deletes the starter; the QPointer member then turns
            // null, which is also what the test above relies on to make just one.
            m_passStarter = new ThumbnailPassStarter(
                [guard](ThumbnailCache::PassCards cards) {
                    if (guard)
                        guard->startPass(std::move(cards));
                },
                cache);
            // A start the cache refused meanwhile is made again with the cards of now.
            QuorvaneViewModel* board = m_inputs.board;
            // The starter is the connection's context, so the connection ends with it. The cards
            // are read from the board when the signal comes, not captured now.
            QObject::connect(cache, &ThumbnailCache::passRestartWanted, m_passStarter,
                             [starter = m_passStarter.data(), board] { starter->restart(board->canvasCards()); });
        }
        QPointer<ThumbnailPassStarter> starter(m_passStarter);
        canvas.restartThumbnailPass = [starter](const Cards& cards) {
            if (starter)
                starter->restart(cards);
        };
    }
    return canvas;
}

// Finds the new cards by difference. With A and B on the board and C still being cloned, a paste
// that inserts D and starts clone E gives {D} and {E}, so {D, E} is returned. A paste put off
// until the board settles has inserted nothing yet and gives an empty set.
QSet<QUuid> CanvasWiring::pasteAt(QPointF canvasPoint)
{
    // Everything on the main thread: what appears during the call is the
    // paste's own, never a background import's.
    const QSet<QUuid> before = canvasCardIDs(*m_inputs.board);
    // Taken before the paste as well, or clones from an earlier paste would be counted as this
    // one's.
    const QSet<QUuid> arrivingBefore = m_inputs.imports->cloning().arrivingIDs();
    if (!m_inputs.imports->paste(m_inputs.clipboard(), canvasPoint))
        return {};
    QSet<QUuid> inserted = canvasCardIDs(*m_inputs.board);
    inserted.subtract(before);
    // Pasted card references are cloned on a worker and land later.
    QSet<QUuid> arriving = m_inputs.imports->cloning().arrivingIDs();
    arriving.subtract(arrivingBefore);
    return inserted.unite(arriving);
}

// The additions run after the standard services are filled in, so they can also replace one, and
// before the canvas is built from them. The caller gets a plain pointer: the parent owns the
// canvas, or the caller does when there is none.
CanvasView* CanvasWiring::makeCanvas(const std::function<void(CanvasViewServices&)>& complete, QWidget* parent)
{
    CanvasViewServices canvas = services();
    if (complete)
        complete(canvas);
    auto* view = new CanvasView(*m_inputs.board, m_inputs.board->canvasState(), canvas, parent);
    view->frameCardsWhenFirstShown();
    return view;
}

} // namespace quorvane
