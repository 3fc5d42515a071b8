/*
 * Covers how new cards enter the board and how they are saved. Inserting prepares a card (folder,
 * name, access time, stacking order), puts it in the cache, facets and store context, and sends a
 * usage signal, but does not itself mark the board unsaved. The saving calls build on that: they
 * add the sound and the sidebar refresh, then either write at once or leave the write to the
 * autosave. Sidebar drops also number the list and place the cards beside those on the canvas. The
 * tests keep the in-memory board and the store in step, including for repeated cards and a board
 * with no store.
 */
#include "ViewModelFixture.h"

#include <QFile>

#include <functional>

namespace quorvane::test {
namespace {

class ViewModelInsertTest : public ViewModelTest {
protected:
    std::vector<UsageSignal> cardAddedSignals() const { return usageSink->signalsNamed(QStringLiteral("card_added")); }

    // An image card whose media file exists on disk.
    CardPtr imageOnDisk(const QString& name)
    {
        // The content is not a real image; what the tests need is a source path that exists on
        // disk.
        const QString file = path(name + QStringLiteral(".png"));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("png bytes");
        // Closed before the card is made, so the file is complete when the board looks for it.
        out.close();
        auto card = makeCard(name, CardType::image);
        card->setSourceFilePath(file);
        return card;
    }
};

TEST_F(ViewModelInsertTest, NewCardsAreFiledIntoTheFolderShown)
{
    storeFolder(7);
    storeFolder(3);
    vm->refreshSidebarCards();
    struct Case {
        ExplorerTarget target;
        qint64 cardFolder;
        qint64 expected;
    };
    // Columns are the folder shown, the card's folder before, and after. A card in no folder takes
    // the number of the folder shown, while the other targets name no folder and leave it at -1.
    // In the last case the card is already in 3 and stays there although 7 is shown.
    const Case cases[] = {
        {ExplorerTarget::folder(7), -1, 7}, {ExplorerTarget::unfiled(), -1, -1}, {ExplorerTarget::all(), -1, -1},
        {ExplorerTarget::recent(), -1, -1}, {ExplorerTarget::trash(), -1, -1},   {ExplorerTarget::folder(7), 3, 3},
    };
    for (const auto& c : cases) {
        vm->setExplorerTarget(c.target);
        auto card = makeCard(QStringLiteral("new"));
        card->setFolderID(c.cardFolder);
        vm->insertCards({card}, QStringLiteral("drag"));
        EXPECT_EQ(card->folderID(), c.expected);
    }
}

TEST_F(ViewModelInsertTest, PreparationStampsAccessNameAndMetadata)
{
    // A name of spaces counts as missing and is filled from the file name. The age of 60 seconds
    // keeps the creation time apart from the present, so the access time can be seen to come from
    // the former.
    auto fresh = makeCard(QStringLiteral("  "), CardType::image, 60);
    fresh->setSourceFileName(QStringLiteral("photo.jpeg"));
    auto opened = makeCard(QStringLiteral("opened"));
    const QDateTime openedAt = clock.now().addDays(-2);
    opened->setLastAccessedAt(openedAt);

    vm->insertCards({fresh, opened}, QStringLiteral("clipboard"));
    EXPECT_EQ(fresh->lastAccessedAt(), fresh->createdAt());
    // An access time the card already has is kept.
    EXPECT_EQ(opened->lastAccessedAt(), openedAt);
    EXPECT_EQ(fresh->name(), QStringLiteral("photo"));
    // "photo.jpeg" is split: the base name becomes the card's name, and the extension is stored in
    // capitals.
    EXPECT_EQ(fresh->sourceFileExtension(), QStringLiteral("JPEG"));
}

TEST_F(ViewModelInsertTest, EachCardSendsOneCardAddedSignal)
{
    auto odd = makeCard(QStringLiteral("odd"));
    // An unknown type string is reported as "text", so the signal carries a known type.
    odd->setTypeString(QStringLiteral("hologram"));
    vm->insertCards({makeCard(QStringLiteral("a"), CardType::image), makeCard(QStringLiteral("b"), CardType::palette), odd},
                    QStringLiteral("color_picker"));
    const auto sent = cardAddedSignals();
    // Guards the loop, which uses the same index for the three expected types.
    ASSERT_EQ(sent.size(), 3u);
    const QStringList types{QStringLiteral("image"), QStringLiteral("palette"), QStringLiteral("text")};
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].parameters.value(QStringLiteral("type")), types[int(i)]);
        EXPECT_EQ(sent[i].parameters.value(QStringLiteral("method")), QStringLiteral("color_picker"));
    }
}

