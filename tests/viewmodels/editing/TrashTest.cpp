/*
 * Checks how cards move to the trash, come back and are removed for good, and what happens to
 * their thumbnails and media files. Moving and restoring change a card's trashed date but not its
 * content stamp; permanent removal takes it out of the view model at once and out of the store at
 * the next save. Thumbnails and files follow later still: they wait for a save that succeeds, and
 * a file also waits until no undo or redo step and no other card needs it. The tests therefore
 * mostly act, save, then look at the recording fakes or the disk.
 */
#include "EditingFixture.h"

#include "platform/store/StoreUndoManager.h"

#include <map>

namespace quorvane::test {
namespace {

class TrashTest : public EditingTest {};

TEST_F(TrashTest, TrashingAMixTrashesTheRestTogetherWithOneSound)
{
    auto old = canvasCard(QStringLiteral("old"));
    // A day before the clock, so that overwriting the date of a card already in the trash would
    // show.
    const QDateTime earlier = clock.now().addDays(-1);
    old->setTrashedAt(earlier);
    auto a = canvasCard(QStringLiteral("a"));
    auto b = canvasCard(QStringLiteral("b"));
    load();
    const QDateTime stampA = a->updatedAt(), stampB = b->updatedAt();
    // The stamps were read before this step, so a move that touched them would give a different
    // time below.
    clock.advance(5);
    const QDateTime when = clock.now();
    const QSet<QUuid> trashed = vm->moveCardsToTrash({old, a, b}, SoundEffect::cardDeleted, when);
    // The returned set names the cards this call trashed; the one that was there before is left
    // out.
    EXPECT_EQ(trashed, ids({a, b}));
    EXPECT_EQ(old->trashedAt(), earlier);
    for (const auto& card : {a, b})
        EXPECT_EQ(card->trashedAt(), when);
    // The content stamp keys the card's cached pictures: trashing keeps it.
    EXPECT_EQ(a->updatedAt(), stampA);
    EXPECT_EQ(b->updatedAt(), stampB);
    // One sound for the whole call, though two cards moved.
    EXPECT_EQ(sounds.played, (std::vector<SoundEffect>{SoundEffect::cardDeleted}));
    EXPECT_TRUE(vm->canvasCards().empty());
    // Two, not three: no view is closed for the card that was in the trash already.
    EXPECT_EQ(windowManager.closedPerCardViews.size(), 2u);

    sounds.played.clear();
    // With nothing left to trash the call returns an empty set and stays silent, even though a
    // sound was asked for.
    EXPECT_TRUE(vm->moveCardsToTrash({old, a}, SoundEffect::cardDeleted, when).isEmpty());
    EXPECT_TRUE(sounds.played.empty());
}

TEST_F(TrashTest, TrashedCardsLeaveEveryPieceOfInterfaceState)
{
    auto a = canvasCard(QStringLiteral("a"));
    auto keep = canvasCard(QStringLiteral("keep"));
    load();
    // The card to be trashed is put into every kind of state checked below. The sets and the
    // playing list also hold a second card, which must survive, so clearing them outright would
    // fail.
    windowManager.previewCardID = a->id();
    vm->setSelectedCardID(a->id());
    vm->setSelectedCardIDs(ids({a, keep}));
    vm->setHoveredCardID(a->id());
    vm->setCroppingCardID(a->id());
    vm->setDraggingCardID(a->id());
    vm->setVisibleCardIDs(ids({a, keep}));
    vm->setPlayingCardIDs({keep->id(), a->id()});
    vm->moveCardsToTrash({a}, std::nullopt, clock.now());
    EXPECT_EQ(windowManager.closePreviewCalls, 1); // may ask about unsaved edits
    EXPECT_EQ(windowManager.discardPreviewCalls, 0);
    EXPECT_FALSE(vm->selectedCardID());
    EXPECT_EQ(vm->selectedCardIDs(), ids({keep}));
    EXPECT_FALSE(vm->hoveredCardID());
    EXPECT_FALSE(vm->croppingCardID());
    EXPECT_FALSE(vm->draggingCardID());
    EXPECT_EQ(vm->visibleCardIDs(), ids({keep}));
    EXPECT_EQ(vm->playingCardIDs(), std::vector<QUuid>{keep->id()});
    EXPECT_EQ(windowManager.closedPerCardViews, std::vector<QUuid>{a->id()});
}

TEST_F(TrashTest, RestoringKeepsEveryContentStampAndLeavesUntrashedCardsAlone)
{
    auto a = canvasCard(QStringLiteral("a"));
    auto b = canvasCard(QStringLiteral("b"));
    auto live = canvasCard(QStringLiteral("live"));
    a->setTrashedAt(clock.now());
    b->setTrashedAt(clock.now());
    load();
    std::vector<QDateTime> stamps;
    // The order fixes the indexes used below: 0 and 1 are the trashed cards, 2 is the live one.
    for (const auto& card : {a, b, live})
        stamps.push_back(card->updatedAt());
    clock.advance(30);
    vm->restoreCardsFromTrash({a, b, live});
    EXPECT_FALSE(a->trashedAt());
    EXPECT_FALSE(b->trashedAt());
    EXPECT_EQ(a->updatedAt(), stamps[0]);
    EXPECT_EQ(b->updatedAt(), stamps[1]);
    EXPECT_EQ(live->updatedAt(), stamps[2]);
    EXPECT_EQ(vm->canvasCards().size(), 3u);
    // Restoring plays no sound.
    EXPECT_TRUE(sounds.played.empty());
}

TEST_F(TrashTest, RestoreConfirmationTexts)
{
    CardList cards;
    for (int i = 0; i < 12; ++i) {
        auto card = canvasCard(QStringLiteral("c%1").arg(i));
        card->setTrashedAt(clock.now());
        cards.push_back(card);
    }
    auto live = canvasCard(QStringLiteral("live"));
    load();
    struct Case {
        CardList cards;
        const char* title;
        const char* text;
    };
    // The live card in the first case is not counted, so two cards passed in give the singular
    // text. In the second all 12 are in the trash, which gives the plural with the number.
    const Case cases[] = {{{cards[0], live}, "Restore Card", "Restore this card from Trash?"},
                          {cards, "Restore Cards", "Restore 12 cards from Trash?"}};
    for (const auto& c : cases) {
        alerts.enqueueButton(1); // Cancel
        vm->presentRestoreCardsFromTrashConfirmation(c.cards);
        const auto& shown = alerts.shown().back().alert;
        EXPECT_EQ(shown.messageText, QLatin1String(c.title));
        EXPECT_EQ(shown.informativeText, QLatin1String(c.text));
        EXPECT_EQ(shown.buttons, (QStringList{QStringLiteral("Restore"), QStringLiteral("Cancel")}));
        // Cancelling must leave the cards in the trash; the next case and the confirmed restore
        // below rely on it.
        EXPECT_TRUE(cards[0]->trashedAt().has_value());
    }
    const auto shownBefore = alerts.shown().size();
    // A list with no trashed card has nothing to restore, so no question is asked.
    vm->presentRestoreCardsFromTrashConfirmation({live});
    EXPECT_EQ(alerts.shown().size(), shownBefore);

    alerts.enqueueButton(0);
    vm->presentRestoreCardsFromTrashConfirmation(cards);
    // The last of the 12 is checked, so a restore that stopped after the first card would fail.
    EXPECT_FALSE(cards[11]->trashedAt().has_value());
}

TEST_F(TrashTest, EmptyTrashAsksThenRemovesTrashFromEveryFolderSilently)
{
    storeFolder(1);
    storeFolder(2);
    auto a = canvasCard(QStringLiteral("a"));
    a->setFolderID(1);
    auto b = canvasCard(QStringLiteral("b"));
    b->setFolderID(2);
    auto live = canvasCard(QStringLiteral("live"));
    const QString file = QDir(media.folder).filePath(QStringLiteral("A.png"));
    writeFile(file, "png");
    a->setSourceFilePath(file);
    for (const auto& card : {a, b})
        card->setTrashedAt(clock.now());
    load();
    // The explorer shows folder 1 while one of the trashed cards is in folder 2: emptying must not
    // be limited to the folder on view.
    vm->setExplorerTarget(ExplorerTarget::folder(1));

    alerts.enqueueButton(1);
    vm->presentEmptyTrashConfirmation();
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].alert.messageText, QStringLiteral("Empty Trash"));
    EXPECT_EQ(alerts.shown()[0].alert.informativeText, QStringLiteral("Permanently delete all cards in Trash?"));
    EXPECT_EQ(alerts.shown()[0].alert.style, AlertDescription::Style::warning);
    // Cancelled: both trashed cards and the live one are still there.
    EXPECT_EQ(vm->allCardsCache().size(), 3u);

