/*
 * Connects a sidebar grid's drop target to the window manager, the board and the import code
 * through a set of callbacks. A drop's content goes through createCards to the DropReceiver made
 * in the constructor, at once or when whenBoardSettled runs it, and the cards come back through
 * done. The callbacks hold guarded pointers and copies rather than this object, since the target
 * lives as long as the grid and may outlast it.
 */
#include "app/GridDropWiring.h"

#include "import/DropReceiver.h"
#include "import/PasteboardSnapshot.h"
#include "views/grid/SidebarGridDropTarget.h"
#include "views/grid/SidebarGridView.h"
#include "windows/FloatingWindow.h"
#include "windows/WindowManager.h"

#include <QPointer>

namespace quorvane {

GridDropWiring::GridDropWiring(Services services)
    : m_services(std::move(services)),
      m_receiver(std::make_unique<DropReceiver>(*m_services.remote, m_services.boardGeneration, m_services.mediaFolder))
{
}

GridDropWiring::~GridDropWiring() = default;

void GridDropWiring::attach(SidebarGridView& grid)
{
    // Once the window manager is gone, the queries answer false or no frame and the setters do
    // nothing.
    QPointer<WindowManager> windows(m_services.windows);
    SidebarGridDropTarget::Host host;
    host.isDockCollapsed = [windows] {
        return windows && windows->sidebarMode() == SidebarMode::Dock && windows->isDockCollapsed();
    };
    host.setDockDragHover = [windows](bool hovering) {
        if (windows)
            windows->setDockDragHover(hovering);
    };
    host.setQorDropTarget = [windows](bool value) {
        if (windows && windows->isQorDropTarget() != value)
            windows->setQorDropTarget(value);
    };
    host.hasExternalDragPayload = [windows] { return windows && windows->hasExternalDragPayload(); };
    host.mainWindowFrame = [windows]() -> std::optional<QRect> {
        if (!windows || !windows->mainWindow())
            return std::nullopt;
        return windows->mainWindow()->frameGeometry();
    };
    host.openBoardFile = m_services.openBoardFile;
    QPointer<DropReceiver> receiver(m_receiver.get());
    const auto whenSettled = m_services.whenBoardSettled;
    host.createCards = [receiver, whenSettled](const PasteboardSnapshot& item,
                                               std::function<void(SidebarGridDropTarget::Cards)> done) {
        // Meant for a single run, since done is moved out of it. If the receiver is gone by then,
        // done is still called, with an empty result.
        auto create = [receiver, item, done = std::move(done)]() mutable {
            if (receiver)
                receiver->createCards(item, std::move(done));
            else
                done({});
        };
        if (whenSettled)
            whenSettled(std::move(create));
        else
            create();
    };
    host.sounds = m_services.sounds;
    new SidebarGridDropTarget(grid, *m_services.board, std::move(host));
}

} // namespace quorvane
