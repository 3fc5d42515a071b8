#include "views/canvas/CanvasCommands.h"

#include "canvas/CanvasLayerTree.h"
#include "canvas/CanvasSelection.h"
#include "models/CardType.h"
#include "models/QorCard.h"
#include "platform/notifications/NotificationNames.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/actions/CardActions.h"
#include "viewmodels/canvas/CanvasState.h"
#include "viewmodels/groups/GroupHierarchy.h"
#include "viewmodels/menus/CanvasMenuSections.h"
#include "viewmodels/menus/CardMenuBuilder.h"
#include "viewmodels/menus/SidebarCardMenu.h"
#include "views/canvas/CanvasNodeSync.h"
#include "views/canvas/CanvasSelectionCheck.h"
#include "views/canvas/CanvasView.h"
#include "views/menus/MenuPresenter.h"

#include <QMenu>
#include <QPointer>

#include <algorithm>

namespace quorvane {

CanvasCommands::CanvasCommands(QObject* owner, QuorvaneViewModel& board, CanvasState& state,
                               const CanvasViewServices& services, CanvasSelectionCheck& selection,
                               CanvasNodeSync& nodes, const CanvasLayerTree& tree, Host host)
    : m_owner(owner),
      m_board(board),
      m_state(state),
      m_services(services),
      m_selection(selection),
      m_nodes(nodes),
      m_tree(tree),
      m_host(std::move(host))
{
}

void CanvasCommands::observe(NotificationCenter& notifications, std::vector<ObserverRegistration>& observers)
{
    using namespace NotificationNames;
    const auto on = [this, &notifications, &observers](const QString& name,
                                                       std::function<void(const Notification&)> action) {
        observers.emplace_back(notifications, name, nullptr, [this, action](const Notification& n) {
            // Commands reach the canvas only while it is shown and unlocked.
            if (!m_host.isShown() || m_state.isCanvasLocked())
                return;
            action(n);
        });
    };
    on(groupSelectedCards, [this](const Notification&) {
        if (m_board.selectedCardIDs().size() >= 2)
            CardActions::groupCanvasCards(m_board.canvasCards(), m_board.selectedCardIDs(), m_board);
    });
    on(ungroupSelectedCards, [this](const Notification&) {
        const QSet<QUuid> selected = m_board.selectedCardIDs();
        std::vector<QUuid> groups;
        for (const auto& card : m_board.canvasCards()) {
            if (selected.contains(card->id()) && card->type() == CardType::group)
                groups.push_back(card->id());
        }
        // Each ungroup changes the list: read it again every time.
        for (const QUuid& id : groups) {
            if (auto group = m_board.currentCard(id))
                CardActions::ungroupCanvasCard(group, m_board.canvasCards(), m_board);
        }
    });
    on(lockSelectedCardsOrCanvas, [this](const Notification&) {
        const auto cards = selectedCards();
        if (m_board.selectedCardIDs().isEmpty()) {
            m_board.setCanvasLocked(true, true);
            return;
        }
        for (const auto& card : cards) {
            if (card->isLocked())
                m_board.unlockCard(card);
            else
                m_board.lockCard(card);
        }
    });
    const auto imageCards = [this] {
        std::vector<std::shared_ptr<QorCard>> out;
        for (const auto& card : selectedCards()) {
            if (card->type() == CardType::image)
                out.push_back(card);
        }
        return out;
    };
    on(flipSelectedHorizontal, [this, imageCards](const Notification&) {
        if (!m_board.selectedCardIDs().isEmpty())
            CardActions::toggleFlip(imageCards(), m_board, CardActions::FlipOption::horizontal, true);
    });
    on(flipSelectedVertical, [this, imageCards](const Notification&) {
        if (!m_board.selectedCardIDs().isEmpty())
            CardActions::toggleFlip(imageCards(), m_board, CardActions::FlipOption::vertical, true);
    });
    on(toggleGrayscale, [this, imageCards](const Notification& n) {
        // Another window's toggle names its card: that is not the canvas's business.
        if (n.object.isValid() && !n.object.isNull())
            return;
        if (!m_board.selectedCardIDs().isEmpty())
            CardActions::toggleGrayscale(imageCards(), m_board, true);
    });
    on(addCommentCard, [this](const Notification&) { addTextNote(); });
    on(cropSelectedImage, [this](const Notification&) {
        const QSet<QUuid>& selected = m_board.selectedCardIDs();
        if (selected.size() != 1)
            return;
        auto card = m_board.currentCard(*selected.begin());
        if (card && card->type() == CardType::image)
            m_board.setCroppingCardID(card->id());
    });
    const auto menu = [this](CanvasMenuType type) {
        m_state.prepareMenu(type, m_board.canvasCards(), m_board.selectedCardIDs(), std::nullopt, &m_board);
    };
    on(showArrangeMenu, [menu](const Notification&) { menu(CanvasMenuType::arrange); });
    on(showNormalizeMenu, [menu](const Notification&) { menu(CanvasMenuType::normalize); });
    on(showAlignMenu, [menu](const Notification&) { menu(CanvasMenuType::align); });
    observers.emplace_back(notifications, NotificationNames::selectCanvasCards, nullptr,
                           [this](const Notification& n) { selectCanvasCards(n); });
    observers.emplace_back(notifications, NotificationNames::pasteCommandTriggered, nullptr,
                           [this](const Notification&) {
                               // Outside canvas mode the main window pastes.
                               if (m_host.isShown())
                                   pasteAtViewCentre();
                           });
    // Ctrl+A is the window's Select All command, which reaches the canvas
    // as this notice before the key could.
    observers.emplace_back(notifications, NotificationNames::selectAllCanvasCards, nullptr,
                           [this](const Notification&) {
                               if (m_host.isShown())
                                   selectAll();
                           });
}

void CanvasCommands::addTextNote()
{
    const double s = m_state.canvasScale() <= 0.0001 ? 0.0001 : m_state.canvasScale();
    const QSize view = m_host.viewSize();
    const double visibleWidth = view.width() / s;
    std::shared_ptr<QorCard> note;
    const QSet<QUuid>& selected = m_board.selectedCardIDs();
    if (selected.size() == 1) {
        auto target = m_board.currentCard(*selected.begin());
        if (target && !target->isLocked()) {
            note = m_board.createCommentCard(target, visibleWidth);
            if (!note)
                return;
        }
    }
    if (!note) {
        const QPointF centre((view.width() * 0.5 - m_state.canvasOffset().width()) / s,
                             (view.height() * 0.5 - m_state.canvasOffset().height()) / s);
        note = m_board.createCommentCard(centre, visibleWidth);
        if (!note)
            return;
    }
    m_state.setEditingCommentID(note->id());
    QSet<QUuid> pending = m_board.pendingSelectionIDs();
    pending.insert(note->id());
    m_board.setPendingSelectionIDs(std::move(pending));
    handlePendingSelections();
}

void CanvasCommands::handlePendingSelections()
{
    if (m_state.isCanvasLocked()) {
        if (!m_board.pendingSelectionIDs().isEmpty())
            m_board.setPendingSelectionIDs({});
        return;
    }
    QSet<QUuid> pending = m_board.pendingSelectionIDs();
    if (pending.isEmpty())
        return;
    QSet<QUuid> ready;
    QuorvaneViewModel::CardList arrived;
    for (const auto& card : m_board.canvasCards()) {
        if (pending.contains(card->id())) {
            ready.insert(card->id());
            arrived.push_back(card);
        }
    }
    if (ready.isEmpty())
        return;
    for (const QUuid& id : ready)
        pending.remove(id);
    m_board.setPendingSelectionIDs(pending);
    m_board.setSelectedCardIDs(ready);
    if (ready.size() == 1)
        m_board.setSelectedCardID(*ready.begin());
    m_board.bringToFront(arrived, m_board.canvasCards());
}

void CanvasCommands::selectAll()
{
    if (m_state.isCanvasLocked())
        return;
    // Selectable cards only: locked cards never join, so Delete cannot trash them.
    // Cards inside a group go with their group rather than on their own.
    // One walk over the cards: on a large board a second one cost as much.
    const auto& cards = m_board.canvasCards();
    QSet<QUuid> ids;
    ids.reserve(qsizetype(cards.size()));
    // While the nodes stand for these cards in this order, which nodes the
    // selection holds is known in the same walk: the sync then looks up no
    // card of it.
    const auto& sources = m_nodes.sources().cards;
    bool aligned = !m_nodes.isStaging() && cards.size() == m_tree.nodes().size() && cards.size() == sources.size();
    std::vector<char> flags(aligned ? cards.size() : 0, 0);
    for (size_t i = 0; i < cards.size(); ++i) {
        const auto& card = cards[i];
        aligned = aligned && card.get() == sources[i];
        if (card && !card->parentID() && CanvasSelection::isSelectable(*card, false)) {
            ids.insert(card->id());
            if (aligned)
                flags[i] = 1;
        }
    }
    const qsizetype chosen = ids.size();
    if (aligned && size_t(chosen) == size_t(std::count(flags.begin(), flags.end(), char(1))))
        m_nodes.keepNodeFlags(ids, std::move(flags));
    m_selection.set(std::move(ids));
    m_selection.noteSelectable(m_board.selectedCardIDs().size() == chosen);
}

void CanvasCommands::deleteSelection()
{
    if (m_state.isCanvasLocked() || m_board.selectedCardIDs().isEmpty())
        return;
    if (m_selection.isKnownEveryTopLevel()) {
        // Still what Select All made, no card written since: no card is
        // looked up in the selection.
        CardActions::deleteEveryTopLevelCanvasCard(m_board.canvasCards(), m_board);
        return;
    }
    QSet<QUuid> ids = m_board.selectedCardIDs();
    if (!m_selection.isKnownSelectable()) {
        const auto selectable = m_selection.selectableLookup();
        ids.removeIf([&selectable](const QUuid& id) { return !selectable(id); });
    }
    CardActions::deleteCanvasCards(m_board.canvasCards(), m_board, ids);
}

void CanvasCommands::copySelection()
{
    if (!m_services.copyCards)
        return;
    CardActions::copyCanvasImages(m_board.canvasCards(), m_board.selectedCardIDs(), m_services.copyCards);
}

void CanvasCommands::pasteAt(QPointF viewPoint)
{
    if (!m_services.pasteAt || m_state.isCanvasLocked())
        return;
    // The paste names what it inserted: a background import landing at the
    // same time is never swept into the selection.
    const QSet<QUuid> pasted = m_services.pasteAt(m_host.toCanvas(viewPoint));
    if (pasted.isEmpty())
        return;
    m_board.setPendingSelectionIDs(m_board.pendingSelectionIDs() | pasted);
    m_pasteArriving |= pasted;
    handlePendingSelections();
    recordArrivedPaste();
    m_host.scheduleSync();
}

void CanvasCommands::pasteAtViewCentre()
{
    const QSize size = m_host.viewSize();
    pasteAt(QPointF(size.width() * 0.5, size.height() * 0.5));
}

void CanvasCommands::recordArrivedPaste()
{
    if (m_pasteArriving.isEmpty())
        return;
    // The top-level cards of a paste land in one turn; members of a pasted
    // group go with their group.
    QuorvaneViewModel::CardList arrived;
    for (const auto& card : m_board.canvasCards()) {
        if (m_pasteArriving.contains(card->id()) && !card->parentID())
            arrived.push_back(card);
    }
    if (arrived.empty())
        return;
    // Clones skipped for want of their media never come.
    QSet<QUuid> pending = m_board.pendingSelectionIDs();
    pending.subtract(m_pasteArriving);
    m_board.setPendingSelectionIDs(pending);
    m_pasteArriving.clear();
    m_board.recordInsertion(arrived);
}

void CanvasCommands::selectCanvasCards(const Notification& notification)
{
    if (!notification.object.canConvert<QList<QUuid>>())
        return;
    const QList<QUuid> ids = notification.object.value<QList<QUuid>>();
    QSet<QUuid> onCanvas;
    onCanvas.reserve(qsizetype(m_board.canvasCards().size()));
    for (const auto& card : m_board.canvasCards())
        onCanvas.insert(card->id());
    // Cards not on the canvas yet are dropped, not kept for later.
    QSet<QUuid> valid;
    for (const QUuid& id : ids) {
        if (onCanvas.contains(id))
            valid.insert(id);
    }
    m_board.setSelectedCardIDs(valid);
    m_board.setSelectedCardID(valid.size() == 1 ? std::optional<QUuid>(*valid.begin()) : std::nullopt);
    // Editing a note that left the selection ends.
    if (const auto editing = m_state.editingCommentID(); editing && !valid.contains(*editing)) {
        m_state.setEditingCommentID(std::nullopt);
        m_state.setCommentEditRequest(std::nullopt);
    }
    m_host.scheduleSync();
}

std::unique_ptr<QMenu> CanvasCommands::buildContextMenu(QPointF viewPoint)
{
    MenuContext context;
    context.viewModel = &m_board;
    // A new comment is sized to the visible width in canvas units.
    context.viewportWidth = double(m_host.viewSize().width()) / std::max(m_state.canvasScale(), 0.0001);
    context.defaults = m_services.settings;
    context.layoutTools = m_services.layoutTools;
    context.isGhostMode = m_services.isGhostMode && m_services.isGhostMode();
    context.toggleGhostMode = m_services.toggleGhostMode;
    context.copyCards = m_services.copyCards;

    const QPointF canvasPoint = m_host.toCanvas(viewPoint);
    const auto clearSelection = [this] {
        if (!m_board.selectedCardIDs().isEmpty() || m_board.selectedCardID())
            m_selection.set({});
    };
    const auto backgroundMenu = [&, this](QuorvaneViewModel::CardList cards) {
        // Arrange and Normalize on the background act on every canvas card.
        context.cards = std::move(cards);
        context.selectedIDs = m_board.selectedCardIDs();
        std::function<void()> onPaste;
        if (m_services.pasteAt)
            onPaste = [owner = QPointer<QObject>(m_owner), this, viewPoint] {
                if (owner)
                    pasteAt(viewPoint);
            };
        std::function<void()> onAddFiles;
        if (m_services.addFilesAt)
            onAddFiles = [addFiles = m_services.addFilesAt, canvasPoint] { addFiles(canvasPoint); };
        return MenuPresenter::build(CanvasMenus::backgroundMenu(context, std::move(onPaste), std::move(onAddFiles)),
                                    nullptr, MenuLook::canvas);
    };
    // The Trash shown on the canvas: its cards, notes and groups too, offer
    // what the Trash's grid offers.
    const auto trashMenu = [this](QuorvaneViewModel::CardList cards) {
        return MenuPresenter::build(
            SidebarCardMenu::trashMenu([board = QPointer<QuorvaneViewModel>(&m_board), cards = std::move(cards)] {
                if (board)
                    board->presentRestoreCardsFromTrashConfirmation(cards);
            }),
            nullptr, MenuLook::canvas);
    };
    const auto allTrashed = [](const QuorvaneViewModel::CardList& cards) {
        return !cards.empty()
            && std::all_of(cards.begin(), cards.end(), [](const auto& card) { return card->trashedAt().has_value(); });
    };
    const auto selectionMenu = [&, this](std::optional<QUuid> reference) {
        if (const auto cards = selectedCards(); allTrashed(cards))
            return trashMenu(cards);
        context.cards = m_board.canvasCards();
        context.selectedIDs = m_board.selectedCardIDs();
        // The card under the pointer is the reference of Stack and "From first".
        context.firstSelectedID = reference;
        return MenuPresenter::build(CanvasMenus::selectionMenu(context), nullptr, MenuLook::canvas);
    };
    // A locked canvas offers nothing for its cards: only the background.
    if (m_state.isCanvasLocked()) {
        clearSelection();
        return backgroundMenu({});
    }
    const QSet<QUuid>& selected = m_board.selectedCardIDs();
    // The card under the pointer in the press's own front-to-back, rotated
    // order; text cards are never a menu's card.
    const int hit = m_host.hitNode(canvasPoint);
    auto card = hit >= 0 ? m_board.currentCard(m_tree.nodes()[size_t(hit)].id) : nullptr;
    if (card && card->type() != CardType::text) {
        // A grouped card answers for its own group.
        if (const auto& parent = card->parentID()) {
            for (const auto& candidate : m_board.canvasCards()) {
                if (candidate->id() == *parent) {
                    card = candidate;
                    break;
                }
            }
        }
        if (selected.size() >= 2 && selected.contains(card->id()))
            return selectionMenu(card->id());
        // A group comes back with what it held, as it went.
        if (card->trashedAt()) {
            QuorvaneViewModel::CardList cards{card};
            if (card->type() == CardType::group) {
                const auto held = GroupHierarchy::descendants(card->id(), m_board.canvasCards());
                cards.insert(cards.end(), held.begin(), held.end());
            }
            return trashMenu(std::move(cards));
        }
        // The selection stays as it is.
        return MenuPresenter::build(CardMenuBuilder::canvasCardMenu(card, m_board, context.viewportWidth, context),
                                    nullptr, MenuLook::canvas);
    }
    QuorvaneViewModel::CardList eligible;
    for (const auto& candidate : m_board.canvasCards()) {
        if (candidate->type() != CardType::text)
            eligible.push_back(candidate);
    }
    // A gap between selected cards, or the margin around them, belongs to
    // the selection.
    if (selected.size() >= 2) {
        if (const auto bounds = CanvasSelection::selectedBoundsRect(eligible, selected)) {
            const double scale = m_state.canvasScale();
            const double margin = std::min(std::max(14.0 * scale, 12.0), 22.0);
            const QSizeF offset = m_state.canvasOffset();
            const QPointF topLeft = bounds->topLeft() * scale + QPointF(offset.width(), offset.height());
            const QRectF onScreen = QRectF(topLeft, bounds->size() * scale).adjusted(-margin, -margin, margin, margin);
            if (onScreen.contains(viewPoint))
                return selectionMenu(std::nullopt);
        }
    }
    clearSelection();
    return backgroundMenu(std::move(eligible));
}

std::vector<std::shared_ptr<QorCard>> CanvasCommands::selectedCards() const
{
    std::vector<std::shared_ptr<QorCard>> out;
    const QSet<QUuid>& selected = m_board.selectedCardIDs();
    for (const auto& card : m_board.canvasCards()) {
        if (selected.contains(card->id()))
            out.push_back(card);
    }
    return out;
}

} // namespace quorvane