    alerts.enqueueButton(0);
    vm->presentEmptyTrashConfirmation();
    EXPECT_EQ(vm->allCardsCache().size(), 1u);
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_TRUE(QFile::exists(file)); // media stays: a redo may need it
    // The cache dropped the cards straight away; the stored count is read after a save, which
    // carries the removal to the store.
    ASSERT_TRUE(vm->saveNow());
    EXPECT_EQ(storedCount<QorCard>(), 1);

    vm->presentEmptyTrashConfirmation(); // nothing left: no alert
    EXPECT_EQ(alerts.shown().size(), 2u);
}

TEST_F(TrashTest, ThumbnailsWaitForTheNextSuccessfulSave)
{
    auto a = canvasCard(QStringLiteral("a"));
    load();
    vm->permanentlyRemoveCards({a}, SoundEffect::cardDeleted);
    // Removal only queues the thumbnails. Deleting them here would leave a stored card without
    // pictures if the save never succeeded.
    EXPECT_EQ(thumbnails.pending, ids({a}));
    EXPECT_EQ(sounds.played, (std::vector<SoundEffect>{SoundEffect::cardDeleted}));
    context()->setFailNextSaveForTesting(QStringLiteral("disk full"));
    EXPECT_FALSE(vm->saveNow());
    // A failed save must keep the queue, or the thumbnails would never be cleared by a later one.
    EXPECT_EQ(thumbnails.pending, ids({a}));
    ASSERT_TRUE(vm->saveNow());
    EXPECT_TRUE(thumbnails.pending.isEmpty());
    ASSERT_FALSE(thumbnails.flushes.empty());
    // A flush is handed the ids whose thumbnails are to be kept, so a removed card shows by its
    // absence.
    EXPECT_FALSE(thumbnails.flushes.back().contains(a->id()));
}