TEST_F(ViewModelInsertTest, InsertedCardsAreCountedCachedAndInsertedIntoTheStore)
{
    auto card = makeCard(QStringLiteral("noted"));
    card->setNote(QStringLiteral("a note"));
    card->setSourceFileExtension(QStringLiteral("png"));
    vm->insertCards({card}, QStringLiteral("drag"));
    EXPECT_EQ(vm->sidebarFilterFacets().notePresentCount, 1);
    EXPECT_EQ(vm->sidebarFilterFacets().fileTypeCounts.value(QStringLiteral("png")), 1);
    EXPECT_EQ(card->modelContext(), context());
    EXPECT_EQ(vm->allCardsCache().back(), card);
    // Inserting does not mark the board unsaved; a caller that wants the cards written goes
    // through one of the saving calls or saves by itself.
    EXPECT_FALSE(vm->hasUnsavedChanges());

    // Inserting it again moves it to the end, never lists it twice.
    auto other = makeCard(QStringLiteral("other"));
    vm->insertCards({other}, QStringLiteral("drag"));
    vm->insertCards({card}, QStringLiteral("drag"));
    // Both cards have been inserted, one of them twice, and the cache holds two entries.
    ASSERT_EQ(vm->allCardsCache().size(), 2u);
    EXPECT_EQ(vm->allCardsCache().back(), card);
}

TEST_F(ViewModelInsertTest, WithoutAStoreTheCardShowsButTheBoardNeverLooksSaved)
{
    makeViewModel(nullptr);
    auto card = makeCard(QStringLiteral("orphan"));
    // The last argument asks for a deferred save; true would write at once.
    vm->saveCards({card}, std::nullopt, QStringLiteral("drag"), false);
    EXPECT_EQ(names(vm->sidebarCards()), QStringList{QStringLiteral("orphan")});
    EXPECT_TRUE(vm->hasUnsavedChanges());
    EXPECT_TRUE(logged(QStringLiteral("Failed to add cards to the board store")));

    // The autosave delay passes, but with no store the attempt must not clear the unsaved mark.
    scheduler.advance(10.0);
    EXPECT_TRUE(vm->hasUnsavedChanges());
    // The failure is returned to the caller, and the mark stays set for a later attempt.
    EXPECT_FALSE(vm->saveNow());
    EXPECT_TRUE(vm->hasUnsavedChanges());

    // An immediate save point cannot report it clean either.
    vm->saveCards({makeCard(QStringLiteral("second"))}, std::nullopt, QStringLiteral("drag"), true);
    EXPECT_TRUE(vm->hasUnsavedChanges());
}

