/*
 * Covers the records beside the cards: canvas state and preferences, which should have one row
 * apiece, and the folders. The single-row tests go through fetchCurrent, which reads, and
 * fetchOrInsert, which adds a row when there is none, and check that repeats and failures never
 * leave a second row. Changes reach the file through the context, so most checks follow a save and
 * a reopening of the store. The last test covers folder numbers, which cards refer to by plain
 * value.
 */
#include "ModelsTestSupport.h"
#include "models/BoardPreferences.h"
#include "models/CanvasMetadata.h"
#include "models/ExplorerFolder.h"
#include "models/QorCard.h"

namespace quorvane::test {
namespace {

using SingleRowRecords = BoardStoreTest;

TEST_F(SingleRowRecords, AFreshStoreHasNoneAndRepeatedSavesKeepOneRow)
{
    context->insert(QorCard::create(CardType::image, {})); // cards, but no single-row records
    saveAndReopen();
    auto none = CanvasMetadata::fetchCurrent(*context);
    // An empty store is a success holding a null pointer, not an error. fetchOrInsert needs that
    // difference: a missing row may be created, a failed read must not lead to one.
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none.value(), nullptr);
    EXPECT_EQ(BoardPreferences::fetchCurrent(*context).value(), nullptr);

    for (int i = 0; i < 3; ++i) {
        auto row = CanvasMetadata::fetchOrInsert(*context);
        ASSERT_TRUE(row.ok());
        // The passes write 2, 3 and 4. Finding 4 in a single row at the end shows that later
        // passes reused the first row.
        row.value()->setScale(2.0 + i);
        ASSERT_TRUE(context->save().ok());
    }
    saveAndReopen();
    auto rows = context->fetch<CanvasMetadata>();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front()->scale(), 4.0);
}

TEST_F(SingleRowRecords, AFailedFetchNeverCreatesASecondRow)
{
    ASSERT_TRUE(CanvasMetadata::fetchOrInsert(*context).ok());
    ASSERT_TRUE(BoardPreferences::fetchOrInsert(*context).ok());
    // Saved before the failures are forced, so that unsaved changes found further down could only
    // come from the failing calls.
    ASSERT_TRUE(context->save().ok());

    context->setFailNextFetchForTesting(QStringLiteral("database is locked"));
    auto failed = CanvasMetadata::fetchOrInsert(*context);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.errorString(), QStringLiteral("database is locked"));
    // Set again because the forced failure is used up by one fetch.
    context->setFailNextFetchForTesting(QStringLiteral("database is locked"));
    EXPECT_FALSE(BoardPreferences::fetchOrInsert(*context).ok());
    // A failed call must leave nothing pending, otherwise the next save would write an extra row.
    EXPECT_FALSE(context->hasChanges());
    // A count that fails turns into -1 and so can't pass for the expected 1.
    EXPECT_EQ(context->fetchCount<CanvasMetadata>().valueOr(-1), 1);
    EXPECT_EQ(context->fetchCount<BoardPreferences>().valueOr(-1), 1);
}

TEST_F(SingleRowRecords, WithSeveralRowsTheOldestIsAlwaysChosen)
{
    auto oldest = CanvasMetadata::create(1, 1, 1, false);
    context->insert(oldest);
    // Saved by itself, so that this row is in the store before the other three are inserted.
    ASSERT_TRUE(context->save().ok());
    for (int i = 0; i < 3; ++i)
        context->insert(CanvasMetadata::create(i + 10, 0, 1, true));
    // The id is copied out while the test still holds the record, since the comparison comes after
    // the reopening.
    const QUuid oldestID = oldest->id();
    oldest.reset();
    saveAndReopen();
    // Asking three times guards against a choice that varies from call to call and would make the
    // canvas jump between rows.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CanvasMetadata::fetchCurrent(*context).value()->id(), oldestID);
}