TEST_F(TrashTest, AnUndoneInsertionsThumbnailsGoWithTheNextSaveAndARedoKeepsThem)
{
    auto kept = canvasCard(QStringLiteral("kept"));
    auto pasted = canvasCard(QStringLiteral("pasted"));
    load();
    // The card is already on the canvas; recording it as an insertion gives undo something to take
    // back.
    vm->recordInsertion({pasted});
    vm->canvasHistory().undo();
    // Undoing an insertion removes the card, so its thumbnails are queued as in a permanent
    // removal.
    EXPECT_EQ(thumbnails.pending, ids({pasted}));
    ASSERT_TRUE(vm->saveNow());
    ASSERT_FALSE(thumbnails.flushes.empty());
    EXPECT_FALSE(thumbnails.flushes.back().contains(pasted->id()));
    EXPECT_TRUE(thumbnails.flushes.back().contains(kept->id()));

    // Undone, then redone before any save: the card is back and keeps them.
    vm->canvasHistory().redo();
    // A second insertion is undone and redone with no save in between. The redo has to take the
    // card off the queue again, otherwise the save below would drop the thumbnails of a card that
    // is on the canvas.
    vm->recordInsertion({kept});
    vm->canvasHistory().undo();
    vm->canvasHistory().redo();
    ASSERT_TRUE(vm->saveNow());
    EXPECT_TRUE(thumbnails.flushes.back().contains(kept->id()));
    EXPECT_TRUE(thumbnails.flushes.back().contains(pasted->id()));
}

