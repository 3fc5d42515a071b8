#include "views/grid/SidebarGridView.h"

#include "models/QorCard.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/grid/CardOpeners.h"
#include "views/grid/CardViewEnvironment.h"
#include "views/grid/SidebarCardActions.h"

#include <QDesktopServices>
#include <QMenu>
#include <QProcess>

#include <algorithm>

namespace quorvane {

namespace {

QAction* addMenuEntry(QMenu& menu, const QString& title, const char* iconName, std::function<void()> action,
                      bool enabled = true)
{
    QAction* entry = menu.addAction(QIcon::fromTheme(QString::fromLatin1(iconName)), title);
    QObject::connect(entry, &QAction::triggered, &menu, [action = std::move(action)] { action(); });
    entry->setEnabled(enabled);
    return entry;
}

} // namespace

std::unique_ptr<QMenu> SidebarGridView::buildContextMenu(const CardPtr& card)
{
    auto menu = std::make_unique<QMenu>();
    if (m_board.explorerTarget().kind() == ExplorerTarget::Kind::trash) {
        addMenuEntry(*menu, QStringLiteral("Restore"), "edit-undo", [this, card] { m_actions.restoreFromTrash({card}); });
        return menu;
    }
    // A right click on a card of a larger selection acts on the whole shown
    // selection; on any other card, on that card alone.
    const bool onSelection = m_selection.selected().size() > 1 && m_selection.contains(card->id());
    auto targetsNow = [this, card, onSelection] {
        CardList targets;
        if (onSelection) {
            for (const CardPtr& shown : m_displayCards) {
                if (m_selection.contains(shown->id()))
                    targets.push_back(shown);
            }
        }
        if (targets.empty())
            targets.push_back(card);
        return targets;
    };
    const CardList targets = targetsNow();
    const CardPtr primary = targets.front();
    const std::optional<QUrl> primaryFile = CardOpeners::fileURL(*primary);

    addMenuEntry(*menu, QStringLiteral("Open with Default App"), "document-open", [targets] {
        for (const CardPtr& target : targets) {
            if (const auto file = CardOpeners::fileURL(*target))
                QDesktopServices::openUrl(*file);
        }
    }, primaryFile.has_value());

    QMenu* openWith = menu->addMenu(QIcon::fromTheme(QStringLiteral("applications-other")), QStringLiteral("Open with"));
    openWith->setEnabled(primaryFile.has_value());
    const auto apps = primaryFile ? CardOpeners::appsForFile(primaryFile->toLocalFile())
                                  : std::vector<CardOpeners::DesktopApp>();
    if (apps.empty()) {
        openWith->addAction(QStringLiteral("No Compatible Apps"))->setEnabled(false);
    } else {
        for (const CardOpeners::DesktopApp& app : apps) {
            addMenuEntry(*openWith, app.name, "", [targets, id = app.id] {
                QList<QUrl> files;
                for (const CardPtr& target : targets) {
                    if (const auto file = CardOpeners::fileURL(*target))
                        files << *file;
                }
                // One launch per file, as each file opens on its own.
                for (const QUrl& file : files)
                    CardOpeners::launchApp(id, {file});
            });
        }
    }

    const bool canReveal = std::any_of(targets.begin(), targets.end(),
                                       [](const CardPtr& c) { return CardOpeners::revealableFile(*c).has_value(); });
    addMenuEntry(*menu, QStringLiteral("Reveal in Finder"), "folder", [targets] {
        QList<QUrl> files;
        for (const CardPtr& target : targets) {
            if (const auto file = CardOpeners::revealableFile(*target))
                files << *file;
        }
        CardOpeners::revealInFileManager(files);
    }, canReveal);

    std::vector<CardOpeners::ShareItem> shareItems;
    for (const CardPtr& target : targets) {
        if (auto item = CardOpeners::shareItem(*target))
            shareItems.push_back(*item);
    }
    QMenu* share = menu->addMenu(QIcon::fromTheme(QStringLiteral("emblem-shared")), QStringLiteral("Share"));
    share->setEnabled(!shareItems.empty());
    addMenuEntry(*share, QStringLiteral("Email"), "mail-send", [shareItems] {
        QProcess::startDetached(QStringLiteral("xdg-email"), CardOpeners::emailArguments(shareItems));
    });
    addMenuEntry(*share, QStringLiteral("Copy"), "edit-copy", [this, targetsNow] { m_actions.copy(targetsNow()); });
    menu->addSeparator();

    const bool allPinned = std::all_of(targets.begin(), targets.end(), [](const CardPtr& c) { return c->isPinned(); });
    addMenuEntry(*menu, allPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"), "view-pin",
                 [this, targetsNow] { m_actions.togglePinned(targetsNow()); });
    menu->addSeparator();
    addMenuEntry(*menu, QStringLiteral("Rename"), "document-edit", [this, card] { m_actions.rename(card->id()); },
                 targets.size() == 1);
    addMenuEntry(*menu, QStringLiteral("Copy"), "edit-copy", [this, targetsNow] { m_actions.copy(targetsNow()); });
    addMenuEntry(*menu, QStringLiteral("Move to Folder"), "folder-move", [this, targets] {
        QSet<QUuid> ids;
        for (const CardPtr& target : targets)
            ids.insert(target->id());
        m_actions.moveToFolder(ids);
    });
    QAction* remove = addMenuEntry(*menu, QStringLiteral("Delete"), "edit-delete", [this, card, onSelection] {
        handleDelete(onSelection ? nullptr : card);
    });
    remove->setProperty("destructive", true);

    if (targets.size() >= 2) {
        std::vector<QUuid> imageIDs;
        for (const CardPtr& target : targets) {
            if (target->type() == CardType::image)
                imageIDs.push_back(target->id());
        }
        QAction* separator = new QAction(menu.get());
        separator->setSeparator(true);
        QAction* presentation = new QAction(QIcon::fromTheme(QStringLiteral("media-playback-start")),
                                            QStringLiteral("Presentation Mode"), menu.get());
        presentation->setEnabled(!imageIDs.empty());
        connect(presentation, &QAction::triggered, menu.get(), [this, imageIDs, id = primary->id()] {
            m_environment.presentPresentation(imageIDs, id);
        });
        // Just before "Delete".
        menu->insertAction(remove, separator);
        menu->insertAction(remove, presentation);
    }
    return menu;
}

} // namespace quorvane
