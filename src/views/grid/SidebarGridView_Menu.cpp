#include "views/grid/SidebarGridView.h"

#include "models/QorCard.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/grid/CardViewEnvironment.h"
#include "views/grid/SidebarCardActions.h"

#include <QMenu>

namespace quorvane {

std::unique_ptr<QMenu> SidebarGridView::buildContextMenu(const CardPtr& card)
{
    auto menu = std::make_unique<QMenu>();
    if (m_board.explorerTarget().kind() == ExplorerTarget::Kind::trash) {
        menu->addAction(QStringLiteral("Restore"), [this, card] { m_actions.restoreFromTrash({card}); });
        return menu;
    }
    CardList targets;
    if (m_selection.selected().size() > 1 && m_selection.contains(card->id())) {
        for (const CardPtr& shown : m_displayCards) {
            if (m_selection.contains(shown->id()))
                targets.push_back(shown);
        }
    } else {
        targets.push_back(card);
    }
    const bool allPinned = std::all_of(targets.begin(), targets.end(), [](const CardPtr& c) { return c->isPinned(); });
    menu->addAction(allPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"),
                    [this, targets] { m_actions.togglePinned(targets); });
    menu->addSeparator();
    QAction* rename = menu->addAction(QStringLiteral("Rename"), [this, card] { m_actions.rename(card->id()); });
    rename->setEnabled(targets.size() == 1);
    menu->addAction(QStringLiteral("Copy"), [this, targets] { m_actions.copy(targets); });
    menu->addAction(QStringLiteral("Move to Folder"), [this, targets] {
        QSet<QUuid> ids;
        for (const CardPtr& target : targets)
            ids.insert(target->id());
        m_actions.moveToFolder(ids);
    });
    QAction* remove = menu->addAction(QStringLiteral("Delete"), [this, card] {
        handleDelete(m_selection.selected().size() > 1 && m_selection.contains(card->id()) ? nullptr : card);
    });
    Q_UNUSED(remove);
    return menu;
}

} // namespace quorvane