TEST_F(TrashTest, RemovalClosesThePreviewWithoutAskingAndKeepsChildrenWhereTheyAre)
{
    auto group = canvasCard(QStringLiteral("g"), CardType::group);
    auto child = canvasCard(QStringLiteral("child"));
    child->setParentID(group->id());
    load();
    windowManager.previewCardID = group->id();
    vm->permanentlyRemoveCards({group});
    // Permanent removal discards the preview, whereas a move to the trash closes it in the way
    // that may ask about edits.
    EXPECT_EQ(windowManager.discardPreviewCalls, 1);
    EXPECT_EQ(windowManager.closePreviewCalls, 0);
    // The child keeps the id of its removed group; removal neither deletes children nor rewrites
    // their parent.
    EXPECT_EQ(child->parentID(), group->id());
    EXPECT_EQ(vm->canvasCards().size(), 1u);

    vm->setHasUnsavedChanges(false);
    // An empty removal must not mark the board as changed, which would lead to a needless save.
    vm->permanentlyRemoveCards({});
    EXPECT_FALSE(vm->hasUnsavedChanges());
}

// Notes go to the trash with the pictures of a canvas delete; the board
// opened again holds them in the Trash (its canvas shows them), and its
// Restore brings them back as they were, or its emptying removes them for good.
TEST_F(TrashTest, NotesTrashedWithPicturesAreListedRestoredAndEmptiedAfterTheBoardIsOpenedAgain)
{
    auto picture = canvasCard(QStringLiteral("picture"), CardType::image, {0, 0, 300, 200});
    auto attached = canvasCard(QStringLiteral("attached"), CardType::comment, {310, 20, 180, 60});
    attached->setStringContent(QStringLiteral("on the picture"));
    // The link is an id, so it has to survive both the trash and a reload together with the
    // picture it points to.
    attached->setCommentTargetID(picture->id());
    attached->setCommentFontSize(22);
    attached->setCommentFontName(QStringLiteral("C059"));
    attached->setCommentIsBold(true);
    attached->setCommentTextColorHex(QStringLiteral("#FFCC00"));
    attached->setCommentBackgroundColorHex(QStringLiteral("#203040"));
    attached->setCommentCornerStyle(2);
    attached->setCommentAlignment(QStringLiteral("center"));
    auto loose = canvasCard(QStringLiteral("loose"), CardType::comment, {-80, 400, 120, 40});
    loose->setStringContent(QStringLiteral("alone"));
    auto alone = canvasCard(QStringLiteral("deleted alone"), CardType::comment, {600, 600, 100, 40});
    load();
    vm->moveCardsToTrash({picture, attached, loose}, SoundEffect::cardDeleted, clock.now());
    // The last note is trashed by its own call a minute later, so the Trash has to list cards from
    // separate deletes together.
    clock.advance(60);
    vm->moveCardsToTrash({alone}, SoundEffect::cardDeleted, clock.now());
    ASSERT_TRUE(vm->saveNow());

    // What a card keeps through the trash, as the store gives it back.
    const auto kept = [](const QorCard& card) {
        // Everything is turned into text so that one comparison covers all fields. An optional
        // without a value becomes an empty string, which makes it equal to a present but empty
        // one.
        return QStringList{card.stringContent().value_or(QString()),
                           QString::number(card.positionX()), QString::number(card.positionY()),
                           QString::number(card.width()), QString::number(card.height()),
                           QString::number(card.orderIndex()),
                           card.commentTargetID() ? card.commentTargetID()->toString() : QString(),
                           QString::number(card.commentFontSize()), card.commentFontName(),
                           QString::number(card.commentIsBold()), card.commentTextColorHex(),
                           card.commentBackgroundColorHex().value_or(QString()),
                           QString::number(card.commentCornerStyle()), card.commentAlignment()};
    };
    // Keyed by id because the cards read after reopening are new objects. The values are taken
    // while the cards are in the trash, so restoring must not alter them either.
    std::map<QUuid, QStringList> before;
    for (const auto& card : {picture, attached, loose, alone})
        before[card->id()] = kept(*card);

    // Closes the view model before the container it works on, then opens the same store file
    // again. What the test sees afterwards comes from disk and not from objects left in memory.
    const auto reopen = [this] {
        vm.reset();
        container.reset();
        auto opened = ModelContainer::open(path(QStringLiteral("Quorvane.store")));
        ASSERT_TRUE(opened.ok());
        container = opened.value();
        makeViewModel(container->mainContext());
        vm->refreshAllCards(false);
    };
    reopen();
    vm->setExplorerTarget(ExplorerTarget::trash());
    QStringList listed = names(vm->sidebarCards());
    // Sorted, since the order of the Trash listing is not what is checked here.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("attached"), QStringLiteral("deleted alone"),
                                   QStringLiteral("loose"), QStringLiteral("picture")}));
    EXPECT_TRUE(vm->hasTrashedCards());

    // The Trash's Restore over all it lists, confirmed.
    alerts.enqueueButton(0);
    vm->presentRestoreCardsFromTrashConfirmation(vm->sidebarCards());
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].alert.informativeText, QStringLiteral("Restore 4 cards from Trash?"));
    // The restored cards leave the listing at once, before the save.
    EXPECT_TRUE(vm->sidebarCards().empty());
    ASSERT_TRUE(vm->saveNow());

    reopen();
    EXPECT_FALSE(vm->hasTrashedCards());
    ASSERT_EQ(vm->canvasCards().size(), 4u);
    for (const auto& card : vm->canvasCards()) {
        EXPECT_FALSE(card->trashedAt());
        // Compared after a second reopening, so the values have gone through the store twice: once
        // trashed and once restored.
        EXPECT_EQ(kept(*card), before[card->id()]) << card->name().toStdString();
    }

    // Deleted again, the Trash's emptying removes the notes with the picture.
    const CardList all = vm->canvasCards();
    // The list is a copy taken beforehand, so the canvas losing its cards during the move does not
    // affect it.
    vm->moveCardsToTrash(all, std::nullopt, clock.now());
    // Unlike the confirmation above, this call removes without asking, so no alert answer is
    // queued.
    vm->emptyTrash();
    ASSERT_TRUE(vm->saveNow());
    EXPECT_EQ(storedCount<QorCard>(), 0);
}

