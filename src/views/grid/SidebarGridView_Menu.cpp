/*
 * Builds the context menu for a right-clicked card. The click is first resolved to target cards,
 * either the shown part of the selection or the clicked card alone, and the trash gets its own
 * short menu. Otherwise the targets decide what a configuration offers, and its callbacks carry
 * out the choice through the view's actions, the card openers or the environment. Some callbacks
 * keep the targets found while building; others find them again when chosen. Many hold the view's
 * pointer, so the view must outlive any use of them.
 */
#include "views/grid/SidebarGridView.h"

#include "models/QorCard.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/menus/SidebarCardMenu.h"
#include "views/grid/CardOpeners.h"
#include "views/grid/CardViewEnvironment.h"
#include "views/grid/SidebarCardActions.h"
#include "views/menus/MenuPresenter.h"

#include <QDesktopServices>
#include <QMenu>
#include <QProcess>

#include <algorithm>

namespace quorvane {

std::unique_ptr<QMenu> SidebarGridView::buildContextMenu(const CardPtr& card)
{
    // A right click on a card of a larger selection acts on the whole shown
    // selection; on any other card, on that card alone.
    const bool onSelection = m_selection.selected().size() > 1 && m_selection.contains(card->id());
    // Actions that take a card outside the selection select it first.
    auto selectAloneUnlessOnSelection = [this, card, onSelection] {
        if (!onSelection)
            applyOutcome(m_selection.selectAlone(card->id()));
    };
    // Whether the click was on the selection is fixed at build time, but its members are read at
    // each call. Targets follow display order, not the order of selecting, and selected cards that
    // are not shown are left out.
    auto targetsNow = [this, card, onSelection] {
        CardList targets;
        if (onSelection) {
            for (const CardPtr& shown : m_displayCards) {
                if (m_selection.contains(shown->id()))
                    targets.push_back(shown);
            }
        }
        // Keeps the list from ever being empty, which the call to front() below relies on, even if
        // the selection has changed by the time an action runs.
        if (targets.empty())
            targets.push_back(card);
        return targets;
    };
    if (m_board.explorerTarget().kind() == ExplorerTarget::Kind::trash) {
        return MenuPresenter::build(SidebarCardMenu::trashMenu([this, targetsNow, selectAloneUnlessOnSelection] {
            selectAloneUnlessOnSelection();
            m_actions.restoreFromTrash(targetsNow());
        }));
    }
    const CardList targets = targetsNow();
    // The first target in display order, which in a larger selection need not be the card that was
    // clicked.
    const CardPtr primary = targets.front();
    const std::optional<QUrl> primaryFile = CardOpeners::fileURL(*primary);

    SidebarCardMenuConfiguration config;
    config.supportsSaveAs = targets.size() == 1;
    config.canRename = targets.size() == 1;
    config.hasContextFileURL = primaryFile.has_value();
    // One revealable target is enough to offer the entry; the callback skips the others.
    config.canRevealInFinder = std::any_of(targets.begin(), targets.end(), [](const CardPtr& c) {
        return CardOpeners::revealableFile(*c).has_value();
    });
    std::vector<CardOpeners::ShareItem> shareItems;
    for (const CardPtr& target : targets) {
        if (auto item = CardOpeners::shareItem(*target))
            shareItems.push_back(*item);
    }
    config.canShare = !shareItems.empty();
    std::vector<bool> pinned;
    for (const CardPtr& target : targets)
        pinned.push_back(target->isPinned());
    std::tie(config.pinTitle, config.pinImageName) = SidebarCardMenu::pinConfiguration(pinned);
    if (primaryFile) {
        for (const CardOpeners::DesktopApp& app : CardOpeners::appsForFile(primaryFile->toLocalFile()))
            config.openWithApps.push_back({app.id, app.name, app.icon});
    }

    config.onOpenDefaultApp = [targets] {
        for (const CardPtr& target : targets) {
            if (const auto file = CardOpeners::fileURL(*target))
                QDesktopServices::openUrl(*file);
        }
    };
    config.onOpenWithApp = [targets](const QString& appID) {
        // The submenu lists the primary card's applications; the chosen one
        // opens every target's file, one launch per file.
        for (const CardPtr& target : targets) {
            if (const auto file = CardOpeners::fileURL(*target))
                CardOpeners::launchApp(appID, {*file});
        }
    };
    config.onRevealInFinder = [targets] {
        QList<QUrl> files;
        for (const CardPtr& target : targets) {
            if (const auto file = CardOpeners::revealableFile(*target))
                files << *file;
        }
        CardOpeners::revealInFileManager(files);
    };
    config.onShareByEmail = [shareItems] {
        QProcess::startDetached(QStringLiteral("xdg-email"), CardOpeners::emailArguments(shareItems));
    };
    config.onShareCopy = [this, targetsNow] { m_actions.copy(targetsNow()); };
    config.onPinToTop = [this, targetsNow] { m_actions.togglePinned(targetsNow()); };
    // Takes the identifier by value; renaming is offered only for a single target, so primary is
    // that target.
    config.onRename = [this, id = primary->id()] { m_actions.rename(id); };
    config.onCopy = [this, targetsNow] { m_actions.copy(targetsNow()); };
    config.onDuplicate = [this, targetsNow] { m_actions.duplicate(targetsNow()); };
    config.onSaveAs = [this, primary] { m_actions.saveContent(primary); };
    // Moves the cards targeted when the menu was built, even if the selection has changed since.
    config.onMoveToFolder = [this, targets, selectAloneUnlessOnSelection] {
        selectAloneUnlessOnSelection();
        QSet<QUuid> ids;
        for (const CardPtr& target : targets)
            ids.insert(target->id());
        m_actions.moveToFolder(ids);
    };
    // A null card stands for a click on the larger selection; otherwise the clicked card itself is
    // passed.
    config.onDelete = [this, card, onSelection] { handleDelete(onSelection ? nullptr : card); };

    MenuEntries entries = SidebarCardMenu::build(config);
    if (targets.size() >= 2) {
        std::vector<QUuid> imageIDs;
        for (const CardPtr& target : targets) {
            if (target->type() == CardType::image)
                imageIDs.push_back(target->id());
        }
        // It starts at the card that was clicked, wherever it is in the selection.
        const bool clickedIsImage = std::find(imageIDs.begin(), imageIDs.end(), card->id()) != imageIDs.end();
        // With image A, text B and image C selected in that order, a click on C starts at C, while
        // a click on B starts at A. Without images there is no start.
        const std::optional<QUuid> first =
            clickedIsImage ? std::optional(card->id()) : imageIDs.empty() ? std::nullopt : std::optional(imageIDs.front());
        SidebarCardMenu::insertPresentationEntry(entries, !imageIDs.empty(), [this, imageIDs, first] {
            m_environment.presentPresentation(imageIDs, first);
        });
    }
    return MenuPresenter::build(entries);
}

} // namespace quorvane