// However a card reaches the board a second time, it is listed and counted once.
TEST_F(ViewModelInsertTest, ACardInsertedTwiceIsCountedOnce)
{
    struct Case {
        const char* label;
        std::function<void(const CardPtr& card)> insertTwice;
    };
    const Case cases[] = {
        {"in two calls",
         [this](const CardPtr& card) {
             vm->insertCards({card}, QStringLiteral("drag"));
             vm->insertCards({card}, QStringLiteral("drag"));
         }},
        {"twice in one call",
         [this](const CardPtr& card) { vm->insertCards({card, card}, QStringLiteral("drag")); }},
        {"after loading it from the store",
         [this](const CardPtr& card) {
             storeCard(card);
             vm->refreshSidebarCards();
             // Inserts the object the board itself loaded, so this covers a card known from a
             // reload and not from an earlier insert.
             vm->insertCards({vm->allCardsCache().front()}, QStringLiteral("drag"));
         }},
        {"as another object with the same identifier",
         [this](const CardPtr& card) {
             vm->insertCards({card}, QStringLiteral("drag"));
             auto copy = makeCard(QStringLiteral("copy"));
             // The same ID makes it the same card to the board, even though the object and its
             // file extension differ.
             copy->setId(card->id());
             copy->setNote(card->note());
             copy->setSourceFileExtension(QStringLiteral("jpg"));
             vm->insertCards({copy}, QStringLiteral("drag"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new board per case, so counts from the previous case cannot leak into this one.
        makeViewModel(context());
        // Drops inserts the previous case left unsaved in the shared context.
        context()->rollback();
        auto card = makeCard(QStringLiteral("twice"));
        card->setNote(QStringLiteral("a note"));
        card->setSourceFileExtension(QStringLiteral("png"));
        c.insertTwice(card);
        const auto& facets = vm->sidebarFilterFacets();
        EXPECT_EQ(facets.notePresentCount, 1);
        // The replacing copy is a jpg and the others are png, so the sum is what must be one:
        // counting the copy without removing the card it replaces would give two.
        EXPECT_EQ(facets.fileTypeCounts.value(QStringLiteral("png")) + facets.fileTypeCounts.value(QStringLiteral("jpg")),
                  1);
        EXPECT_EQ(vm->allCardsCache().size(), 1u);
        // What an incremental count gives equals a full recount.
        const auto counted = facets;
        // Replaces the board's figures with a full count; the copy taken above keeps the
        // incremental ones for comparison.
        vm->rebuildSidebarFilterFacets(vm->allCardsCache());
        EXPECT_EQ(vm->sidebarFilterFacets().notePresentCount, counted.notePresentCount);
        EXPECT_EQ(vm->sidebarFilterFacets().fileTypeCounts, counted.fileTypeCounts);
    }
}

// Cards the board shows that belong to no store yet go into the store that
// is attached, so that a save that reports success has them.
TEST_F(ViewModelInsertTest, CardsWithoutAStoreAreInsertedWhenOneIsAttached)
{
    struct Case {
        const char* label;
        std::function<void(const CardPtr& card)> showWithoutStore;
    };
    const Case cases[] = {
        {"added before the store was attached",
         [this](const CardPtr& card) {
             // The card is added while the board has no store, then the store is attached to that
             // same board. Building a second board instead would lose the card.
             makeViewModel(nullptr);
             vm->saveCards({card}, std::nullopt, QStringLiteral("drag"), false);
             vm->setModelContext(context());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto card = makeCard(QStringLiteral("kept"));
        c.showWithoutStore(card);
        EXPECT_EQ(card->modelContext(), context());
        // Attaching the store must also schedule a save, or the adopted card would wait in the
        // context.
        EXPECT_TRUE(vm->isAutosavePending());
        EXPECT_TRUE(vm->saveNow());
        EXPECT_FALSE(vm->hasUnsavedChanges());
        EXPECT_FALSE(context()->hasChanges());
        // Looks the card up by ID in the context; exactly one match shows it was not inserted
        // twice.
        auto stored = context()->fetch<QorCard>(FetchDescriptor<QorCard>{
            [&card](const QorCard& candidate) { return candidate.id() == card->id(); }, {}, std::nullopt});
        ASSERT_TRUE(stored.ok());
        EXPECT_EQ(stored->size(), 1u);
    }
    // Read from the file through a new container, so this confirms the write and not just the
    // state in memory.
    EXPECT_EQ(storedCount<QorCard>(), 1);
}

TEST_F(ViewModelInsertTest, DeferredSaveRestartsTheAutosaveAndRemembersLocalThumbnails)
{
    auto card = makeCard(QStringLiteral("later"));
    vm->saveCards({card}, SoundEffect::cardCreated, QStringLiteral("drag"), false);
    // The ID is remembered while the card waits for its save and is dropped once the save has run.
    EXPECT_TRUE(vm->localThumbnailCardIDs().contains(card->id()));
    EXPECT_TRUE(vm->isAutosavePending());
    EXPECT_TRUE(context()->hasChanges());
    EXPECT_EQ(names(vm->sidebarCards()), QStringList{QStringLiteral("later")});
    EXPECT_EQ(sounds.played, std::vector<SoundEffect>{SoundEffect::cardCreated});

    // Runs the autosave, which writes the context and clears the remembered IDs.
    scheduler.advance(10.0);
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_TRUE(vm->localThumbnailCardIDs().isEmpty());
}

TEST_F(ViewModelInsertTest, ImmediateSaveWritesAtOnce)
{
    auto card = makeCard(QStringLiteral("now"));
    vm->saveCards({card}, std::nullopt, QStringLiteral("url"), true);
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_FALSE(vm->hasUnsavedChanges());
    // Nothing is left waiting after an immediate save, so the ID is not in the set.
    EXPECT_FALSE(vm->localThumbnailCardIDs().contains(card->id()));
    EXPECT_EQ(storedCount<QorCard>(), 1);
    // No sound was passed, so none is played.
    EXPECT_TRUE(sounds.played.empty());
}

TEST_F(ViewModelInsertTest, EmptyListStillSavesRebuildsAndPlaysTheSound)
{
    // An empty list is not a shortcut out: the save is still scheduled and the sound still played.
    vm->saveCards({}, SoundEffect::clipboardPaste, QStringLiteral("clipboard"), false);
    EXPECT_TRUE(vm->isAutosavePending());
    EXPECT_EQ(sounds.played.size(), 1u);
}

TEST_F(ViewModelInsertTest, SidebarDropNumbersTheWholeSequenceAndSavesAtOnceForMediaOnDisk)
{
    auto first = storeCard(makeCard(QStringLiteral("first")));
    auto second = storeCard(makeCard(QStringLiteral("second")));
    vm->refreshSidebarCards();

    auto dropped = imageOnDisk(QStringLiteral("dropped"));
    auto note = makeCard(QStringLiteral("note"), CardType::text);
    // The first list holds the new cards, the second the full sidebar order after the drop. Each
    // card's order is its place in the second list, so "second" moves to 3 although it was not
    // dropped.
    vm->saveSidebarCards({dropped, note}, {first, dropped, note, second}, SoundEffect::cardCreated,
                         QStringLiteral("drag"));
    EXPECT_EQ(first->orderIndex(), 0);
    EXPECT_EQ(dropped->orderIndex(), 1);
    EXPECT_EQ(note->orderIndex(), 2);
    EXPECT_EQ(second->orderIndex(), 3);
    // One card with its file on disk was enough here to write at once, even with a text card
    // beside it. The stricter rule in shouldPersistImmediately, tested further down, refuses such
    // a mix.
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_FALSE(vm->hasUnsavedChanges());
    EXPECT_EQ(textPreviews.warmed, std::vector<CardPtr>{note});

    // Two text cards restart the autosave instead.
    auto a = makeCard(QStringLiteral("a"), CardType::text);
    auto b = makeCard(QStringLiteral("b"), CardType::text);
    vm->saveSidebarCards({a, b}, {a, b}, std::nullopt, QStringLiteral("drag"));
    EXPECT_TRUE(vm->isAutosavePending());
    EXPECT_TRUE(vm->localThumbnailCardIDs().contains(a->id()));
}

// Every road that makes cards ends in one of these; a card left at the
// default order 0 is drawn behind every older card once the board reloads.
TEST_F(ViewModelInsertTest, NewCardsAreStackedAboveTheBoardWhateverRoadMadeThem)
{
    auto low = storeCard(makeCard(QStringLiteral("low")));
    auto high = storeCard(makeCard(QStringLiteral("high")));
    // Leaves a gap between 0 and 57, so the new cards must be stacked by the highest order and not
    // by the number of cards.
    high->setOrderIndex(57);
    saveStore();
    vm->refreshSidebarCards();
    vm->refreshAllCards(false);

    using Road = std::function<void(QuorvaneViewModel&, const CardList&)>;
    const Road inserted = [](QuorvaneViewModel& board, const CardList& cards) {
        board.insertCards(cards, QStringLiteral("annotation"));
    };
    const Road saved = [](QuorvaneViewModel& board, const CardList& cards) {
        board.saveCards(cards, std::nullopt, QStringLiteral("drag"), false);
    };
    struct Case {
        const char* what;
        Road road;
        std::vector<qint64> ordersBefore;
        std::vector<qint64> ordersAfter; // above the board's highest
        // At zero the orders before are used as they stand; otherwise they count from the board's
        // highest plus this number.
        qint64 startAbove = 0;            // the batch's first order past the board's highest
    };
    // Traced from a highest order of 57: the single card gets 58. The two files then get 59 and
    // 60. With 60 as the highest, 5, 2 and 9 rank as 1, 0 and 2 and become 62, 61 and 63. The last
    // batch starts at 63 + 10, so its 73 and 75 are already above the board and are kept, gap
    // included.
    const Case cases[] = {
        {"one card made with order 0 (annotation still, colour palette)", inserted, {0}, {0}},
        {"two files dropped on the canvas, order 0 each: list order", saved, {0, 0}, {0, 1}},
        {"a batch with its own stacking keeps it", saved, {5, 2, 9}, {1, 0, 2}},
        {"a batch already above the board keeps its numbers", saved, {0, 2}, {9, 11}, 10},
    };
    for (const Case& c : cases) {
        // Worked out again for each case, because the cards of the case before have raised it.
        qint64 top = 0;
        for (const auto& card : vm->allCardsCache())
            top = std::max(top, card->orderIndex());
        CardList batch;
        for (qint64 order : c.ordersBefore) {
            auto card = makeCard(QStringLiteral("new"));
            card->setOrderIndex(c.startAbove ? top + c.startAbove + order : order);
            batch.push_back(card);
        }
        c.road(*vm, batch);
        // The lowest place a new card may take is one above the old highest, hence the 1; the
        // table gives the offset from there.
        for (size_t i = 0; i < batch.size(); ++i)
            EXPECT_EQ(batch[i]->orderIndex(), top + 1 + c.ordersAfter[i]) << c.what << " card " << i;
    }
    // Cards already on the board keep their place when inserted again.
    vm->insertCards({low}, QStringLiteral("drag"));
    // The board already knows this card, so it stays at 0 instead of being raised like a new one.
    EXPECT_EQ(low->orderIndex(), 0);
}

TEST_F(ViewModelInsertTest, FilesDroppedOnTheSidebarLandBesideTheCanvasCardsNotOnThem)
{
    auto old = storeCard(makeCard(QStringLiteral("old")));
    old->setPositionX(0);
    old->setPositionY(0);
    old->setWidth(300);
    old->setHeight(200);
    saveStore();
    vm->refreshSidebarCards();
    vm->refreshAllCards(false);
    ASSERT_FALSE(vm->canvasCards().empty());

    auto a = imageOnDisk(QStringLiteral("a"));
    auto b = imageOnDisk(QStringLiteral("b"));
    for (const auto& card : {a, b}) {
        card->setWidth(120);
        card->setHeight(90);
    }
    // In the list the old card sits between the new ones, yet on the canvas neither of them may
    // cover it.
    vm->saveSidebarCards({a, b}, {a, old, b}, std::nullopt, QStringLiteral("drag"));
    // The frame given to the old card above. Frames that merely share an edge do not intersect for
    // QRectF, so a card directly beside it passes.
    const QRectF oldFrame(0, 0, 300, 200);
    const QRectF aFrame(a->positionX(), a->positionY(), a->width(), a->height());
    const QRectF bFrame(b->positionX(), b->positionY(), b->width(), b->height());
    EXPECT_FALSE(aFrame.intersects(oldFrame)) << aFrame.x() << "," << aFrame.y();
    EXPECT_FALSE(bFrame.intersects(oldFrame)) << bFrame.x() << "," << bFrame.y();
    // The drop's place in the list is still the manual order.
    EXPECT_EQ(a->orderIndex(), 0);
    EXPECT_EQ(old->orderIndex(), 1);
    EXPECT_EQ(b->orderIndex(), 2);
}

TEST_F(ViewModelInsertTest, ImmediateSaveRuleForImportedFiles)
{
    // An empty list has nothing to protect and does not call for an immediate write.
    EXPECT_FALSE(vm->shouldPersistImmediately({}));
    auto onDisk = imageOnDisk(QStringLiteral("one"));
    auto alsoOnDisk = imageOnDisk(QStringLiteral("two"));
    EXPECT_TRUE(vm->shouldPersistImmediately({onDisk, alsoOnDisk}));
    // One card without a file on disk is enough to fall back to the deferred save.
    EXPECT_FALSE(vm->shouldPersistImmediately({onDisk, makeCard(QStringLiteral("t"), CardType::text)}));
    // The path stays on the card while the file goes, which shows that the disk is checked at the
    // time of the call.
    QFile::remove(*alsoOnDisk->sourceFilePath());
    EXPECT_FALSE(vm->shouldPersistImmediately({onDisk, alsoOnDisk}));
}

TEST_F(ViewModelInsertTest, TextPreviewWarmUpFollowsTheSetting)
{
    auto text = makeCard(QStringLiteral("t"), CardType::text);
    auto comment = makeCard(QStringLiteral("c"), CardType::comment);
    auto palette = makeCard(QStringLiteral("p"), CardType::palette);
    // Of the three, just the text card is warmed; comments and palettes are passed over.
    vm->generateTextPreviewsIfNeeded({text, comment, palette});
    EXPECT_EQ(textPreviews.warmed, std::vector<CardPtr>{text});

    defaults->set(QStringLiteral("TextCardPreview"), false);
    // Emptied first, or the card warmed above would hide whether the setting had any effect.
    textPreviews.warmed.clear();
    vm->generateTextPreviewsIfNeeded({text});
    EXPECT_TRUE(textPreviews.warmed.empty());
}

TEST_F(ViewModelInsertTest, ManualOrderChangeSavesLaterAndRebuilds)
{
    auto a = storeCard(makeCard(QStringLiteral("a")));
    auto b = storeCard(makeCard(QStringLiteral("b")));
    vm->refreshSidebarCards();
    // The new order shows in the sidebar because it sorts by the manual field; another field would
    // place the cards by its own value.
    vm->setSelectedSidebarSortField(SidebarSortField::manual);
    vm->updateCardOrder({b, a});
    EXPECT_EQ(names(vm->sidebarCards()), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_TRUE(vm->isAutosavePending());
    EXPECT_TRUE(vm->isManualSidebarSortActive());
}

TEST_F(ViewModelInsertTest, SidebarInsertedCardsLandBesideTheCanvasCards)
{
    auto existing = makeCard(QStringLiteral("existing"));
    existing->setPositionX(-50);
    existing->setPositionY(40);
    existing->setWidth(950);
    existing->setHeight(660);
    storeCard(existing);
    vm->refreshSidebarCards();
    // The gap is read from the settings when cards are placed, so it must be set before the call
    // below.
    defaults->set(QStringLiteral("LayoutGap"), 20.0);

    auto added = makeCard(QStringLiteral("added"));
    added->setPositionX(0);
    added->setPositionY(0);
    vm->placeSidebarInsertedCardsAvoidingCanvasOverlap({added}, false);
    // The existing card spans x from -50 to 900 (950 wide). Adding the gap of 20 puts the new card
    // at 920, and its top lines up with the existing card's at 40.
    EXPECT_DOUBLE_EQ(added->positionX(), 920);
    EXPECT_DOUBLE_EQ(added->positionY(), 40);

    auto dropped = makeCard(QStringLiteral("dropped"));
    // The point is the centre of the drop: for a 300 by 200 card at (500, 400), the corner is 500
    // - 150 = 350 and 400 - 100 = 300.
    vm->applyLayoutToNewCards({dropped}, {QSizeF(300, 200)}, QPointF(500, 400));
    EXPECT_DOUBLE_EQ(dropped->positionX(), 350);
    EXPECT_DOUBLE_EQ(dropped->positionY(), 300);
}

} // namespace
} // namespace quorvane::test