// A card with its own media file in the managed folder.
class RemovedMediaTest : public TrashTest {
protected:
    // Names the file after the card's own id, in upper case and without braces, inside the media
    // folder. Two cards therefore never share a file unless a test sets the same path on both.
    CardPtr withFile(const QString& name, const QString& extension = QStringLiteral("mp4"))
    {
        auto card = canvasCard(name, CardType::video);
        const QString file = QDir(media.folder).filePath(card->id().toString(QUuid::WithoutBraces).toUpper() + u'.' + extension);
        writeFile(file, "media");
        card->setSourceFilePath(file);
        return card;
    }
    // Needs a card with a source path, since the optional is read without a check. It still works
    // after removal because the test holds the card.
    static bool onDisk(const CardPtr& card) { return QFileInfo::exists(*card->sourceFilePath()); }
    // Runs a further save after steps that edit no card, such as clearing a history. File removal
    // is tied to a save, so a file that has just become free would otherwise stay.
    void saveAgain()
    {
        vm->saveChanges();
        ASSERT_TRUE(vm->saveNow());
    }
};

// The file goes with the saved removal, never before it (a crash in between
// must not leave a card without its file), and never while another card,
// trashed or not, names it.
TEST_F(RemovedMediaTest, ARemovedCardsFileGoesAfterTheSaveUnlessAnotherCardNamesIt)
{
    auto gone = withFile(QStringLiteral("gone"));
    auto shared = withFile(QStringLiteral("shared"));
    auto alsoNaming = canvasCard(QStringLiteral("also naming"), CardType::video);
    // Two cards now name one file, and this second one is in the trash, which must count as a use
    // all the same.
    alsoNaming->setSourceFilePath(*shared->sourceFilePath());
    alsoNaming->setTrashedAt(clock.now());
    auto text = canvasCard(QStringLiteral("note"), CardType::text);
    // This file lies outside the media folder, so removing the card that names it must leave it
    // alone.
    const QString usersFile = path(QStringLiteral("Documents/note.txt"));
    writeFile(usersFile, "mine");
    text->setSourceFilePath(usersFile);
    load();

    vm->permanentlyRemoveCards({gone, shared, text}, std::nullopt, true);
    // The cards are removed but not yet saved, so the file has to be there still.
    EXPECT_TRUE(onDisk(gone));
    ASSERT_TRUE(vm->saveNow());
    EXPECT_FALSE(onDisk(gone));
    EXPECT_TRUE(onDisk(shared));
    EXPECT_EQ(readFileBytes(usersFile), QByteArray("mine"));

    // This removes the trashed card, the last one naming the shared file. The file then goes with
    // the next save, although the card it was made for was removed earlier.
    vm->emptyTrash();
    ASSERT_TRUE(vm->saveNow());
    EXPECT_FALSE(onDisk(shared));
}