TEST_F(SingleRowRecords, DefaultsAndConstructors)
{
    auto viewport = CanvasMetadata::create(0, 0, 1, false);
    EXPECT_EQ(viewport->offsetX(), 0);
    EXPECT_EQ(viewport->scale(), 1);
    EXPECT_FALSE(viewport->isCanvasLocked());
    EXPECT_FALSE(viewport->id().isNull());
    const QDateTime old = QDateTime::fromMSecsSinceEpoch(1600000000000, Qt::UTC);
    viewport->setUpdatedAt(old);
    viewport->setScale(3); // writing a field never moves updatedAt
    EXPECT_EQ(viewport->updatedAt(), old);

    auto preferences = BoardPreferences::createWithDefaults();
    const BoardPreferences::Values v = preferences->values();
    // The defaults are kept as texts of the sidebar enums, so they must match those spellings
    // exactly, case included.
    EXPECT_EQ(v.sidebarSortFieldRawValue, QStringLiteral("importedDate"));
    EXPECT_EQ(v.sidebarSortDirectionRawValue, QStringLiteral("descending"));
    EXPECT_FALSE(v.showSidebarCardName || v.showSidebarCardInfo);
    EXPECT_EQ(v.sidebarCardInfoFieldRawValue, QStringLiteral("modifiedDate"));
    EXPECT_TRUE(v.sidebarFilterAspectRatiosRawValue.isEmpty() && v.sidebarFilterNameQuery.isEmpty());
    EXPECT_EQ(v.sidebarFilterSizeUnitRawValue, QStringLiteral("MB"));
    EXPECT_EQ(v.sidebarFilterNotePresenceRawValue, QStringLiteral("any"));
    EXPECT_EQ(v.sidebarFilterURLPresenceRawValue, QStringLiteral("any"));
    EXPECT_EQ(v.textZoomScale, 1.0);
    // These counts make an added or removed field show up here, as a reminder to extend the checks
    // of defaults and storage as well.
    EXPECT_EQ(BoardPreferences::entityInfo().fields.size(), 20u);
    EXPECT_EQ(CanvasMetadata::entityInfo().fields.size(), 6u);

    auto custom = BoardPreferences::createWithDefaults();
    // The values differ from the defaults checked above, so a field that was not stored can't pass
    // by falling back to its default.
    custom->setSidebarSortFieldRawValue(QStringLiteral("name"));
    custom->setSidebarSortDirectionRawValue(QStringLiteral("ascending"));
    custom->setShowSidebarCardName(true);
    custom->setShowSidebarCardInfo(true);
    custom->setSidebarCardInfoFieldRawValue(QStringLiteral("fileSize"));
    custom->setSidebarFilterAspectRatiosRawValue(QStringLiteral("16:9,1:1,Other"));
    custom->setSidebarFilterNameQuery(QStringLiteral("sky"));
    custom->setSidebarFilterFileTypesRawValue(QStringLiteral("png"));
    // The six limits get different texts. Reading "6" back for the largest size then shows that it
    // was not mixed up with another limit.
    custom->setSidebarFilterWidthMinText(QStringLiteral("1"));
    custom->setSidebarFilterWidthMaxText(QStringLiteral("2"));
    custom->setSidebarFilterHeightMinText(QStringLiteral("3"));
    custom->setSidebarFilterHeightMaxText(QStringLiteral("4"));
    custom->setSidebarFilterSizeMinText(QStringLiteral("5"));
    custom->setSidebarFilterSizeMaxText(QStringLiteral("6"));
    custom->setSidebarFilterSizeUnitRawValue(QStringLiteral("KB"));
    custom->setSidebarFilterNotePresenceRawValue(QStringLiteral("yes"));
    custom->setSidebarFilterURLPresenceRawValue(QStringLiteral("no"));
    custom->setTextZoomScale(1.5);
    context->insert(custom);
    saveAndReopen();
    auto stored = BoardPreferences::fetchCurrent(*context);
    // Success alone is not enough before using the record, because a store without a row also
    // succeeds, with a null pointer.
    ASSERT_TRUE(stored.ok() && stored.value());
    EXPECT_EQ(stored.value()->sidebarFilterAspectRatiosRawValue(), QStringLiteral("16:9,1:1,Other"));
    EXPECT_EQ(stored.value()->sidebarFilterSizeMaxText(), QStringLiteral("6"));
    EXPECT_EQ(stored.value()->sidebarFilterURLPresenceRawValue(), QStringLiteral("no"));
    EXPECT_EQ(stored.value()->textZoomScale(), 1.5);
}

TEST_F(SingleRowRecords, FoldersKeepTheirNumbersAndParents)
{
    auto top = ExplorerFolder::create(0, QStringLiteral("New Folder"), QStringLiteral("#EF4444"),
                                      QStringLiteral("folder"), std::nullopt, 0);
    // Folder 0 is a real parent, so the 0 passed here must stay distinct from the nullopt passed
    // for the top folder.
    auto child = ExplorerFolder::create(1, QStringLiteral("Child"), QStringLiteral("#00FF00"), QStringLiteral("star"), 0, 0);
    context->insert(top);
    context->insert(child);
    auto card = QorCard::create(CardType::image, {});
    card->setFolderID(0);
    context->insert(card);
    saveAndReopen();
    auto folders = context->fetch<ExplorerFolder>();
    ASSERT_EQ(folders->size(), 2u);
    EXPECT_FALSE(folders->at(0)->parentFolderID().has_value()); // top level, not folder 0
    // An empty optional doesn't equal 0, so this passes only if the parent was really stored.
    EXPECT_EQ(folders->at(1)->parentFolderID(), 0);
    EXPECT_EQ(folders->at(0)->name(), QStringLiteral("New Folder"));
    EXPECT_EQ(folders->at(0)->createdAt(), folders->at(0)->createdAt().toUTC());

    // Deleting a folder through the store leaves its cards' numbers alone.
    context->remove(folders->at(0));
    saveAndReopen();
    // The card still names folder 0 although that folder is gone. Code that removes a folder has
    // to move its cards itself if they should not keep the old number.
    EXPECT_EQ(context->fetch<QorCard>()->front()->folderID(), 0);
}

} // namespace
} // namespace quorvane::test
