#include "viewmodels/actions/CardActions.h"

#include "models/QorCard.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/time/Clock.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/groups/GroupHierarchy.h"

#include <QPointer>
#include <QVariant>

#include <algorithm>

namespace quorvane::CardActions {

namespace {

CardList imageCards(const CardList& cards)
{
    CardList out;
    std::copy_if(cards.begin(), cards.end(), std::back_inserter(out),
                 [](const CardPtr& card) { return card->typeString() == QStringLiteral("image"); });
    return out;
}

void editImages(const CardList& cards, QuorvaneViewModel& board, bool recordHistory,
                const std::function<void(QorCard&)>& edit)
{
    const CardList targets = imageCards(cards);
    if (targets.empty())
        return;
    std::vector<CanvasCardSnapshot> before;
    if (recordHistory)
        before = QuorvaneViewModel::snapshots(targets);
    for (const auto& card : targets)
        edit(*card);
    board.saveChanges();
    if (recordHistory)
        board.recordFieldEdit(std::move(before), QuorvaneViewModel::snapshots(targets));
}

void postSelection(QuorvaneViewModel& board, const QList<QUuid>& ids)
{
    board.notifications().postObject(NotificationNames::selectCanvasCards, QVariant::fromValue(ids));
}

QSet<QUuid> idsOf(const CardList& cards)
{
    QSet<QUuid> ids;
    for (const auto& card : cards)
        ids.insert(card->id());
    return ids;
}

// The stored group card, else one made anew from its snapshot.
CardPtr liveGroup(QuorvaneViewModel& board, const CanvasCardSnapshot& snapshot)
{
    const CardList found = board.canvasFetchCards({snapshot.id()});
    return found.empty() ? board.recreateCard(snapshot) : found.front();
}

void removeGroupIfStored(QuorvaneViewModel& board, const QUuid& groupID)
{
    const CardList found = board.canvasFetchCards({groupID});
    if (!found.empty())
        board.permanentlyRemoveCards(found, SoundEffect::cardDeleted);
}

void attachChildren(QuorvaneViewModel& board, const QSet<QUuid>& childIDs, const QUuid& groupID)
{
    for (const auto& child : board.canvasFetchCards(childIDs))
        child->setParentID(groupID);
}

// The trashed cards themselves while each is still a live record of the
// board's store: a large undo or redo then walks no list of cards. Any gone
// or read anew, and the cards are looked up by their ids.
CardList trashedCards(QuorvaneViewModel& board, const std::vector<std::weak_ptr<Record>>& held,
                      const std::vector<QUuid>& ids, bool& loaded)
{
    const auto lookUp = [&board, &ids, &loaded] {
        return board.canvasFetchCards(QSet<QUuid>(ids.begin(), ids.end()), &loaded);
    };
    CardList cards;
    cards.reserve(held.size());
    for (const auto& weak : held) {
        CardPtr card = std::static_pointer_cast<QorCard>(weak.lock());
        if (!card || card->modelContext() != board.modelContext() || card->isDeleted())
            return lookUp();
        cards.push_back(std::move(card));
    }
    loaded = true;
    return cards;
}

} // namespace

void perform(FlipOption option, const QUuid& cardID, NotificationCenter& notifications)
{
    notifications.postObject(option == FlipOption::horizontal ? NotificationNames::toggleFlipHorizontal
                                                              : NotificationNames::toggleFlipVertical,
                             QVariant::fromValue(cardID));
}

void toggleGrayscale(const CardList& cards, QuorvaneViewModel& board, bool recordHistory)
{
    const CardList targets = imageCards(cards);
    const bool value = !std::all_of(targets.begin(), targets.end(), [](const CardPtr& card) { return card->isGrayscale(); });
    editImages(cards, board, recordHistory, [value](QorCard& card) { card.setIsGrayscale(value); });
}

void toggleFlip(const CardList& cards, QuorvaneViewModel& board, FlipOption option, bool recordHistory)
{
    editImages(cards, board, recordHistory, [option](QorCard& card) {
        if (option == FlipOption::horizontal)
            card.setIsFlippedHorizontal(!card.isFlippedHorizontal());
        else
            card.setIsFlippedVertical(!card.isFlippedVertical());
    });
}

namespace {

// The undo entry keeps its lists: one far larger than it needs goes back to
// the room, the entry keeping a copy of its size.
template <typename T>
std::vector<T> fittedForEntry(std::vector<T>& used, SpareVector<T>& spare)
{
    if (used.size() * 2 >= used.capacity())
        return std::move(used);
    std::vector<T> fitted(used.begin(), used.end());
    spare.give(std::move(used));
    return fitted;
}

template <typename IsChosen>
void deleteChosenCanvasCards(const CardList& cards, QuorvaneViewModel& board, const IsChosen& isChosen)
{
    // The cards chosen as plain pointers (`cards` holds them): a delete of
    // nearly every card counts no reference up and down. A group's cards may
    // be chosen twice (with it and on their own); the ids are kept only from
    // the first group on, so a large delete of plain cards makes no set here
    // (the trash drops repeats in any case).
    // The undo entry's handles and ids are taken in the same walk, each card
    // read once: they stand unless the trash leaves a card out.
    // (Held as records: one count up each, no shared pointer made and dropped.)
    TrashRoom& room = board.trashRoom();
    std::vector<QorCard*> chosen = room.cards.take();
    std::vector<std::weak_ptr<Record>> held = room.held.take();
    std::vector<QUuid> ids = room.ids.take();
    chosen.reserve(cards.size());
    held.reserve(cards.size());
    ids.reserve(cards.size());
    QSet<QUuid> seen;
    bool grouped = false;
    const auto add = [&](const CardPtr& card) {
        if (grouped) {
            if (seen.contains(card->id()))
                return;
            seen.insert(card->id());
        }
        chosen.push_back(card.get());
        held.emplace_back(card);
        ids.push_back(card->id());
    };
    for (const CardPtr& card : cards) {
        const CardType type = card->type();
        if (type == CardType::text || !isChosen(*card))
            continue;
        if (type == CardType::group && !grouped) {
            grouped = true;
            for (const QUuid& earlier : ids)
                seen.insert(earlier);
        }
        add(card);
        if (type == CardType::group) {
            for (const auto& below : descendants(card->id(), cards))
                add(below);
        }
    }
    const auto giveBack = [&room, &held, &ids](std::vector<QorCard*>&& list) {
        room.cards.give(std::move(list));
        room.held.give(std::move(held));
        room.ids.give(std::move(ids));
    };
    if (chosen.empty()) {
        giveBack(std::move(chosen));
        return;
    }
    const QDateTime trashedAt = board.clock().now();
    // A large delete stays out of the store's own undo, here and when the
    // canvas undoes or redoes it.
    const bool unregistered = chosen.size() >= largeDeleteCount;
    // In the Trash view the cards may be trashed already: the entry names
    // only what this delete changed, so undo never restores earlier trash.
    std::vector<QorCard*> trashed =
        board.trashCards(std::move(chosen), SoundEffect::cardDeleted, trashedAt, unregistered);
    if (trashed.empty()) {
        giveBack(std::move(trashed));
        return;
    }
    // The cards themselves bring them back while they live; their ids, should
    // one have been read anew. The trash keeps the order and drops only.
    if (trashed.size() != held.size()) {
        held.clear();
        ids.clear();
        for (QorCard* card : trashed) {
            held.push_back(card->weak_from_this());
            ids.push_back(card->id());
        }
    }
    room.cards.give(std::move(trashed));
    held = fittedForEntry(held, room.held);
    ids = fittedForEntry(ids, room.ids);
    auto kept = std::make_shared<const std::vector<std::weak_ptr<Record>>>(std::move(held));
    auto keptIDs = std::make_shared<const std::vector<QUuid>>(std::move(ids));
    const QPointer<QuorvaneViewModel> weak(&board);
    // The trash keeps its cards loaded: a board reload, a read of every card
    // from the store, is needed only when one of them had to be read back.
    board.canvasHistory().record(
        [weak, keptIDs, kept, unregistered] {
            if (!weak || !weak->modelContext())
                return;
            bool loaded = false;
            weak->restoreCardsFromTrash(trashedCards(*weak, *kept, *keptIDs, loaded), unregistered);
            if (!loaded)
                weak->reloadBoard();
        },
        [weak, keptIDs, kept, trashedAt, unregistered] {
            if (!weak || !weak->modelContext())
                return;
            bool loaded = false;
            weak->trashCards(trashedCards(*weak, *kept, *keptIDs, loaded), std::nullopt, trashedAt, unregistered);
            if (!loaded)
                weak->reloadBoard();
        });
}

} // namespace

void deleteCanvasCards(const CardList& cards, QuorvaneViewModel& board, const QSet<QUuid>& selectedIDs)
{
    deleteChosenCanvasCards(cards, board, [&selectedIDs](const QorCard& card) { return selectedIDs.contains(card.id()); });
}

void deleteEveryTopLevelCanvasCard(const CardList& cards, QuorvaneViewModel& board)
{
    // Outside the Trash every card chosen goes, and the selection (what
    // Select All made) with them: emptied first, it is not looked through
    // for each card trashed.
    if (board.explorerTarget().kind() != ExplorerTarget::Kind::trash)
        board.setSelectedCardIDs({});
    // What Select All takes: the unlocked cards outside groups (a group's
    // cards go with it); text cards are passed over by every delete.
    deleteChosenCanvasCards(cards, board, [](const QorCard& card) { return !card.parentID() && !card.isLocked(); });
}

void groupCanvasCards(const CardList& cards, const QSet<QUuid>& selectedIDs, QuorvaneViewModel& board,
                      std::optional<double> padding)
{
    const double p = padding.value_or(board.defaultGroupPadding());
    // A parent that names no loaded card was removed: the card is top-level.
    QSet<QUuid> loaded;
    for (const auto& card : board.allCardsCache())
        loaded.insert(card->id());
    CardList candidates;
    for (const auto& card : cards) {
        if (!selectedIDs.contains(card->id()) || card->type() == CardType::text)
            continue;
        const auto& parent = card->parentID();
        if (parent && *parent != card->id() && loaded.contains(*parent))
            continue;
        candidates.push_back(card);
    }
    if (candidates.size() < 2)
        return;
    auto before = QuorvaneViewModel::snapshots(candidates);
    const CardPtr group = board.createGroup(candidates, p);
    if (!group)
        return;
    board.syncGroupBounds(group, p);
    board.setSelectedCardIDs({group->id()});
    board.setSelectedCardID(group->id());
    const CanvasCardSnapshot groupSnapshot(*group);
    postSelection(board, {group->id()});

    const QSet<QUuid> memberIDs = idsOf(candidates);
    const QPointer<QuorvaneViewModel> weak(&board);
    board.canvasHistory().record(
        [weak, before = std::move(before), groupID = group->id()] {
            if (!weak || !weak->modelContext())
                return;
            weak->applySnapshots(before);
            removeGroupIfStored(*weak, groupID);
            weak->saveChanges();
            weak->refreshSidebarCards();
        },
        [weak, memberIDs, groupSnapshot] {
            if (!weak || !weak->modelContext())
                return;
            if (const CardPtr group = liveGroup(*weak, groupSnapshot))
                attachChildren(*weak, memberIDs, group->id());
            weak->saveChanges();
            weak->refreshSidebarCards();
        });
}

void ungroupCanvasCard(const CardPtr& group, const CardList& cards, QuorvaneViewModel& board)
{
    if (!group || group->type() != CardType::group)
        return;
    CardList children;
    std::copy_if(cards.begin(), cards.end(), std::back_inserter(children), [&group](const CardPtr& card) {
        return card->parentID() == group->id() && card->id() != group->id();
    });
    const CanvasCardSnapshot groupSnapshot(*group);
    const QSet<QUuid> childIDs = idsOf(children);
    for (const auto& child : children)
        child->setParentID(std::nullopt);
    auto after = QuorvaneViewModel::snapshots(children);
    board.setPendingSelectionIDs(QSet<QUuid>(board.pendingSelectionIDs()).unite(childIDs));
    board.permanentlyRemoveCards({group});
    board.saveChanges();
    board.refreshSidebarCards();
    board.setSelectedCardIDs(childIDs);
    board.setSelectedCardID(children.size() == 1 ? std::optional<QUuid>(children.front()->id()) : std::nullopt);
    QList<QUuid> selected;
    for (const auto& child : children)
        selected << child->id();
    postSelection(board, selected);

    const QPointer<QuorvaneViewModel> weak(&board);
    board.canvasHistory().record(
        [weak, childIDs, groupSnapshot] {
            if (!weak || !weak->modelContext())
                return;
            if (const CardPtr restored = liveGroup(*weak, groupSnapshot))
                attachChildren(*weak, childIDs, restored->id());
            weak->saveChanges();
            weak->refreshSidebarCards();
        },
        [weak, after = std::move(after), groupID = group->id()] {
            if (!weak || !weak->modelContext())
                return;
            weak->applySnapshots(after);
            removeGroupIfStored(*weak, groupID);
            weak->saveChanges();
            weak->refreshSidebarCards();
        });
}

CardList descendants(const QUuid& groupID, const CardList& cards)
{
    return GroupHierarchy::descendants(groupID, cards);
}

void copyCanvasImages(const CardList& cards, const QSet<QUuid>& selectedIDs,
                      const std::function<void(const CardList&)>& copyCards)
{
    CardList selected;
    std::copy_if(cards.begin(), cards.end(), std::back_inserter(selected),
                 [&selectedIDs](const CardPtr& card) { return selectedIDs.contains(card->id()); });
    if (copyCards)
        copyCards(selected);
}

} // namespace quorvane::CardActions