// While an undo or redo step could put the card back with its path, the file
// stays; once none can, the next save removes it. A store step that only
// wrote the card's fields cannot.
TEST_F(RemovedMediaTest, TheFileWaitsWhileAnUndoCouldBringTheCardBack)
{
    auto byStore = withFile(QStringLiteral("store undo"));
    auto byHistory = withFile(QStringLiteral("canvas history"), QStringLiteral("png"));
    auto edited = withFile(QStringLiteral("only edited"));
    load();
    // Attached before the rename and the removals, so that the store's undo steps for them are
    // recorded here.
    StoreUndoManager undo(&notifications, &scheduler);
    undo.setContext(context());
    vm->setStoreUndoManager(&undo);
    // Leaves a store undo step that only changes a field. The card's removal below adds none, so
    // its file is free at the first save.
    edited->setName(QStringLiteral("renamed"));
    vm->permanentlyRemoveCards({edited}, std::nullopt, true);
    // Its insertion's redo would bring it back naming its file.
    vm->recordInsertion({byHistory});

    // The last argument decides whether the store undo manager can bring the card back: with false
    // it can, so this file waits until the actions are cleared. With true it cannot, and what
    // holds the next card's file is the canvas history.
    vm->permanentlyRemoveCards({byStore}, std::nullopt, false);
    vm->permanentlyRemoveCards({byHistory}, std::nullopt, true);
    ASSERT_TRUE(vm->saveNow());
    EXPECT_TRUE(onDisk(byStore));
    EXPECT_TRUE(onDisk(byHistory));
    EXPECT_FALSE(onDisk(edited));

    // Frees one file and not the other: the two histories are cleared separately to show that
    // either alone is enough to hold a file.
    undo.removeAllActions();
    saveAgain();
    EXPECT_FALSE(onDisk(byStore));
    EXPECT_TRUE(onDisk(byHistory));

    vm->canvasHistory().clear();
    saveAgain();
    EXPECT_FALSE(onDisk(byHistory));
    // The manager is a local that ends before the fixture's view model does, so it is detached
    // first.
    vm->setStoreUndoManager(nullptr);
}

// A pasted card taken back by undo keeps its file while redo could bring it
// back; once a new step drops that redo, the next save removes the file.
TEST_F(RemovedMediaTest, AnUndoneInsertionsFileGoesOnceItsRedoIsGone)
{
    auto pasted = withFile(QStringLiteral("pasted"), QStringLiteral("tif"));
    auto other = withFile(QStringLiteral("other"));
    load();
    vm->recordInsertion({pasted});
    vm->canvasHistory().undo();
    saveAgain();
    EXPECT_TRUE(onDisk(pasted));

    // Drops the redo step, the last thing that could bring the card back.
    vm->canvasHistory().clear();
    saveAgain();
    EXPECT_FALSE(onDisk(pasted));
    // A card still on the board keeps its file through all of these saves.
    EXPECT_TRUE(onDisk(other));
}

// Opening another board takes over the folder: what the previous board
// removed is not looked for there.
TEST_F(RemovedMediaTest, ABoardSwitchForgetsTheFilesThePreviousBoardRemoved)
{
    auto card = withFile(QStringLiteral("old board"));
    load();
    vm->permanentlyRemoveCards({card}, std::nullopt, true);
    // No save comes between the removal and this reset, so the file is still waiting to be
    // deleted. The reset must drop that wait, or the save after the new context is set would
    // delete the file.
    vm->resetState();
    vm->setModelContext(context());
    vm->refreshAllCards(false);
    saveAgain();
    EXPECT_TRUE(onDisk(card));
    EXPECT_TRUE(media.removed.empty());
}

} // namespace
} // namespace quorvane::test
